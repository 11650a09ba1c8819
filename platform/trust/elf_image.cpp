#include "platform/trust/elf_image.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

namespace platform {
namespace {

// The ELF layout this process is built with (<link.h> names it): its class and byte order.
using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
constexpr unsigned char kClass = sizeof(ElfW(Addr)) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

std::string MachineName(unsigned machine) {
  static const std::map<unsigned, std::string> kNames = {
      {EM_X86_64, "x86-64"}, {EM_386, "x86"},      {EM_AARCH64, "AArch64"},
      {EM_ARM, "ARM"},       {EM_RISCV, "RISC-V"}, {EM_PPC64, "64-bit PowerPC"},
      {EM_PPC, "PowerPC"},   {EM_S390, "S/390"},   {EM_MIPS, "MIPS"}};
  const auto name = kNames.find(machine);
  return name != kNames.end() ? name->second : "machine " + std::to_string(machine);
}

// The machine this library was built for, from its own ELF header; EM_NONE where not found.
unsigned OwnMachine() {
  static const char anchor = 0;
  Dl_info info{};
  if (dladdr(&anchor, &info) == 0 || !info.dli_fbase) return EM_NONE;
  const auto* own = static_cast<const Ehdr*>(info.dli_fbase);
  return std::memcmp(own->e_ident, ELFMAG, SELFMAG) == 0 ? own->e_machine : EM_NONE;
}

std::string Bits(unsigned char elf_class) {
  return elf_class == ELFCLASS64 ? "64-bit" : "32-bit";
}

std::string Endianness(unsigned char byte_order) {
  return byte_order == ELFDATA2MSB ? "big-endian" : "little-endian";
}

std::string NotALibrary(unsigned type) {
  const std::string what = type == ET_EXEC   ? "an executable program"
                           : type == ET_REL  ? "an object file"
                           : type == ET_CORE ? "a core dump"
                                             : "an ELF file of type " + std::to_string(type);
  return what + ", not a shared library";
}

std::string EndsPast(const std::string& what, std::uint64_t end, std::uint64_t size) {
  return "cut short: " + what + " ends at byte " + std::to_string(end) + " of " +
         std::to_string(size);
}

// Reads `size` bytes at `offset`. A file that ends sooner has changed since it was measured.
bool ReadAt(const RegularFile& file, void* into, std::size_t size, std::uint64_t offset,
            std::string* why) {
  std::size_t got = 0;
  if (!file.ReadUpTo(into, size, offset, &got, why)) return false;
  if (got < size) return *why = "cannot be read: it changed while it was read", false;
  return true;
}

// Refuses a file that is no module of this process, saying why in *why.
HRESULT Refuse(std::string* why, std::string words) {
  *why = std::move(words);
  return CO_E_ERRORINDLL;
}

std::string PastAnyFile(const std::string& what) {
  return "damaged: " + what + " ends past the largest possible file";
}

// Where `offset` plus `length` ends, or false when that is past the largest possible file.
bool End(std::uint64_t offset, std::uint64_t length, std::uint64_t* end) {
  if (offset > kLargest - length) return false;
  *end = offset + length;
  return true;
}

// Refuses `what`, `length` bytes at `offset`, unless it ends within the file, `size` bytes long.
HRESULT WithinFile(const std::string& what, std::uint64_t offset, std::uint64_t length,
                   std::uint64_t size, std::string* why) {
  std::uint64_t end = 0;
  if (!End(offset, length, &end)) return Refuse(why, PastAnyFile(what));
  return end > size ? Refuse(why, EndsPast(what, end, size)) : S_OK;
}

// The segment table on its own terms, as module_file.h lists it, for a file `size` bytes long.
HRESULT CheckSegments(const std::vector<Phdr>& segments, std::uint64_t size, std::string* why) {
  // The furthest end of a loadable segment says how long the file should be.
  std::uint64_t end = 0, furthest = 0;
  for (const Phdr& segment : segments) {
    if (!End(segment.p_offset, segment.p_filesz, &end))
      return Refuse(why, PastAnyFile("a segment"));
    if (segment.p_type == PT_LOAD) furthest = std::max(furthest, end);
    if (!End(segment.p_vaddr, segment.p_memsz, &end))
      return Refuse(why, "damaged: a segment ends past the largest possible address");
    if (segment.p_filesz > segment.p_memsz)
      return Refuse(why, "damaged: a segment is larger in the file than in memory");
  }
  const Phdr* previous = nullptr;
  for (const Phdr& segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if (previous && segment.p_vaddr < previous->p_vaddr)
      return Refuse(why, "damaged: its loadable segments are not in ascending order");
    if (previous && segment.p_vaddr < previous->p_vaddr + previous->p_memsz)
      return Refuse(why, "damaged: two of its loadable segments overlap");
    previous = &segment;
  }
  for (const Phdr& noteOrDynamic : segments) {
    if (noteOrDynamic.p_type != PT_NOTE && noteOrDynamic.p_type != PT_DYNAMIC) continue;
    const std::string what =
        noteOrDynamic.p_type == PT_NOTE ? "a note segment" : "its dynamic segment";
    const auto holder = std::ranges::find_if(segments, [&](const Phdr& load) {
      return load.p_type == PT_LOAD && noteOrDynamic.p_vaddr >= load.p_vaddr &&
             noteOrDynamic.p_vaddr + noteOrDynamic.p_memsz <= load.p_vaddr + load.p_memsz;
    });
    if (holder == segments.end())
      return Refuse(why, "damaged: " + what + " lies outside its loadable segments");
    // The segment's bytes in the file are those the loadable segment maps at its address.
    const std::uint64_t into = noteOrDynamic.p_vaddr - holder->p_vaddr;
    if (noteOrDynamic.p_offset != holder->p_offset + into ||
        into + noteOrDynamic.p_filesz > holder->p_filesz)
      return Refuse(why, "damaged: " + what + " lies elsewhere in the file than in memory");
  }
  if (furthest > size) return Refuse(why, EndsPast("a segment", furthest, size));
  return S_OK;
}

// The section header table, where the file has one, ends within the file: it tells whether a copy
// was cut short past the loadable segments.
HRESULT CheckSectionTable(const RegularFile& file, const Ehdr& header, std::uint64_t size,
                          std::string* why) {
  if (header.e_shoff == 0) return S_OK;
  if (header.e_shentsize != sizeof(Shdr))
    return Refuse(why, "damaged: its section headers are " + std::to_string(header.e_shentsize) +
                           " bytes each, not " + std::to_string(sizeof(Shdr)));
  const std::string what = "the section header table";
  // A file of more sections than e_shnum counts has the number in its first section's size.
  std::uint64_t count = header.e_shnum;
  if (count == 0) {
    if (HRESULT hr = WithinFile(what, header.e_shoff, sizeof(Shdr), size, why); FAILED(hr))
      return hr;
    Shdr first{};
    if (!ReadAt(file, &first, sizeof first, header.e_shoff, why)) return CO_E_ERRORINDLL;
    count = std::max<std::uint64_t>(first.sh_size, 1);
  }
  if (count > kLargest / sizeof(Shdr)) return Refuse(why, PastAnyFile(what));
  return WithinFile(what, header.e_shoff, count * sizeof(Shdr), size, why);
}

}  // namespace

HRESULT CheckImage(const RegularFile& file, std::string* why, std::vector<Phdr>* segments_out) {
  // The bytes read decide: a file may hold fewer than its size says (those in /sys do).
  Ehdr header{};
  std::size_t have = 0;
  if (!file.ReadUpTo(&header, sizeof header, 0, &have, why)) return CO_E_ERRORINDLL;
  const std::uint64_t size =
      have < sizeof header ? have : std::max<std::uint64_t>(file.Size(), have);
  if (size == 0) return Refuse(why, "an empty file");
  const unsigned char* ident = header.e_ident;
  if (have < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return Refuse(why, "not an ELF file");
  if (have <= EI_DATA) return Refuse(why, EndsPast("the ELF header", sizeof header, size));
  if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64)
    return Refuse(why, "damaged: an ELF file of unknown class " + std::to_string(ident[EI_CLASS]));
  if (ident[EI_CLASS] != kClass)
    return Refuse(why, "a " + Bits(ident[EI_CLASS]) + " ELF file; this host loads " + Bits(kClass) +
                           " modules");
  if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
    return Refuse(why,
                  "damaged: an ELF file of unknown byte order " + std::to_string(ident[EI_DATA]));
  if (ident[EI_DATA] != kByteOrder)
    return Refuse(why, "a " + Endianness(ident[EI_DATA]) + " ELF file; this host loads " +
                           Endianness(kByteOrder) + " modules");
  if (have < sizeof header) return Refuse(why, EndsPast("the ELF header", sizeof header, size));
  if (header.e_type != ET_DYN) return Refuse(why, NotALibrary(header.e_type));
  static const unsigned machine = OwnMachine();
  if (machine != EM_NONE && header.e_machine != machine)
    return Refuse(why, "an ELF file for " + MachineName(header.e_machine) + "; this host loads " +
                           MachineName(machine) + " modules");
  if (header.e_phnum == 0) return Refuse(why, "damaged: it has no program headers");
  if (header.e_phentsize != sizeof(Phdr))
    return Refuse(why, "damaged: its program headers are " + std::to_string(header.e_phentsize) +
                           " bytes each, not " + std::to_string(sizeof(Phdr)));
  // At most 65535 headers of a few dozen bytes: the table's length cannot overflow, its end can.
  const std::uint64_t table_length = std::uint64_t{header.e_phnum} * sizeof(Phdr);
  if (HRESULT hr = WithinFile("the program header table", header.e_phoff, table_length, size, why);
      FAILED(hr))
    return hr;
  std::vector<Phdr> segments(header.e_phnum);
  if (!ReadAt(file, segments.data(), static_cast<std::size_t>(table_length), header.e_phoff, why))
    return CO_E_ERRORINDLL;
  if (HRESULT hr = CheckSegments(segments, size, why); FAILED(hr)) return hr;
  if (HRESULT hr = CheckSectionTable(file, header, size, why); FAILED(hr)) return hr;
  if (segments_out) *segments_out = std::move(segments);
  return S_OK;
}

LoaderReading HowTheLoaderReads(const RegularFile& file) {
  // The loader reads a whole header first. It passes over a file of the other class, and one of
  // its class for another machine unless the file's identification is all its own (its byte
  // order, the current ELF version, the System V OS ABI or GNU up to ABI version 3, no padding)
  // and its ELF version is not.
  Ehdr header{};
  std::size_t have = 0;
  std::string why;
  if (!file.ReadUpTo(&header, sizeof header, 0, &have, &why)) return LoaderReading::Maps;
  const unsigned char* ident = header.e_ident;
  if (have < sizeof header || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return LoaderReading::Stops;
  if (ident[EI_CLASS] != kClass) return LoaderReading::PassesOver;
  const bool padded =
      std::all_of(ident + EI_PAD, ident + EI_NIDENT, [](unsigned char byte) { return byte == 0; });
  const bool abi = (ident[EI_OSABI] == ELFOSABI_SYSV && ident[EI_ABIVERSION] == 0) ||
                   (ident[EI_OSABI] == ELFOSABI_GNU && ident[EI_ABIVERSION] < 4);
  const bool own_ident =
      ident[EI_DATA] == kByteOrder && ident[EI_VERSION] == EV_CURRENT && abi && padded;
  static const unsigned machine = OwnMachine();
  // Where this library's own machine cannot be told, every file of its class is one it maps.
  if (machine == EM_NONE) return LoaderReading::Maps;
  if (header.e_machine != machine)
    return own_ident && header.e_version != EV_CURRENT ? LoaderReading::Stops
                                                       : LoaderReading::PassesOver;
  if (!own_ident || header.e_version != EV_CURRENT || header.e_type != ET_DYN ||
      header.e_phentsize != sizeof(Phdr))
    return LoaderReading::Stops;
  return LoaderReading::Maps;
}

namespace {

// The most of a dynamic segment read: 4096 entries, where a library has a few dozen.
constexpr std::uint64_t kMostDynamicBytes = 4096 * sizeof(ElfW(Dyn));
// The most of one name read from the string table, as long as the longest path (a search list is
// read to the table's end).
constexpr std::uint64_t kMostNameBytes = 4096;
// The most of a string table read whole at once: far more than the largest libraries' names take
// (a few MiB), few enough to hold for a moment.
constexpr std::uint64_t kMostTableBytes = std::uint64_t{16} << 20;

// Where in the file the `length` bytes at `address` lie, by the loadable segment that maps them.
// False when none does.
bool FileOffsetOf(const std::vector<Phdr>& segments, std::uint64_t address, std::uint64_t length,
                  std::uint64_t* offset) {
  std::uint64_t end = 0;
  if (!End(address, length, &end)) return false;
  for (const Phdr& load : segments) {
    if (load.p_type != PT_LOAD || address < load.p_vaddr || end > load.p_vaddr + load.p_filesz)
      continue;
    *offset = load.p_offset + (address - load.p_vaddr);
    return true;
  }
  return false;
}

}  // namespace

HRESULT ReadLibraryNeeds(const RegularFile& file, const std::vector<Phdr>& segments,
                         LibraryNeeds* needs, std::string* why) {
  *needs = {};
  const auto dynamic =
      std::ranges::find_if(segments, [](const Phdr& s) { return s.p_type == PT_DYNAMIC; });
  if (dynamic == segments.end()) return S_OK;
  if (dynamic->p_filesz > kMostDynamicBytes)
    return Refuse(why, "damaged: its dynamic segment holds more than " +
                           std::to_string(kMostDynamicBytes / sizeof(ElfW(Dyn))) + " entries");
  std::vector<ElfW(Dyn)> entries(dynamic->p_filesz / sizeof(ElfW(Dyn)));
  if (!ReadAt(file, entries.data(), entries.size() * sizeof(ElfW(Dyn)), dynamic->p_offset, why))
    return CO_E_ERRORINDLL;
  std::vector<std::uint64_t> needed;
  std::uint64_t table = 0, table_size = 0, soname = 0, rpath = 0, runpath = 0;
  bool has_table = false;
  for (const ElfW(Dyn) & entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
    if (entry.d_tag == DT_RPATH) rpath = entry.d_un.d_val, ++needs->rpath_tags;
    if (entry.d_tag == DT_RUNPATH) runpath = entry.d_un.d_val, ++needs->runpath_tags;
    if (entry.d_tag == DT_SONAME) soname = entry.d_un.d_val, needs->has_soname = true;
    if (entry.d_tag == DT_FILTER || entry.d_tag == DT_AUXILIARY) needs->filter = true;
    if (entry.d_tag == DT_STRTAB) table = entry.d_un.d_ptr, has_table = true;
    if (entry.d_tag == DT_STRSZ) table_size = entry.d_un.d_val;
  }
  needs->runpath = needs->runpath_tags > 0;
  const bool search = needs->runpath || needs->rpath_tags > 0;
  if (needed.empty() && !search && !needs->has_soname) return S_OK;
  std::uint64_t at = 0;
  if (!has_table || !FileOffsetOf(segments, table, table_size, &at))
    return Refuse(why, "damaged: its string table lies outside its loadable segments");
  // The string table, read whole once where it is no larger than kMostTableBytes (each name
  // read on its own otherwise), and a name at `offset` in it, ended within `most` bytes and the
  // table.
  const bool read_whole = table_size <= kMostTableBytes;
  std::string whole;
  if (read_whole) {
    whole.resize(static_cast<std::size_t>(table_size));
    if (!ReadAt(file, whole.data(), whole.size(), at, why)) return CO_E_ERRORINDLL;
  }
  auto name = [&](std::uint64_t offset, std::uint64_t most, std::string* text) {
    if (offset >= table_size)
      return Refuse(why, "damaged: a name lies past the end of its string table");
    const auto length = static_cast<std::size_t>(std::min(most, table_size - offset));
    std::string bytes;
    if (!read_whole) {
      bytes.resize(length);
      if (!ReadAt(file, bytes.data(), bytes.size(), at + offset, why)) return CO_E_ERRORINDLL;
    }
    const std::string_view span =
        read_whole ? std::string_view(whole).substr(offset, length) : std::string_view(bytes);
    const std::size_t end = span.find('\0');
    if (end == std::string_view::npos)
      return Refuse(why, "damaged: a name in its string table is not ended within " +
                             std::to_string(span.size()) + " bytes");
    *text = span.substr(0, end);
    return S_OK;
  };
  needs->needed.resize(needed.size());
  for (std::size_t i = 0; i < needed.size(); ++i)
    if (HRESULT hr = name(needed[i], kMostNameBytes, &needs->needed[i]); FAILED(hr)) return hr;
  if (needs->has_soname) {
    if (HRESULT hr = name(soname, kMostNameBytes, &needs->soname); FAILED(hr)) return hr;
  }
  // The loader takes DT_RUNPATH where an image has one, else DT_RPATH; of several, the last.
  if (search) {
    std::string text;
    if (HRESULT hr = name(needs->runpath ? runpath : rpath, table_size, &text); FAILED(hr))
      return hr;
    needs->search = std::make_shared<const std::string>(std::move(text));
  }
  return S_OK;
}

}  // namespace platform
