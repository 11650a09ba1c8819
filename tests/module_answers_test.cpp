// What the platform's module calls hand back: words in *why only when the call fails. A call
// goes through steps that leave words of their own on the way (a library that the search did not
// find in a folder it tried first), and a host that reads the words after a success would take
// them for a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/component_ids.h"
#include "module_copy.h"
#include "platform/com.h"
#include "platform/registration_store.h"
#include "platform/trust/loader.h"
#include "platform/trust/module_file.h"
#include "search_object.h"
#include "store_fixture.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::List;

// What *why holds before each call: words of an earlier one, which a success is not to leave.
const std::string kEarlier = "the words of an earlier call";

// Each call, made in a process of its own so that nothing it loads stays in this one, succeeds
// and leaves no words: each with *why holding words of an earlier call, and the registered
// module's load past a folder of its search list that does not hold its library, whose look
// leaves words of its own.
TEST(ModuleAnswersTest, ASuccessLeavesNoWords) {
  const testing_support::TempFolder temp;
  struct Row {
    const char* what;
    // Makes what the call needs in `folder`: the module's path.
    std::function<void(const fs::path& folder, fs::path* module)> make;
    // The call, in a child: its code, and its words in *why.
    std::function<HRESULT(const fs::path& module, std::string* why)> call;
  };
  const auto storeModule = [](const fs::path& folder, fs::path* module) {
    *module = testing_support::StoreModuleCopy(folder);
  };
  const Row rows[] = {
      {"OpenModule", storeModule,
       [](const fs::path& module, std::string* why) {
         void* handle = nullptr;
         return platform::OpenModule(module.string(), &handle, why);
       }},
      {"OpenRegisteredModule, its library found past a folder without it",
       [](const fs::path& folder, fs::path* module) {
         *module = folder / "m.so";
         fs::create_directories(folder / "lib");
         ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
             *module, {"m.so", {"libdep.so"}, List::Runpath, "$ORIGIN/lib:$ORIGIN"}));
         ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
             folder / "libdep.so", {"libdep.so", {}, List::None, {}, "libdep.so"}));
       },
       [](const fs::path& module, std::string* why) {
         void* handle = nullptr;
         return platform::OpenRegisteredModule(module.string(), &handle, why);
       }},
      {"CheckRegisteredModulePath, a module not there yet",
       [](const fs::path& folder, fs::path* module) { *module = folder / "later" / "m.so"; },
       [](const fs::path& module, std::string* why) {
         return platform::CheckRegisteredModulePath(module.string(), why);
       }},
      {"RegistrableModulePath", storeModule,
       [](const fs::path& module, std::string* why) {
         void* handle = nullptr;
         if (HRESULT hr = platform::OpenModule(module.string(), &handle, why); FAILED(hr))
           return hr;
         *why = kEarlier;
         std::string path;
         return platform::RegistrableModulePath(platform::ModuleOfHandle(handle), &path, why);
       }},
      {"CreateRegisteredInstance, its failure record",
       [](const fs::path& folder, fs::path* module) {
         *module = testing_support::CopyModule(folder, "component.so");
       },
       [](const fs::path& module, std::string* why) {
         const platform::ClassRegistration entry{host::CLSID_KernelInformation,
                                                 "KernelInformation",
                                                 module.string(),
                                                 "Apartment",
                                                 {},
                                                 "1.0"};
         platform::ComPtr<platform::IUnknown> object;
         // A record that a host uses again, which holds an earlier failure's words.
         platform::ModuleLoadError error{"/earlier/module.so", *why};
         const HRESULT hr = platform::CreateRegisteredInstance(entry, platform::IUnknown::iid,
                                                               object.put_void(), &error);
         *why = error.module + error.reason;
         return hr;
       }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp.Path() / ("row" + std::to_string(++n));
    fs::path module;
    ASSERT_NO_FATAL_FAILURE(row.make(folder, &module));
    const testing_support::ChildChange called =
        testing_support::ChangeAs(std::nullopt, [&row, &module](std::string* why) {
          *why = kEarlier;
          return row.call(module, why);
        });
    EXPECT_EQ(called.hr, S_OK) << called.why;
    EXPECT_EQ(called.why, "");
  }
}

}  // namespace
