#include "platform/trust/loader_folders.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace platform {

// The most folders, and bytes of their names, that the loader's answer may hold.
constexpr unsigned kMostLoaderFolders = 4096;
constexpr std::size_t kMostLoaderBytes = std::size_t{1} << 20;

bool LoaderSearchFolders(std::vector<std::string>* folders, std::string* why) {
  folders->clear();
  auto fail = [why](std::string words) {
    *why = std::move(words);
    return false;
  };
  Dl_info info{};
  link_map* loader = nullptr;
  const auto base = reinterpret_cast<void*>(getauxval(AT_BASE));
  if (!base || dladdr1(base, &info, reinterpret_cast<void**>(&loader), RTLD_DL_LINKMAP) == 0 ||
      !loader)
    return fail("the loader does not say where it lies in this process");
  Dl_serinfo size{};
  if (dlinfo(loader, RTLD_DI_SERINFOSIZE, &size) != 0) {
    const char* words = dlerror();
    return fail("the loader does not say where it looks for libraries: " +
                std::string(words ? words : "dlinfo failed"));
  }
  if (size.dls_cnt > kMostLoaderFolders || size.dls_size > kMostLoaderBytes ||
      size.dls_size < sizeof(Dl_serinfo))
    return fail(
        "the loader's list of where it looks for libraries is larger than this check reads");
  const std::size_t words = size.dls_size / sizeof(std::max_align_t) + 1;
  const auto buffer = std::make_unique<std::max_align_t[]>(words);
  auto* serinfo = reinterpret_cast<Dl_serinfo*>(buffer.get());
  serinfo->dls_size = size.dls_size;
  serinfo->dls_cnt = size.dls_cnt;
  if (dlinfo(loader, RTLD_DI_SERINFO, serinfo) != 0)
    return fail("the loader does not say where it looks for libraries");
  const char* const begin = reinterpret_cast<const char*>(buffer.get());
  const char* const end = begin + words * sizeof(std::max_align_t);
  for (unsigned i = 0; i < serinfo->dls_cnt; ++i) {
    const char* name = serinfo->dls_serpath[i].dls_name;
    if (name < begin || name >= end)
      return fail("the loader's list of where it looks for libraries does not hold together");
    folders->emplace_back(name, strnlen(name, static_cast<std::size_t>(end - name)));
  }
  return true;
}

}  // namespace platform
