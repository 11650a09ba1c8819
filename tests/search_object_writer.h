// Modules and libraries for the tables of how a module's libraries are found: copies of the
// search object (tests/origin/search.cpp), each rewritten in place to give itself a name
// (DT_SONAME) or none, to need up to kSearchSlots names (DT_NEEDED), and to search a list of
// folders (DT_RPATH or DT_RUNPATH) or none. A copy that needs more names, up to
// kWideSearchSlots, is a copy of the wide search object, the same object built with spare
// entries at the end of its dynamic section in place of the stubs' needed names (and one whose
// names take more bytes than its placeholder holds, of a long one, the same with a longer
// placeholder). The names are
// written into the bytes of the object's long placeholder search list, and its entries pointed at
// them; an entry not wanted is retyped to one the loader passes over (DT_DEBUG). Each copy writes
// the name the loader knows it by into the file that DD_ORIGIN_LOADED names when it is loaded.
//
// This is the writer itself, which says what went wrong in words, for the tests
// (tests/search_object.h, which ends a test on them) and for the program that writes the trees of
// the benchmark (tests/origin/tree_maker.cpp) alike.
#pragma once
#include <elf.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The search list an object has: none, a DT_RPATH or a DT_RUNPATH.
enum class List { None, Rpath, Runpath };

// How many needed names of stub libraries the search object is built with (tests/CMakeLists.txt),
// the slots that a copy's needed names and further entries take.
inline constexpr std::size_t kSearchSlots = 12;

// How many spare entries the wide search object is built with beyond the one that ends its
// dynamic section (tests/CMakeLists.txt): each a DT_NULL, of which the loader reads none past the
// first, that a copy's needed names and further entries take in turn, those not taken left as
// they are, so that the first of them ends the section.
inline constexpr std::size_t kWideSearchSlots = 1024;

struct SearchObject {
  std::string path;  // where it lies, relative to a test's folder
  std::vector<std::string> needed = {};
  List list = List::None;
  std::string search = {};                 // the list as written: "$ORIGIN:$ORIGIN/lib"
  std::optional<std::string> soname = {};  // none: no DT_SONAME
  // Further entries, each of a tag and its name, in place of needed names not used: a second
  // DT_RPATH, a DT_FILTER.
  std::vector<std::pair<ElfW(Sxword), std::string>> more = {};
  // Its DT_FLAGS_1 (DF_1_NODEFLIB, say), in place of a needed name not used; none where 0.
  ElfW(Xword) flags_1 = 0;
  // Whether it needs the C library, as built; where not, that need is retyped too, so that with
  // no needed names it needs nothing at all (the process that loads it holds the C library, from
  // which the loader binds the functions it calls).
  bool c_library = true;
};

// How many bytes the placeholder lists of the search object and of the wide one hold, within
// their own (tests/CMakeLists.txt): a copy whose names, its list among them, take more is a copy
// of the wide one, or of the long one.
inline constexpr std::size_t kSearchListBytes = 6000, kWideSearchListBytes = 48000;

// The built search object.
inline std::string SearchObjectFile() {
  return std::string(DD_SEARCH_FOLDER) + "/libsearch.so";
}

// The built wide search object, with a placeholder list long enough for the names of the loader's
// whole cache; and the long one, whose placeholder takes a list of 8,192 folders too.
inline std::string WideSearchObjectFile() {
  return std::string(DD_SEARCH_FOLDER) + "/libsearchwide.so";
}
inline std::string LongSearchObjectFile() {
  return std::string(DD_SEARCH_FOLDER) + "/libsearchlong.so";
}

// An ELF file's bytes and its dynamic section: where the section and its string table lie in the
// file, and its entries, to rewrite and put back.
struct DynamicSection {
  std::string bytes;
  std::uint64_t at = 0, table = 0;
  std::vector<ElfW(Dyn)> entries;
  std::string Text(std::uint64_t offset) const {
    return std::string(bytes.c_str() + table + offset);
  }
  void PutBack() {
    std::memcpy(bytes.data() + at, entries.data(), entries.size() * sizeof(ElfW(Dyn)));
  }
};

// Reads the ELF file `from` and its dynamic section into *out: "", or why it cannot.
inline std::string DynamicSectionUnread(const std::string& from, DynamicSection* out) {
  std::ifstream in(from, std::ios::binary);
  std::string& bytes = out->bytes;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (bytes.size() <= sizeof(ElfW(Ehdr))) return "cannot read " + from;
  ElfW(Ehdr) header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (header.e_phoff + segments.size() * sizeof(ElfW(Phdr)) > bytes.size())
    return "the program headers of " + from + " lie past its end";
  std::memcpy(segments.data(), bytes.data() + header.e_phoff, segments.size() * sizeof(ElfW(Phdr)));
  std::uint64_t count = 0;
  for (const ElfW(Phdr) & s : segments)
    if (s.p_type == PT_DYNAMIC) out->at = s.p_offset, count = s.p_filesz / sizeof(ElfW(Dyn));
  if (count == 0) return from + " has no dynamic segment";
  if (out->at + count * sizeof(ElfW(Dyn)) > bytes.size())
    return "the dynamic segment of " + from + " lies past its end";
  out->entries.resize(count);
  std::memcpy(out->entries.data(), bytes.data() + out->at, count * sizeof(ElfW(Dyn)));
  // The string table's place in the file, through the loadable segment that maps it.
  for (const ElfW(Dyn) & e : out->entries)
    if (e.d_tag == DT_STRTAB)
      for (const ElfW(Phdr) & s : segments)
        if (s.p_type == PT_LOAD && e.d_un.d_ptr >= s.p_vaddr &&
            e.d_un.d_ptr < s.p_vaddr + s.p_filesz)
          out->table = s.p_offset + (e.d_un.d_ptr - s.p_vaddr);
  if (out->table == 0) return "the string table of " + from + " is not found";
  return "";
}

// Writes `bytes` at `file` (making its folder), a file that every user may read and run: "", or
// why it cannot.
inline std::string RunnableUnwritten(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out.good()) return "cannot write " + file.string();
  std::filesystem::permissions(
      file,
      std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
          std::filesystem::perms::others_exec,
      ec);
  return ec ? "cannot make " + file.string() + " runnable: " + ec.message() : "";
}

// Writes `object` at `file`: a copy of the search object, rewritten as it says, or of the wide
// one where its names take more than kSearchSlots entries or kSearchListBytes, or of the long one
// where they take more than kWideSearchListBytes. "", or why it cannot.
inline std::string SearchObjectUnwritten(const std::filesystem::path& file,
                                         const SearchObject& object) {
  const std::size_t entries =
      object.needed.size() + object.more.size() + (object.flags_1 != 0 ? 1 : 0);
  if (entries > kWideSearchSlots) return "too many names for " + object.path;
  std::size_t names = object.search.size() + (object.soname ? object.soname->size() : 0);
  for (const std::string& name : object.needed) names += name.size() + 1;
  for (const auto& [tag, name] : object.more) names += name.size() + 1;
  const bool wide = entries > kSearchSlots || names > kSearchListBytes;
  const std::string from = names > kWideSearchListBytes ? LongSearchObjectFile()
                           : wide                       ? WideSearchObjectFile()
                                                        : SearchObjectFile();
  DynamicSection dynamic;
  if (std::string why = DynamicSectionUnread(from, &dynamic); !why.empty()) return why;
  std::string& bytes = dynamic.bytes;
  const std::uint64_t table = dynamic.table;
  auto text = [&](std::uint64_t offset) { return dynamic.Text(offset); };
  ElfW(Dyn)* list = nullptr;
  ElfW(Dyn)* soname = nullptr;
  ElfW(Dyn)* c_library = nullptr;
  std::vector<ElfW(Dyn)*> slots;
  for (ElfW(Dyn) & e : dynamic.entries) {
    if (e.d_tag == DT_RUNPATH) list = &e;
    if (e.d_tag == DT_SONAME) soname = &e;
    if (!wide && e.d_tag == DT_NEEDED && text(e.d_un.d_val).starts_with("libsearchstub"))
      slots.push_back(&e);
    if (wide && e.d_tag == DT_NULL) slots.push_back(&e);
    if (e.d_tag == DT_NEEDED && text(e.d_un.d_val).starts_with("libc.so")) c_library = &e;
  }
  if (!list || !soname || !c_library)
    return "the search object has no RUNPATH, no SONAME or no need of the C library";
  // The wide object's last DT_NULL stays the end of its section, whatever the others take.
  if (wide && !slots.empty()) slots.pop_back();
  if (!wide && slots.size() != kSearchSlots)
    return "the search object needs " + std::to_string(slots.size()) + " stubs, not " +
           std::to_string(kSearchSlots);
  if (wide && slots.size() != kWideSearchSlots)
    return "the wide search object has " + std::to_string(slots.size()) +
           " spare entries in its dynamic section, not " + std::to_string(kWideSearchSlots);
  // The placeholder's bytes, from its start to its ending zero, take the names.
  const std::uint64_t area = list->d_un.d_val, room = text(area).size();
  std::uint64_t used = 0;
  std::string why;
  auto put = [&](const std::string& name, ElfW(Dyn) * entry, ElfW(Sxword) tag) {
    if (used + name.size() >= room) {
      why = "the names of " + object.path + " do not fit the placeholder";
      return;
    }
    std::memcpy(bytes.data() + table + area + used, name.c_str(), name.size() + 1);
    entry->d_tag = tag;
    entry->d_un.d_val = area + used;
    used += name.size() + 1;
  };
  std::size_t slot = 0;
  for (const std::string& name : object.needed) put(name, slots[slot++], DT_NEEDED);
  for (const auto& [tag, name] : object.more) put(name, slots[slot++], tag);
  if (object.flags_1 != 0) {
    slots[slot]->d_tag = DT_FLAGS_1;
    slots[slot++]->d_un.d_val = object.flags_1;
  }
  if (!wide)
    for (; slot < slots.size(); ++slot) *slots[slot] = ElfW(Dyn){DT_DEBUG, {0}};
  if (!object.c_library) *c_library = ElfW(Dyn){DT_DEBUG, {0}};
  if (object.soname)
    put(*object.soname, soname, DT_SONAME);
  else
    *soname = ElfW(Dyn){DT_DEBUG, {0}};
  if (object.list == List::None)
    *list = ElfW(Dyn){DT_DEBUG, {0}};
  else
    put(object.search, list, object.list == List::Rpath ? DT_RPATH : DT_RUNPATH);
  if (!why.empty()) return why;
  dynamic.PutBack();
  return RunnableUnwritten(file, bytes);
}

}  // namespace testing_support
