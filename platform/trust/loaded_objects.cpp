#include "platform/trust/loaded_objects.h"

#include <sched.h>
#include <sys/auxv.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "platform/trust/file_judgment.h"
#include "platform/trust/loader_list.h"
#include "platform/trust/search_words.h"

namespace platform {
namespace {

// How many times the loader's list is read and judged, while it shows objects not judged yet;
// and how many times more where an object that does not pass was let go meanwhile, as a host that
// opens a library again and again may have it back at once.
constexpr int kMostLooks = 1000;
constexpr int kLooksAfterALetGo = 20;

HeldKind KindOf(const LoadedObject& object) {
  return object.program   ? HeldKind::Program
         : object.auditor ? HeldKind::Auditor
                          : HeldKind::Library;
}

}  // namespace

HRESULT JudgeHeldObjects(const std::vector<std::optional<Mapping>>& checked, Judged when,
                         std::string* why, const ProcessMappings* read) {
  const bool loaded = when == Judged::AfterTheLoad;
  const auto vdso = static_cast<std::uintptr_t>(getauxval(AT_SYSINFO_EHDR));
  std::map<FileKey, Verdict> verdicts;
  for (const std::optional<Mapping>& file : checked)
    if (file && file->inode != 0) verdicts[KeyOf(*file)] = {.passes = true};
  // The objects judged, each with the file it was mapped from.
  using Identity = std::tuple<std::uintptr_t, std::uintptr_t, const void*>;
  const auto identity = [](const LoadedObject& object) {
    return Identity{object.start, object.bias, object.dynamic};
  };
  std::map<Identity, std::pair<LoadedObject, Mapping>> judged;
  const auto file_of = [&](const LoadedObject& object) -> const Mapping* {
    const auto at = judged.find(identity(object));
    return at == judged.end() || at->second.first != object ? nullptr : &at->second.second;
  };
  // The mappings within which the loader's tables of other namespaces are read: as read last.
  ProcessMappings before;
  std::string unread;
  const ProcessMappings* readable = read;
  int after_let_go = 0;
  for (int look = 1; look <= kMostLooks; ++look) {
    // The list, then what each of its objects is mapped from, then the list again: an object on
    // both was held all along, so the mapping read between them is its own.
    // The first look starts from the mappings given, read just before: an object listed that
    // they do not show yet is looked at again.
    const LoaderList listed = ReadLoaderList(true, readable);
    ProcessMappings fresh;
    if ((look > 1 || !read) && !fresh.Read(&unread)) {
      *why = HeldFileWords(HeldKind::Library, {}, {}, nullptr, unread, loaded);
      return E_ACCESSDENIED;
    }
    const ProcessMappings& mappings = look > 1 || !read ? fresh : *read;
    std::map<FileKey, HeldFile> files;
    for (const LoadedObject& object : listed.objects) {
      Mapping file;
      if ((vdso != 0 && object.start == vdso) || file_of(object) ||
          !mappings.At(object.start, &file) || file.inode == 0)
        continue;
      judged.insert_or_assign(identity(object), std::pair{object, file});
      if (verdicts.contains(KeyOf(file))) continue;
      HeldFile& held = files.try_emplace(KeyOf(file), HeldFile{file}).first->second;
      held.listed.push_back(object.name);
      held.program = held.program || object.program;
    }
    std::vector<HeldFile> unjudged;
    for (auto& [key, file] : files) unjudged.push_back(std::move(file));
    JudgeFiles(unjudged, &verdicts);
    const LoaderList now = ReadLoaderList(true, &mappings);
    bool all = !now.unsure;
    for (const LoadedObject& object : now.objects) {
      if (vdso != 0 && object.start == vdso) continue;
      const Mapping* file = file_of(object);
      if (!file) {
        all = false;
        continue;
      }
      const Verdict& verdict = verdicts.at(KeyOf(*file));
      if (verdict.passes) continue;
      *why = HeldFileWords(KindOf(object), object.name, file->File(),
                           verdict.refusal ? &*verdict.refusal : nullptr, verdict.unknown, loaded);
      return E_ACCESSDENIED;
    }
    const bool let_go = std::ranges::any_of(judged, [&](const auto& object) {
      return !verdicts.at(KeyOf(object.second.second)).passes;
    });
    if (all && !(let_go && after_let_go++ < kLooksAfterALetGo)) return S_OK;
    if (look == kMostLooks) {
      const auto left = std::ranges::find_if(
          now.objects, [&](const LoadedObject& object) { return !file_of(object); });
      const std::string name = left == now.objects.end() ? std::string() : left->name;
      *why = HeldFileWords(HeldKind::Library, name, name.empty() ? "?" : name, nullptr,
                           now.unsure ? "whether the loader runs an auditor cannot be told"
                                      : "/proc/self/maps shows no file mapped there",
                           loaded);
      return E_ACCESSDENIED;
    }
    before = look > 1 || !read ? std::move(fresh) : *read;
    readable = &before;
    sched_yield();
  }
  return E_ACCESSDENIED;
}

}  // namespace platform
