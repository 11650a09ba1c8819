#include "platform/trust/loader_list.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/trust/loader.h"

namespace platform {
namespace {

// The most of an object's dynamic section read, of namespaces on the loader's record, of objects
// in one namespace and of a hash chain walked.
constexpr std::size_t kMostDynamicEntries = 4096;
constexpr int kMostNamespaces = 4096;
constexpr std::size_t kMostObjects = 1 << 16;
constexpr std::uint32_t kMostChain = 1 << 20;

// How many bytes from `at` lie within one of the object's readable loadable segments (0 where
// `at` lies in none).
std::size_t WithinSegments(const dl_phdr_info& info, std::uintptr_t at) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    const std::uintptr_t from = info.dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_R) && at >= from &&
        at - from < segment.p_memsz)
      return segment.p_memsz - (at - from);
  }
  return 0;
}

// What the object's dynamic section says, read only within its readable loadable segments: how
// many DT_NEEDED entries it holds (at most kMostDynamicEntries), into *needs, and the name it gives
// itself (DT_SONAME), into object->soname.
void ReadDynamic(const dl_phdr_info& info, LoadedObject* object, std::size_t* needs) {
  const auto at = reinterpret_cast<std::uintptr_t>(object->dynamic);
  if (!at) return;
  const std::size_t count =
      std::min(WithinSegments(info, at) / sizeof(ElfW(Dyn)), kMostDynamicEntries);
  const auto* entries = reinterpret_cast<const ElfW(Dyn)*>(at);
  std::uintptr_t strings = 0, soname = 0;
  bool named = false;
  for (std::size_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i) {
    *needs += entries[i].d_tag == DT_NEEDED;
    if (entries[i].d_tag == DT_STRTAB) strings = entries[i].d_un.d_ptr;
    if (entries[i].d_tag == DT_SONAME) soname = entries[i].d_un.d_val, named = true;
  }
  // The loader adds the bias to the addresses of a section it may write.
  if (!named || !strings) return;
  const std::uintptr_t text =
      (strings < info.dlpi_addr ? strings + info.dlpi_addr : strings) + soname;
  if (const std::size_t within = WithinSegments(info, text))
    object->soname.assign(reinterpret_cast<const char*>(text),
                          strnlen(reinterpret_cast<const char*>(text), within));
}

// Where the symbol `name` lies that the object `object` defines in its dynamic symbol table, as
// the loader keeps its tables (the loader adds the bias to the addresses of a section it may
// write, and leaves those of one it may not as they are in the file), each read only where
// `readable` shows it: 0 where it defines none, nothing where its tables cannot be read.
std::optional<std::uintptr_t> SymbolOf(const link_map& object, std::string_view name,
                                       const ProcessMappings& readable) {
  const auto read = [&readable](std::uintptr_t at, auto* value) {
    if (!readable.Readable(at, sizeof *value)) return false;
    std::memcpy(value, reinterpret_cast<const void*>(at), sizeof *value);
    return true;
  };
  std::uintptr_t gnu = 0, hash = 0, symbols = 0, strings = 0, size = 0;
  const auto at = [&object](std::uintptr_t value) {
    return value < object.l_addr ? value + object.l_addr : value;
  };
  ElfW(Dyn) entry{};
  for (std::size_t i = 0;; ++i) {
    if (i == kMostDynamicEntries ||
        !read(reinterpret_cast<std::uintptr_t>(object.l_ld) + i * sizeof entry, &entry))
      return std::nullopt;
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_GNU_HASH) gnu = at(entry.d_un.d_ptr);
    if (entry.d_tag == DT_HASH) hash = at(entry.d_un.d_ptr);
    if (entry.d_tag == DT_SYMTAB) symbols = at(entry.d_un.d_ptr);
    if (entry.d_tag == DT_STRTAB) strings = at(entry.d_un.d_ptr);
    if (entry.d_tag == DT_STRSZ) size = entry.d_un.d_val;
  }
  // Symbol `index`: where it lies where it is `name`, defined, else 0.
  const auto is = [&](std::uint32_t index) -> std::optional<std::uintptr_t> {
    ElfW(Sym) symbol{};
    if (!read(symbols + std::uintptr_t{index} * sizeof symbol, &symbol)) return std::nullopt;
    if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= size ||
        size - symbol.st_name <= name.size())
      return 0;
    const std::uintptr_t text = strings + symbol.st_name;
    if (!readable.Readable(text, name.size() + 1)) return std::nullopt;
    const std::string_view there(reinterpret_cast<const char*>(text), name.size() + 1);
    return there.substr(0, name.size()) == name && there.back() == '\0'
               ? object.l_addr + symbol.st_value
               : 0;
  };
  std::uint32_t index = 0, link = 0, header[4] = {};  // buckets, first symbol, bloom words, shift
  if (gnu) {
    std::uint32_t hashed = 5381;
    for (const char c : name) hashed = hashed * 33 + static_cast<unsigned char>(c);
    for (int i = 0; i < 4; ++i)
      if (!read(gnu + 4 * i, &header[i])) return std::nullopt;
    const std::uintptr_t buckets = gnu + 16 + std::uintptr_t{header[2]} * sizeof(ElfW(Addr));
    const std::uintptr_t chain = buckets + std::uintptr_t{header[0]} * 4;
    if (header[0] == 0) return 0;
    if (!read(buckets + std::uintptr_t{hashed % header[0]} * 4, &index)) return std::nullopt;
    for (std::uint32_t step = 0; index >= header[1] && step < kMostChain; ++step, ++index) {
      if (!read(chain + std::uintptr_t{index - header[1]} * 4, &link)) return std::nullopt;
      if ((link | 1) == (hashed | 1))
        if (const std::optional<std::uintptr_t> found = is(index); !found || *found) return found;
      if (link & 1) return 0;
    }
    return index < header[1] ? std::optional<std::uintptr_t>(0) : std::nullopt;
  }
  // Without a GNU hash table, every symbol in turn (the older table says how many there are).
  if (!hash || !read(hash + 4, &link))
    return hash ? std::nullopt : std::optional<std::uintptr_t>(0);
  for (index = 0; index < std::min(link, kMostChain); ++index)
    if (const std::optional<std::uintptr_t> found = is(index); !found || *found) return found;
  return 0;
}

// The loader's record for debuggers, as its own symbol table gives it (not a copy that the program
// made of it when it was linked): the first of its namespaces' records; null where it gives none,
// or where it was not found yet and `readable` is null. Found once for the process.
const r_debug_extended* LoaderRecord(const ProcessMappings* readable) {
  static std::atomic<const r_debug_extended*> found = nullptr;
  if (const r_debug_extended* record = found.load()) return record;
  // Where the loader gave the program the record's address (DT_DEBUG), as it does at its start.
  const auto* program = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  const std::size_t segments = getauxval(AT_PHNUM);
  std::uintptr_t bias = 0;
  const ElfW(Dyn)* dynamic = nullptr;
  for (std::size_t i = 0; program && i < segments; ++i)
    if (program[i].p_type == PT_PHDR)
      bias = reinterpret_cast<std::uintptr_t>(program) - program[i].p_vaddr;
  for (std::size_t i = 0; program && bias && i < segments; ++i)
    if (program[i].p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(bias + program[i].p_vaddr);
  for (std::size_t i = 0; dynamic && i < kMostDynamicEntries && dynamic[i].d_tag != DT_NULL; ++i)
    if (dynamic[i].d_tag == DT_DEBUG && dynamic[i].d_un.d_ptr != 0) {
      found.store(reinterpret_cast<const r_debug_extended*>(dynamic[i].d_un.d_ptr));
      return found.load();
    }
  static const link_map* const loader = LoaderObject();
  if (!loader || !readable) return nullptr;
  const std::optional<std::uintptr_t> at = SymbolOf(*loader, "_r_debug", *readable);
  if (!at || !*at || !readable->Readable(*at, sizeof(r_debug_extended))) return nullptr;
  found.store(reinterpret_cast<const r_debug_extended*>(*at));
  return found.load();
}

// The objects of the auditors' namespaces, into *into; false where whether a namespace is an
// auditor's cannot be told. Run while the loader keeps its lists as they are (dl_iterate_phdr).
bool ReadAuditors(const r_debug_extended* record, const ProcessMappings* readable, Lmid_t own,
                  std::vector<LoadedObject>* into) {
  if (!record) return false;
  Lmid_t space = 0;
  for (; record && space < kMostNamespaces;
       record = record->base.r_version >= 2 ? record->r_next : nullptr, ++space) {
    if (space == own) continue;
    std::vector<LoadedObject> objects;
    bool auditor = false;
    for (const link_map* object = record->base.r_map; object && objects.size() < kMostObjects;
         object = object->l_next) {
      if (!readable) return false;
      const std::optional<std::uintptr_t> gives = SymbolOf(*object, "la_version", *readable);
      if (!gives) return false;
      auditor = auditor || *gives != 0;
      objects.push_back({.name = object->l_name ? object->l_name : "",
                         .start = reinterpret_cast<std::uintptr_t>(object->l_ld),
                         .bias = object->l_addr,
                         .dynamic = object->l_ld,
                         .auditor = true});
    }
    if (auditor) into->insert(into->end(), objects.begin(), objects.end());
  }
  return true;
}

struct Reading {
  LoaderList* list;
  bool auditors;
  const ProcessMappings* readable;
  const r_debug_extended* record;
  Lmid_t own;
  std::vector<LoadedObject> found = {};
};

}  // namespace

LoaderList ReadLoaderList(bool auditors, const ProcessMappings* readable) {
  LoaderList list;
  Reading reading{&list, auditors, readable, auditors ? LoaderRecord(readable) : nullptr,
                  auditors ? PlatformNamespace() : LM_ID_BASE};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* reading = static_cast<Reading*>(data);
        LoaderList* list = reading->list;
        // The lists of the other namespaces are read while the loader keeps them as they are.
        if (list->objects.empty() && reading->auditors)
          list->unsure =
              !ReadAuditors(reading->record, reading->readable, reading->own, &reading->found);
        LoadedObject object;
        object.name = info->dlpi_name ? info->dlpi_name : "";
        object.bias = info->dlpi_addr;
        object.program = list->objects.empty() && object.name.empty();
        for (int i = info->dlpi_phnum - 1; i >= 0; --i) {
          const std::uintptr_t at = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
          if (info->dlpi_phdr[i].p_type == PT_LOAD) object.start = at;
          if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) object.dynamic = reinterpret_cast<void*>(at);
        }
        ReadDynamic(*info, &object, &list->needs);
        list->objects.push_back(std::move(object));
        return 0;
      },
      &reading);
  if (list.unsure) reading.found.clear();
  list.objects.insert(list.objects.end(), reading.found.begin(), reading.found.end());
  return list;
}

}  // namespace platform
