#include "platform/trust/loaded_objects.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/trust/descriptor.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/search_words.h"

namespace platform {
namespace {

// The most of an object's dynamic section read.
constexpr std::size_t kMostDynamicEntries = 4096;

// How many times the objects that the list shows where no file is mapped are looked at.
constexpr int kMostLooks = 1000;

// The most work that the questions of one load may cost the loader (LoaderQuestions), in
// comparisons of a name with another: some hundred million a second, so this many about a second.
constexpr unsigned long long kMostLoaderWork = 1ULL << 27;

// How many DT_NEEDED entries the object's dynamic section holds, read only where the whole
// section lies within one of its readable loadable segments, at most kMostDynamicEntries.
std::size_t NeedsOf(const dl_phdr_info& info) {
  const ElfW(Phdr)* dynamic = nullptr;
  for (int i = 0; i < info.dlpi_phnum; ++i)
    if (info.dlpi_phdr[i].p_type == PT_DYNAMIC) dynamic = &info.dlpi_phdr[i];
  if (!dynamic) return 0;
  const std::uintptr_t at = info.dlpi_addr + dynamic->p_vaddr;
  const std::size_t count =
      std::min<std::size_t>(dynamic->p_memsz / sizeof(ElfW(Dyn)), kMostDynamicEntries);
  const std::uintptr_t length = count * sizeof(ElfW(Dyn));
  const bool within = std::any_of(
      info.dlpi_phdr, info.dlpi_phdr + info.dlpi_phnum, [&](const ElfW(Phdr) & segment) {
        const std::uintptr_t from = info.dlpi_addr + segment.p_vaddr;
        return segment.p_type == PT_LOAD && (segment.p_flags & PF_R) && at >= from &&
               length <= segment.p_memsz && at - from <= segment.p_memsz - length;
      });
  if (!within) return 0;
  const auto* entries = reinterpret_cast<const ElfW(Dyn)*>(at);
  std::size_t needs = 0;
  for (std::size_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i)
    needs += entries[i].d_tag == DT_NEEDED;
  return needs;
}

// A file as /proc/self/maps names it: its device and inode.
using FileKey = std::tuple<unsigned, unsigned, std::uint64_t>;
FileKey KeyOf(const Mapping& mapping) {
  return {mapping.major, mapping.minor, mapping.inode};
}

// What the judgment of one file found: that it passes, the rule's refusal, or why whose it is
// cannot be told.
struct Verdict {
  bool passes = false;
  std::optional<Refusal> refusal = std::nullopt;
  std::string unknown = {};
};

// The rule for the file open at `fd`, named `path` in the words.
Verdict Judge(int fd, const std::string& path) {
  struct stat status {};
  if (fstat(fd, &status) != 0)
    return {.unknown = path + " cannot be looked at: " + std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) return {.unknown = "what it was mapped from is no regular file"};
  Refusal refusal;
  if (FileMayBeUsed(fd, status, path, &refusal)) return {.passes = true};
  return {.refusal = std::move(refusal)};
}

// Opens the file mapped at `mapping` by the mapping itself, which only root may.
Descriptor OpenMapping(const Mapping& mapping) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/map_files/%" PRIxPTR "-%" PRIxPTR, mapping.from,
                mapping.to);
  return Descriptor(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

// What /proc/self/maps adds to the path of a file removed since it was mapped.
constexpr char kRemoved[] = " (deleted)";

// Why the file of an object cannot be looked at by its path, `path`, as anyone but root must:
// it was removed from there since it was mapped (`removed`), or the file there is another.
std::string NotThere(const std::string& path, bool removed) {
  return (removed ? "its file was removed from " + path + " since it was loaded"
                  : "the file at " + path + " is not the one it was mapped from") +
         ", and only root may open a file by its mapping";
}

// Judges the files `files` (by their mappings) by the paths that the list shows them at, each
// opened there and compared with its mapping by one page of it mapped, as anyone but root must.
void JudgeByPaths(const std::vector<Mapping>& files, std::map<FileKey, Verdict>* verdicts) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Opened {
    const Mapping* file;
    Descriptor fd;
    void* view = MAP_FAILED;
    bool removed = false;
    std::string path = {};
  };
  std::vector<Opened> opened;
  for (const Mapping& file : files) {
    // The list adds " (deleted)" to the path of a file removed since it was mapped.
    std::string path = file.File();
    const bool removed = path.ends_with(kRemoved);
    if (removed) path.resize(path.size() - std::strlen(kRemoved));
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    void* view =
        fd && fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
            ? mmap(nullptr, page, PROT_READ, MAP_PRIVATE, fd.Get(), 0)
            : MAP_FAILED;
    if (view == MAP_FAILED)
      (*verdicts)[KeyOf(file)] = {.unknown = NotThere(path, removed)};
    else
      opened.push_back({&file, std::move(fd), view, removed, path});
  }
  ProcessMappings now;
  std::string unread;
  const bool read = opened.empty() || now.Read(&unread);
  for (Opened& one : opened) {
    Mapping shown;
    if (!read)
      (*verdicts)[KeyOf(*one.file)] = {.unknown = unread};
    else if (!now.At(reinterpret_cast<std::uintptr_t>(one.view), &shown) ||
             CompareMappings(shown, *one.file) != MappingMatch::Same)
      (*verdicts)[KeyOf(*one.file)] = {.unknown = NotThere(one.path, one.removed)};
    else
      (*verdicts)[KeyOf(*one.file)] = Judge(one.fd.Get(), one.path);
    munmap(one.view, page);
  }
}

}  // namespace

LoaderList ReadLoaderList() {
  LoaderList list;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* list = static_cast<LoaderList*>(data);
        LoadedObject object;
        object.name = info->dlpi_name ? info->dlpi_name : "";
        object.bias = info->dlpi_addr;
        for (int i = info->dlpi_phnum - 1; i >= 0; --i) {
          const std::uintptr_t at = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
          if (info->dlpi_phdr[i].p_type == PT_LOAD) object.start = at;
          if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) object.dynamic = reinterpret_cast<void*>(at);
        }
        list->needs += NeedsOf(*info);
        list->objects.push_back(std::move(object));
        return 0;
      },
      &list);
  return list;
}

HRESULT JudgeHeldObjects(const std::vector<std::optional<Mapping>>& checked, Judged when,
                         std::string* why, const ProcessMappings* read) {
  const bool loaded = when == Judged::AfterTheLoad;
  const auto vdso = static_cast<std::uintptr_t>(getauxval(AT_SYSINFO_EHDR));
  std::map<FileKey, Verdict> verdicts;
  for (const std::optional<Mapping>& file : checked)
    if (file && file->inode != 0) verdicts[KeyOf(*file)] = {.passes = true};
  std::vector<LoadedObject> objects = ReadLoaderList().objects;
  // An object that the list shows where no file is mapped is one that another thread's load or
  // let-go holds for a moment, between the list and the mappings read after it: it is looked at
  // again, until it is mapped or gone, kMostLooks times at the most.
  for (int look = 1;; ++look) {
    ProcessMappings fresh;
    std::string unread;
    if ((look > 1 || !read) && !fresh.Read(&unread)) {
      *why = HeldFileWords({}, {}, nullptr, unread, loaded);
      return E_ACCESSDENIED;
    }
    const ProcessMappings& mappings = look > 1 || !read ? fresh : *read;
    // Each object's file, by its mapping: opened by that mapping where the process may (root),
    // else by its path, all of those at once.
    std::vector<std::pair<const LoadedObject*, Mapping>> files;
    std::vector<Mapping> by_path;
    std::vector<LoadedObject> unmapped;
    bool by_mapping = true;
    for (const LoadedObject& object : objects) {
      Mapping file;
      if (vdso != 0 && object.start == vdso) continue;
      if (!mappings.At(object.start, &file) || file.inode == 0) {
        unmapped.push_back(object);
        continue;
      }
      files.emplace_back(&object, file);
      if (verdicts.contains(KeyOf(file))) continue;
      Descriptor fd = by_mapping ? OpenMapping(file) : Descriptor();
      if (fd) {
        verdicts[KeyOf(file)] = Judge(fd.Get(), file.File());
        continue;
      }
      by_mapping = by_mapping && errno != EPERM && errno != EACCES;
      by_path.push_back(file);
      verdicts[KeyOf(file)] = {};
    }
    JudgeByPaths(by_path, &verdicts);
    // The first that does not pass, where the loader lists it still (one it let go meanwhile may
    // show another file than its own); then those not mapped, where it lists them still.
    const LoaderList now = ReadLoaderList();
    const auto listed = [&now](const LoadedObject& object) {
      return std::ranges::find(now.objects, object) != now.objects.end();
    };
    for (const auto& [object, file] : files) {
      const Verdict& verdict = verdicts.at(KeyOf(file));
      if (verdict.passes || !listed(*object)) continue;
      *why = HeldFileWords(object->name, file.File(), verdict.refusal ? &*verdict.refusal : nullptr,
                           verdict.unknown, loaded);
      return E_ACCESSDENIED;
    }
    std::erase_if(unmapped, [&listed](const LoadedObject& object) { return !listed(object); });
    if (unmapped.empty()) return S_OK;
    if (look == kMostLooks) {
      *why = HeldFileWords(unmapped.front().name, unmapped.front().name, nullptr,
                           "/proc/self/maps shows no file mapped there", loaded);
      return E_ACCESSDENIED;
    }
    objects = std::move(unmapped);
    sched_yield();
  }
}

LoaderQuestions::LoaderQuestions(const LoaderList& list) : left_(kMostLoaderWork) {
  const unsigned long long objects = std::max<std::size_t>(list.objects.size(), 1);
  each_ = objects * 4 + (1ULL << 16) + objects * list.needs;
}

HeldReference LoaderQuestions::Ask(const std::string& name) {
  if (spent_ || left_ < each_) {
    spent_ = true;
    return nullptr;
  }
  left_ -= each_;
  return HoldLoaded(name);
}

const link_map* LinkMapOfHandle(void* handle) {
  link_map* map = nullptr;
  if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

const void* ModuleOfHandle(void* handle) {
  const link_map* map = LinkMapOfHandle(handle);
  return map ? map->l_ld : nullptr;
}

}  // namespace platform
