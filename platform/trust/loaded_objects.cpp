#include "platform/trust/loaded_objects.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "platform/trust/loader.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/search_words.h"

namespace platform {
namespace {

// How the path of an object that the process holds is walked: to a file that no one but the caller
// and root may change.
constexpr WalkFor kHeldWalk = {.open_file = true, .same_in_every_process = true};

// The most of an object's dynamic section read, and of a name in its string table.
constexpr std::size_t kMostDynamicEntries = 4096;
constexpr std::size_t kMostNameBytes = 4096;

// Whether `length` bytes at `address` lie within one readable loadable segment of the object.
bool Mapped(const dl_phdr_info& info, std::uintptr_t address, std::uintptr_t length) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0) continue;
    const std::uintptr_t from = info.dlpi_addr + segment.p_vaddr;
    if (address >= from && length <= segment.p_memsz && address - from <= segment.p_memsz - length)
      return true;
  }
  return false;
}

// The strings that the entries `tag` of the object's dynamic section name (its DT_SONAME, its
// DT_NEEDED names), in the order of the section, read where the loader mapped them: within the
// object's readable segments, at most kMostDynamicEntries entries, each string at most
// kMostNameBytes long. The loader has moved the string table's address by the object's bias or not
// (it leaves a read-only dynamic section as it is), so the address is taken as either, where the
// whole table lies within the object. False where the section, the table or one of the strings
// cannot be read so.
bool DynamicStrings(const dl_phdr_info& info, ElfW(Sxword) tag, std::vector<std::string>* texts) {
  texts->clear();
  const ElfW(Phdr)* dynamic = nullptr;
  for (int i = 0; i < info.dlpi_phnum; ++i)
    if (info.dlpi_phdr[i].p_type == PT_DYNAMIC) dynamic = &info.dlpi_phdr[i];
  if (!dynamic) return false;
  const std::uintptr_t at = info.dlpi_addr + dynamic->p_vaddr;
  const std::size_t count =
      std::min<std::size_t>(dynamic->p_memsz / sizeof(ElfW(Dyn)), kMostDynamicEntries);
  if (count == 0 || !Mapped(info, at, count * sizeof(ElfW(Dyn)))) return false;
  const auto* entries = reinterpret_cast<const ElfW(Dyn)*>(at);
  std::uintptr_t table = 0, table_size = 0;
  bool has_table = false;
  std::vector<std::uintptr_t> names;
  for (std::size_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i) {
    if (entries[i].d_tag == DT_STRTAB) table = entries[i].d_un.d_ptr, has_table = true;
    if (entries[i].d_tag == DT_STRSZ) table_size = entries[i].d_un.d_val;
    if (entries[i].d_tag == tag) names.push_back(entries[i].d_un.d_val);
  }
  if (names.empty()) return true;
  if (!has_table) return false;
  if (!Mapped(info, table, table_size)) {
    table += info.dlpi_addr;
    if (!Mapped(info, table, table_size)) return false;
  }
  for (const std::uintptr_t name : names) {
    if (name >= table_size) return false;
    const char* chars = reinterpret_cast<const char*>(table + name);
    const std::size_t length =
        strnlen(chars, std::min<std::size_t>(table_size - name, kMostNameBytes));
    if (length == table_size - name || length == kMostNameBytes) return false;
    texts->emplace_back(chars, length);
  }
  return true;
}

// The loader's record of the object whose image holds `address`; null where it names none.
const link_map* LinkMapAt(std::uintptr_t address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0)
    return nullptr;
  return map;
}

// The names that the loader may keep for an object it holds without listing them, those it was
// asked for it by: each name that an object it holds needs, and the last part of each path that it
// lists an object by (the name it found the object by along a search, which it opened there).
std::unordered_set<std::string> RequestedNames() {
  std::unordered_set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* names = static_cast<std::unordered_set<std::string>*>(data);
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        names->emplace(name.substr(name.rfind('/') + 1));  // npos + 1 is 0: all of it
        if (std::vector<std::string> needed; DynamicStrings(*info, DT_NEEDED, &needed))
          names->insert(needed.begin(), needed.end());
        return 0;
      },
      &names);
  return names;
}

}  // namespace

LoaderList ReadLoaderList() {
  LoaderList list;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* list = static_cast<LoaderList*>(data);
        // The counts are the same in every call of one walk of the list.
        list->adds = info->dlpi_adds;
        list->subs = info->dlpi_subs;
        LoadedObject object;
        object.name = info->dlpi_name ? info->dlpi_name : "";
        object.bias = info->dlpi_addr;
        object.headers = info->dlpi_phdr;
        for (int i = info->dlpi_phnum - 1; i >= 0; --i) {
          const std::uintptr_t at = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
          if (info->dlpi_phdr[i].p_type == PT_LOAD) object.start = at;
          if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) object.dynamic = reinterpret_cast<void*>(at);
        }
        // The loader reads the last, where an object gives itself more than one.
        if (std::vector<std::string> soname;
            DynamicStrings(*info, DT_SONAME, &soname) && !soname.empty())
          object.soname = std::move(soname.back());
        list->objects.push_back(std::move(object));
        return 0;
      },
      &list);
  return list;
}

void HeldObjects::Begin() {
  // The mappings first: an object listed after them that took the place of one let go shows the
  // file of that one, which is not its own, and so is never taken for a file walked.
  ProcessMappings mappings;
  std::string unread;
  const bool read = mappings.Read(&unread);
  before_ = ReadLoaderList();
  for (const LoadedObject& object : before_.objects) {
    if (object.name.find('/') == std::string::npos) continue;
    Mapping file;
    WalkedPath walked;
    if (read && mappings.At(object.start, &file) && file.inode != 0 &&
        walked.Go(object.name, kHeldWalk) == Walk::Found && walked.File() >= 0)
      as_checked_.try_emplace({object.bias, object.dynamic}, std::move(file));
    else
      others_ = true;
  }
}

HRESULT HeldObjects::HoldListed(const std::string& name, bool* listed, bool* held,
                                std::string* why) {
  *listed = *held = ran_out_ = false;
  for (const LoadedObject& object : before_.objects) {
    const bool by_path = object.name == name;
    if (!by_path && object.soname != name) continue;
    // The loader takes an object for a name only in the namespace that it loads in. One listed by
    // a name without "/" is never let go; any other is looked at only while a reference holds it.
    const bool lasting = object.name.find('/') == std::string::npos;
    HeldReference reference = lasting ? nullptr : HoldLoaded(object.name);
    const link_map* map = lasting ? LinkMapAt(object.start) : LinkMapOfHandle(reference.get());
    if (!InOwnNamespace(map) || map->l_addr != object.bias || map->l_ld != object.dynamic) continue;
    *listed = true;
    if (lasting) {
      lasting_.insert(map);
      *held = true;
      continue;
    }
    const std::string how = by_path ? "" : " (which gives itself that name)";
    if (HRESULT hr = HoldAt(object.name, name, how, std::move(reference), held, why); FAILED(hr))
      return hr;
  }
  return S_OK;
}

HRESULT HeldObjects::HoldAnswered(const std::string& name, bool* held, std::string* why) {
  *held = ran_out_ = false;
  if (!others_ && !requested_) requested_ = RequestedNames();
  if (!others_ && !requested_->contains(name)) return S_OK;
  HeldReference found = HoldLoaded(name);
  const link_map* map = LinkMapOfHandle(found.get());
  if (!map) return S_OK;
  const std::string path = map->l_name ? map->l_name : "";
  if (path.find('/') == std::string::npos) {
    lasting_.insert(map);
    *held = true;
    return S_OK;
  }
  return HoldAt(path, name, " (which the loader knows by that name)", std::move(found), held, why);
}

HRESULT HeldObjects::HoldAt(const std::string& path, const std::string& name,
                            const std::string& how, HeldReference reference, bool* held,
                            std::string* why) {
  const auto [at, added] = held_.try_emplace(path);
  if (added) {
    WalkedPath walked;
    const Walk walk = walked.Go(path, kHeldWalk);
    if (walk != Walk::Found || walked.File() < 0) {
      held_.erase(at);
      ran_out_ = walk == Walk::Failed && walked.Error() == EMFILE;
      *why = HeldObjectWords(name, path, how, walked, walk);
      return E_ACCESSDENIED;
    }
    at->second = std::move(reference);
  }
  *held = *held || at->second != nullptr;
  return S_OK;
}

bool HeldObjects::Holds(const link_map* object) const {
  return object &&
         (lasting_.contains(object) || std::ranges::any_of(held_, [object](const auto& one) {
            return one.second && LinkMapOfHandle(one.second.get()) == object;
          }));
}

bool HeldObjects::HeldAsChecked(const link_map* object, const std::optional<Mapping>& file) const {
  const auto at = as_checked_.find({object->l_addr, object->l_ld});
  return at != as_checked_.end() && CompareMappings(file, at->second) == MappingMatch::Same;
}

bool NeededNames(const link_map* object, std::vector<std::string>* needed) {
  struct Look {
    const link_map* object;
    std::vector<std::string>* needed;
    bool read = false;
  } look{object, needed};
  needed->clear();
  if (!object) return false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* look = static_cast<Look*>(data);
        if (info->dlpi_addr != look->object->l_addr) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_DYNAMIC &&
              info->dlpi_addr + info->dlpi_phdr[i].p_vaddr ==
                  reinterpret_cast<std::uintptr_t>(look->object->l_ld)) {
            look->read = DynamicStrings(*info, DT_NEEDED, look->needed);
            return 1;
          }
        return 0;
      },
      &look);
  return look.read;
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
