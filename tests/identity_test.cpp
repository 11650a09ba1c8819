// KernelInformation: the identity answers, the icons as picture objects, the module's folder,
// and what the class leaves behind.
#include "refhost/identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "frame/kernel_information.h"
#include "module_copy.h"
#include "platform/binary.h"
#include "platform/resources.h"

namespace {

using host::IKernelInformation;
using platform::ComPtr;
using platform::IPicture;
using testing_support::Module;

// Throws when the component cannot make one.
ComPtr<IKernelInformation> NewInformation(const refhost::Component& component = Module()) {
  // Held in a ComPtr, so the object is released when the caller's copy goes out of scope, which
  // the unload tests below rely on.
  ComPtr<IKernelInformation> info;
  const HRESULT hr = refhost::CreateKernelInformation(component, &info);
  // A success code that comes with a null pointer counts as a failure too. It throws because the
  // ASSERT macros return from a void function and cannot be used in one that returns a value.
  if (FAILED(hr) || !info)
    throw std::runtime_error("cannot create KernelInformation: " + platform::DescribeResult(hr));
  return info;
}

// One getter as a pointer to member, so that a single loop can call them all, with its name for
// the failure text and the exact answer.
struct TextCase {
  const char* member;
  HRESULT (IKernelInformation::*get)(std::string*);
  std::string answer;
};

TEST(Identity, FixedTextsAnswerEveryCall) {
  const TextCase cases[] = {
      {"ManufacturerName", &IKernelInformation::get_ManufacturerName, "KORVANTH"},
      {"DeviceName", &IKernelInformation::get_DeviceName, "7720T V04.01"},
      {"DeviceDescription", &IKernelInformation::get_DeviceDescription, "Temperature()"},
      {"ExternalHelpFile", &IKernelInformation::get_ExternalHelpFile, ""},
      {"ServerName", &IKernelInformation::get_ServerName, "ZUZEVER26190401.dll"},
      {"GetLocalVersion", &IKernelInformation::get_GetLocalVersion, " 1.4.138.1"},
  };
  ComPtr<IKernelInformation> info = NewInformation();
  for (const TextCase& c : cases) {
    for (int call = 0; call < 2; ++call) {
      // Filled before each call, so that a getter that leaves the slot alone fails, even the one
      // whose right answer is the empty text.
      std::string answer = "left over";
      EXPECT_EQ(((*info).*c.get)(&answer), S_OK) << c.member;
      EXPECT_EQ(answer, c.answer) << c.member;
    }
  }
  // Only info may still hold the object after the twelve calls (six getters, twice each).
  EXPECT_EQ(platform::RefCountOf(info.get()), 1u) << "a member kept a reference to its object";
}

// Ids 1 and 2 share a name, as do 4 and 5. An id outside 1 to 6, negative or extreme, is no error:
// it answers S_OK and overwrites the slot with an empty text.
TEST(Identity, StandardMenuTableAnswersEveryId) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {0, ""},
      {1, "upload_variables"},
      {2, "upload_variables"},
      {3, "root_menu"},
      {4, "__KXB__process_variables"},
      {5, "__KXB__process_variables"},
      {6, "__KXB__status_display"},
      {7, ""},
      {8, ""},
      {9, ""},
      {10, ""},
      {11, ""},
      {12, ""},
      {-1, ""},
      {INT32_MIN, ""},
      {INT32_MAX, ""},
  };
  ComPtr<IKernelInformation> info = NewInformation();
  for (const auto& [id, name] : cases) {
    std::string answer = "left over";
    EXPECT_EQ(info->get_StdMenuEntry(id, &answer), S_OK) << id;
    EXPECT_EQ(answer, name) << id;
  }
}

TEST(Identity, ExtendedMenusAreEmptyAndTouchNothing) {
  ComPtr<IKernelInformation> info = NewInformation();
  for (std::int32_t index : {0, 1, -1, 12345}) {
    std::string answer = "left over";
    EXPECT_EQ(info->get_ExtMenuEntry(index, &answer), S_OK);
    EXPECT_EQ(answer, "");
  }
  EXPECT_EQ(info->GetExtMenuDescription(7, -3, 0x12345678, 0), S_OK);
}

TEST(Identity, MissingAnswerSlotIsRefused) {
  ComPtr<IKernelInformation> info = NewInformation();
  EXPECT_EQ(info->get_DeviceName(nullptr), E_POINTER);
  // Id 3 has a name in the table above, so the refusal can only come from the null slot, not from
  // the id.
  EXPECT_EQ(info->get_StdMenuEntry(3, nullptr), E_POINTER);
  EXPECT_EQ(info->get_DeviceIcon(nullptr), E_POINTER);
  // A refused call must not leave a reference behind either.
  EXPECT_EQ(platform::RefCountOf(info.get()), 1u);
}

TEST(Identity, ServerPathIsTheFolderOfTheBuiltModule) {
  std::string path;
  ASSERT_EQ(NewInformation()->get_ServerPath(&path), S_OK);
  EXPECT_EQ(path, std::filesystem::path(DD_BIN_DIR).lexically_normal().string());
  // lexically_normal() keeps a trailing slash, so the comparison above would accept one if
  // DD_BIN_DIR ended in it; this line does not.
  EXPECT_NE(path.back(), '/');
}

// The module copied into a folder with a blank and letters outside ASCII, under another file
// name: the folder follows the file, the server name does not.
TEST(Identity, ServerPathFollowsACopiedModule) {
  testing_support::TempFolder temp;
  std::filesystem::path folder = temp.Path() / "Geräte Beschreibung ÄÖÜ ñ";
  std::filesystem::path copy = testing_support::CopyModule(folder, "renamed module.so");
  auto component = testing_support::LoadModule(copy.string());
  ASSERT_TRUE(component);
  {
    // The inner block releases info before the module is asked whether it can unload; with info
    // still alive the answer would be S_FALSE.
    ComPtr<IKernelInformation> info = NewInformation(*component);
    ASSERT_TRUE(info);
    std::string path, name;
    ASSERT_EQ(info->get_ServerPath(&path), S_OK);
    EXPECT_EQ(path, folder.string());
    ASSERT_EQ(info->get_ServerName(&name), S_OK);
    EXPECT_EQ(name, "ZUZEVER26190401.dll");
  }
  EXPECT_EQ(component->CanUnloadNow(), S_OK);
}

// A module opened by a relative path still answers its absolute folder after the working
// folder has changed.
TEST(Identity, ServerPathIsAbsoluteForAModuleOpenedByARelativePath) {
  testing_support::TempFolder temp;
  std::filesystem::path folder = temp.Path() / "sub dir";
  testing_support::CopyModule(folder, "relative.so");
  // The current folder belongs to the whole process, so it is kept here and put back at the end.
  // The check of the call in between is an EXPECT, as an ASSERT would return before that.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(temp.Path());
  auto component = testing_support::LoadModule("./sub dir/relative.so");
  // Moved away before the path is asked for: resolved only now, "./sub dir" would give "/sub dir"
  // and not the folder under temp.
  std::filesystem::current_path("/");
  if (component) {
    std::string path;
    EXPECT_EQ(NewInformation(*component)->get_ServerPath(&path), S_OK);
    EXPECT_EQ(path, folder.string());
  }
  std::filesystem::current_path(before);
}

// An .ico file: header (0, 1, count), sixteen-byte entries, then the bitmaps.
struct IcoEntry {
  int width, height, colours, planes, bits;
  // The size of the image, and where it starts, counted from the beginning of the file.
  std::uint32_t bytes, offset;
};
// Reads the header and as many entries as its count says, field by field in file order. The checks
// are EXPECTs because the function returns a value, so a caller gets the entries even after a
// failed check.
std::vector<IcoEntry> IcoEntries(const std::vector<std::uint8_t>& file) {
  platform::ByteReader r(file);
  EXPECT_EQ(r.U16(), 0);
  EXPECT_EQ(r.U16(), 1);
  std::vector<IcoEntry> entries(r.U16());
  for (IcoEntry& e : entries) {
    e.width = r.U8();
    e.height = r.U8();
    e.colours = r.U8();
    // The reserved byte is read and dropped; without this the fields after it would be read one
    // byte early.
    r.U8();
    e.planes = r.U16();
    e.bits = r.U16();
    e.bytes = r.U32();
    e.offset = r.U32();
  }
  EXPECT_TRUE(r.Ok());
  return entries;
}

TEST(Identity, EachIconCallGivesANewPictureOfTheGroup) {
  ComPtr<IKernelInformation> info = NewInformation();
  ComPtr<IPicture> first, second;
  ASSERT_EQ(info->get_DeviceIcon(first.put()), S_OK);
  ASSERT_EQ(info->get_DeviceIcon(second.put()), S_OK);
  ASSERT_TRUE(first && second);
  // Two calls give two objects, though the files they save, compared at the end, are the same byte
  // for byte.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(platform::RefCountOf(first.get()), 1u) << "the caller holds the only reference";

  std::int16_t type = 0;
  std::int32_t width = 0, height = 0;
  ASSERT_EQ(first->get_Type(&type), S_OK);
  EXPECT_EQ(type, platform::PICTYPE_ICON);
  ASSERT_EQ(first->get_Width(&width), S_OK);
  ASSERT_EQ(first->get_Height(&height), S_OK);
  // At 96 pixels to the inch, 32 * 2540 / 96 = 846.67, which rounds to 847.
  EXPECT_EQ(width, 847);  // 32 pixels in hundredths of a millimetre
  EXPECT_EQ(height, 847);

  std::vector<std::uint8_t> a, b;
  ASSERT_EQ(first->SaveAsFile(&a), S_OK);
  ASSERT_EQ(second->SaveAsFile(&b), S_OK);
  EXPECT_EQ(a, b);
}

struct IconCase {
  HRESULT (IKernelInformation::*get)(IPicture**);
  std::vector<std::pair<int, std::uint16_t>> images;  // size and icon id
};

TEST(Identity, IconFilesHoldTheGroupsImages) {
  const IconCase cases[] = {
      {&IKernelInformation::get_ManufacturerIcon, {{32, 1}}},
      {&IKernelInformation::get_DeviceIcon, {{32, 2}, {16, 3}}},
  };
  // The expected bytes are read straight from the module's resources, so each picture is compared
  // with its source and not with another picture.
  const void* module = refhost::ModuleOf(Module());
  ComPtr<IKernelInformation> info = NewInformation();
  for (const IconCase& c : cases) {
    ComPtr<IPicture> picture;
    ASSERT_EQ(((*info).*c.get)(picture.put()), S_OK);
    std::vector<std::uint8_t> file;
    ASSERT_EQ(picture->SaveAsFile(&file), S_OK);
    std::vector<IcoEntry> entries = IcoEntries(file);
    // Fatal, because the loop uses the index of an entry to look into c.images as well.
    ASSERT_EQ(entries.size(), c.images.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const IcoEntry& e = entries[i];
      EXPECT_EQ(e.width, c.images[i].first);
      EXPECT_EQ(e.height, c.images[i].first);
      // Sixteen colours agree with the four bits a pixel checked below: 2 to the 4th is 16.
      EXPECT_EQ(e.colours, 16);
      EXPECT_EQ(e.planes, 1);
      EXPECT_EQ(e.bits, 4);
      std::span<const std::uint8_t> image;
      ASSERT_EQ(platform::FindResource(module, platform::RT_ICON, c.images[i].second,
                                       platform::LANG_EN_US, &image),
                S_OK);
      // This and the next check must stop the test on failure: std::equal reads image.size() bytes
      // from e.offset on and does not look for the end of the file.
      ASSERT_EQ(e.bytes, image.size());
      ASSERT_LE(e.offset + e.bytes, file.size());
      EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + e.offset));
    }
    // The last image ends where the file does, so nothing trails it. back() is valid as each case
    // lists at least one image and the counts were found equal.
    EXPECT_EQ(entries.back().offset + entries.back().bytes, file.size());
  }
}

// Pictures hold copies: the module may unload while they live, and they stay usable.
TEST(Identity, PicturesDoNotHoldTheModule) {
  testing_support::TempFolder temp;
  auto component =
      testing_support::LoadModule(testing_support::CopyModule(temp.Path(), "icons.so").string());
  ASSERT_TRUE(component);
  // Declared outside the block, so that the picture outlives the KernelInformation that made it.
  ComPtr<IPicture> picture;
  {
    ComPtr<IKernelInformation> info = NewInformation(*component);
    ASSERT_EQ(info->get_ManufacturerIcon(picture.put()), S_OK);
    EXPECT_EQ(component->CanUnloadNow(), S_FALSE) << "KernelInformation is alive";
  }
  // The picture is still alive here, so S_OK shows that it does not count as an object of the
  // module.
  EXPECT_EQ(component->CanUnloadNow(), S_OK);
  component.reset();
  std::vector<std::uint8_t> file;
  ASSERT_EQ(picture->SaveAsFile(&file), S_OK);
  // Header, one entry and one image. The 744 bytes are those of a 32 by 32 bitmap of 4 bits a
  // pixel: a 40-byte header, 64 for 16 palette colours, 512 of pixels and 128 of mask.
  EXPECT_EQ(file.size(), 6u + 16u + 744u);
}

TEST(Identity, ModuleStaysLoadedWhileKernelInformationLives) {
  testing_support::TempFolder temp;
  auto component =
      testing_support::LoadModule(testing_support::CopyModule(temp.Path(), "alive.so").string());
  ASSERT_TRUE(component);
  // The starting point: a freshly loaded module with no object may unload, so the S_FALSE below is
  // due to the objects.
  EXPECT_EQ(component->CanUnloadNow(), S_OK);
  ComPtr<IKernelInformation> first = NewInformation(*component);
  ComPtr<IKernelInformation> second = NewInformation(*component);
  EXPECT_EQ(component->CanUnloadNow(), S_FALSE);
  first = nullptr;
  // Releasing one of two is not enough; the module may go only after the last.
  EXPECT_EQ(component->CanUnloadNow(), S_FALSE);
  second = nullptr;
  EXPECT_EQ(component->CanUnloadNow(), S_OK);
}

TEST(Identity, KernelInformationOffersItsInterfaces) {
  ComPtr<IKernelInformation> info = NewInformation();
  const platform::Guid offered[] = {platform::IUnknown::iid, platform::IDispatch::iid,
                                    IKernelInformation::iid, frame::_KernelInformation::iid};
  for (const platform::Guid& iid : offered) {
    // Declared inside the loop, so that the reference from each successful query is released
    // before the next.
    ComPtr<platform::IUnknown> unknown;
    EXPECT_EQ(info->QueryInterface(iid, unknown.put_void()), S_OK) << iid.ToString();
  }
  ComPtr<platform::IUnknown> model;
  // An interface that the object lacks must be refused, which shows that the successes above are
  // not given to every id.
  EXPECT_EQ(info->QueryInterface(host::IDDDataModel::iid, model.put_void()), E_NOINTERFACE);
}

}  // namespace
