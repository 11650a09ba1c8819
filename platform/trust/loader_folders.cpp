/*
 * Asks the system loader, through dlinfo, for the folders it searches on behalf of one loaded
 * object, and copies them into strings. Both public functions go through one helper and differ
 * only in the object they pass and the words for its absence. The helper asks for the size first,
 * bounds it, then has the list written into a buffer of its own.
 */
#include "platform/trust/loader_folders.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/trust/loader.h"

namespace platform {

// The most folders, and bytes of their names, that the loader's answer may hold.
constexpr unsigned kMostLoaderFolders = 4096;
constexpr std::size_t kMostLoaderBytes = std::size_t{1} << 20;

namespace {

// What the loader says it searches for the object `object` (RTLD_DI_SERINFO); `whose` names it.
bool SearchFoldersOf(link_map* object, const char* whose, std::vector<std::string>* folders,
                     std::string* why) {
  // A failure inside the loop below leaves the entries read so far, so the list is whole only on
  // true.
  folders->clear();
  auto fail = [why](std::string words) {
    *why = std::move(words);
    return false;
  };
  if (!object) return fail(std::string("the loader does not say where ") + whose);
  Dl_serinfo size{};
  if (dlinfo(object, RTLD_DI_SERINFOSIZE, &size) != 0) {
    const char* words = dlerror();
    return fail("the loader does not say where it looks for libraries: " +
                std::string(words ? words : "dlinfo failed"));
  }
  if (size.dls_cnt > kMostLoaderFolders || size.dls_size > kMostLoaderBytes ||
      size.dls_size < sizeof(Dl_serinfo))
    return fail(
        "the loader's list of where it looks for libraries is larger than this check reads");
  // Rounded up past the size: with 32-byte units, 100 bytes give 100 / 32 + 1 = 4 units, 128
  // bytes, aligned for the struct.
  const std::size_t words = size.dls_size / sizeof(std::max_align_t) + 1;
  const auto buffer = std::make_unique<std::max_align_t[]>(words);
  auto* serinfo = reinterpret_cast<Dl_serinfo*>(buffer.get());
  // RTLD_DI_SERINFO needs both fields filled in from the size query before the call.
  serinfo->dls_size = size.dls_size;
  serinfo->dls_cnt = size.dls_cnt;
  if (dlinfo(object, RTLD_DI_SERINFO, serinfo) != 0)
    return fail("the loader does not say where it looks for libraries");
  const char* const begin = reinterpret_cast<const char*>(buffer.get());
  const char* const end = begin + words * sizeof(std::max_align_t);
  for (unsigned i = 0; i < serinfo->dls_cnt; ++i) {
    const char* name = serinfo->dls_serpath[i].dls_name;
    // Names point into the buffer itself, so the copy below stops at its end even without a
    // terminator.
    if (name < begin || name >= end)
      return fail("the loader's list of where it looks for libraries does not hold together");
    folders->emplace_back(name, strnlen(name, static_cast<std::size_t>(end - name)));
  }
  return true;
}

}  // namespace

bool LoaderSearchFolders(std::vector<std::string>* folders, std::string* why) {
  return SearchFoldersOf(LoaderObject(), "it lies in this process", folders, why);
}

bool PlatformSearchFolders(std::vector<std::string>* folders, std::string* why) {
  return SearchFoldersOf(PlatformObject(), "the platform lies in this process", folders, why);
}

}  // namespace platform
