#include "platform/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/path_walk.h"
#include "platform/regular_file.h"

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
  switch (machine) {
    case EM_X86_64:
      return "x86-64";
    case EM_386:
      return "x86";
    case EM_AARCH64:
      return "AArch64";
    case EM_ARM:
      return "ARM";
    case EM_RISCV:
      return "RISC-V";
    case EM_PPC64:
      return "64-bit PowerPC";
    case EM_PPC:
      return "PowerPC";
    case EM_S390:
      return "S/390";
    case EM_MIPS:
      return "MIPS";
    default:
      return "machine " + std::to_string(machine);
  }
}

// The machine this library was built for, from its own ELF header where the loader mapped it;
// EM_NONE when that cannot be found (the loader then checks the machine alone).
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
  switch (type) {
    case ET_EXEC:
      return "an executable program, not a shared library";
    case ET_REL:
      return "an object file, not a shared library";
    case ET_CORE:
      return "a core dump, not a shared library";
    default:
      return "an ELF file of type " + std::to_string(type) + ", not a shared library";
  }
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

// The segment table on its own terms: each segment ends within 64 bits, in the file and in
// memory, and holds no more bytes in the file than in memory; the loadable segments come in
// ascending order of address, none overlapping the next; the note and dynamic segments lie
// within a loadable segment whose bytes in the file are theirs; and every loadable segment
// ends within the file, `size` bytes long.
HRESULT CheckSegments(const std::vector<Phdr>& segments, std::uint64_t size, std::string* why) {
  std::uint64_t end = 0;
  for (const Phdr& segment : segments) {
    if (!End(segment.p_offset, segment.p_filesz, &end))
      return Refuse(why, PastAnyFile("a segment"));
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
    const auto holder = std::find_if(segments.begin(), segments.end(), [&](const Phdr& load) {
      return load.p_type == PT_LOAD && noteOrDynamic.p_vaddr >= load.p_vaddr &&
             noteOrDynamic.p_vaddr + noteOrDynamic.p_memsz <= load.p_vaddr + load.p_memsz;
    });
    if (holder == segments.end())
      return Refuse(why, "damaged: " + what + " lies outside its loadable segments");
    // The bytes a loadable segment puts at that segment's address are those at the same
    // distance from its start in the file.
    const std::uint64_t into = noteOrDynamic.p_vaddr - holder->p_vaddr;
    if (noteOrDynamic.p_offset != holder->p_offset + into ||
        into + noteOrDynamic.p_filesz > holder->p_filesz)
      return Refuse(why, "damaged: " + what + " lies elsewhere in the file than in memory");
  }
  // The furthest end of a loadable segment says how long the file should be.
  std::uint64_t furthest = 0;
  for (const Phdr& segment : segments)
    if (segment.p_type == PT_LOAD)
      furthest = std::max(furthest, std::uint64_t{segment.p_offset} + segment.p_filesz);
  if (furthest > size) return Refuse(why, EndsPast("a segment", furthest, size));
  return S_OK;
}

// The section header table, where the file has one, ends within the file: the loader does not
// read it, but a copy cut short past the loadable segments loses it, so it tells whether the
// file is whole.
HRESULT CheckSectionTable(const RegularFile& file, const Ehdr& header, std::uint64_t size,
                          std::string* why) {
  if (header.e_shoff == 0) return S_OK;
  if (header.e_shentsize != sizeof(Shdr))
    return Refuse(why, "damaged: its section headers are " + std::to_string(header.e_shentsize) +
                           " bytes each, not " + std::to_string(sizeof(Shdr)));
  const std::string what = "the section header table";
  std::uint64_t end = 0;
  if (!End(header.e_shoff, sizeof(Shdr), &end)) return Refuse(why, PastAnyFile(what));
  // A file of more sections than e_shnum can count says 0 there and the number in the size
  // field of its first section header.
  std::uint64_t count = header.e_shnum;
  if (count == 0) {
    if (end > size) return Refuse(why, EndsPast(what, end, size));
    Shdr first{};
    if (!ReadAt(file, &first, sizeof first, header.e_shoff, why)) return CO_E_ERRORINDLL;
    count = std::max<std::uint64_t>(first.sh_size, 1);
  }
  if (count > kLargest / sizeof(Shdr) || !End(header.e_shoff, count * sizeof(Shdr), &end))
    return Refuse(why, PastAnyFile(what));
  if (end > size) return Refuse(why, EndsPast(what, end, size));
  return S_OK;
}

// The contents of `file`: an ELF shared object of this process's layout whose program header
// table and segments pass CheckSegments, and whose section header table ends within the file.
HRESULT CheckImage(const RegularFile& file, std::string* why) {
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
  const std::string table = "the program header table";
  const std::uint64_t table_length = std::uint64_t{header.e_phnum} * sizeof(Phdr);
  std::uint64_t table_end = 0;
  if (!End(header.e_phoff, table_length, &table_end)) return Refuse(why, PastAnyFile(table));
  if (table_end > size) return Refuse(why, EndsPast(table, table_end, size));
  std::vector<Phdr> segments(header.e_phnum);
  if (!ReadAt(file, segments.data(), static_cast<std::size_t>(table_length), header.e_phoff, why))
    return CO_E_ERRORINDLL;
  if (HRESULT hr = CheckSegments(segments, size, why); FAILED(hr)) return hr;
  return CheckSectionTable(file, header, size, why);
}

// S_OK when `path` names a file that the loader can take as a module of this process, as
// module_file.h lists; otherwise the code and the words that OpenModule hands on.
HRESULT CheckModuleFile(const std::string& path, std::string* why) {
  why->clear();
  if (path.empty()) return *why = "no module path given", CO_E_DLLNOTFOUND;
  RegularFile file;
  if (!file.Open(path, why)) return CO_E_DLLNOTFOUND;
  return CheckImage(file, why);
}

// The loader's words without the module's name, which it puts in front of most of them
// ("./top.so: undefined symbol: ...").
std::string LoaderWords(const char* words, const std::string& target) {
  if (!words) return "the loader refused it";
  std::string text = words;
  const std::string name = target + ": ";
  return text.starts_with(name) && text.size() > name.size() ? text.substr(name.size()) : text;
}

std::atomic<ModuleLoadObserver> observer{nullptr};

void Tell(ModuleLoad step, const std::string& path) {
  if (const ModuleLoadObserver tell = observer.load(std::memory_order_acquire)) tell(step, path);
}

// Hands `target` to the system loader, telling the observer of each step by `path`; the
// loader's words without the name in *why when it refuses the file.
HRESULT Load(const std::string& target, const std::string& path, void** handle, std::string* why) {
  dlerror();
  Tell(ModuleLoad::Loading, path);
  *handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  Tell(*handle ? ModuleLoad::Loaded : ModuleLoad::Refused, path);
  if (*handle) return S_OK;
  *why = LoaderWords(dlerror(), target);
  return CO_E_DLLNOTFOUND;
}

// A module loaded from the descriptor of its checked file: which file, the descriptor that
// stays open for it, the name the loader knows it by, and the path it was registered by.
struct LoadedFromDescriptor {
  dev_t device;
  ino_t inode;
  int fd;
  std::string loader_name;
  std::string path;
};

// Every module that OpenRegisteredModule loaded, for the life of the process.
struct LoadedTable {
  std::mutex mutex;
  std::vector<LoadedFromDescriptor> modules;
};
LoadedTable& Loaded() {
  static LoadedTable* table = new LoadedTable;  // never destroyed: modules outlive static data
  return *table;
}

// How a refusal of a module, or of a part of the way to it, goes on: its code runs as whoever
// creates its classes.
const RefusalSubject kModuleSubject{", and its code would run as you",
                                    "use a module that you or root own",
                                    "move the module to a folder of your own or root's",
                                    "other code", "register the module by the path it leads to"};

// Why a relative module path is not loaded, and how to go on.
constexpr char kRelative[] =
    "a relative path, which would be looked for in whatever folder the process runs in, and its "
    "code would run as you; register it again by its full path";

}  // namespace

void ObserveModuleLoads(ModuleLoadObserver tell) {
  observer.store(tell, std::memory_order_release);
}

HRESULT OpenModule(const std::string& path, void** handle, std::string* why) {
  std::string unused;
  if (!why) why = &unused;
  if (!handle) return E_POINTER;
  *handle = nullptr;
  if (HRESULT hr = CheckModuleFile(path, why); FAILED(hr)) return hr;
  // The loader looks for a name without a slash on its library path; here it means the file
  // in the current folder, as everywhere else.
  const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  return Load(target, path, handle, why);
}

namespace {

// Walks to the module at `path` as a reader of the store does, opening the file: E_ACCESSDENIED,
// with what is refused and how to go on in *why, for a relative path or a way that may not be
// used; else S_OK, and how the walk ended in *walk.
HRESULT WalkToModule(const std::string& path, WalkedPath* walked, Walk* walk, std::string* why) {
  if (!path.starts_with('/')) return *why = kRelative, E_ACCESSDENIED;
  *walk = walked->Go(path, {.open_file = true, .same_in_every_process = true});
  if (*walk != Walk::Refused) return S_OK;
  *why = RefusalWords(walked->Refused(), kModuleSubject);
  return E_ACCESSDENIED;
}

}  // namespace

HRESULT CheckRegisteredModulePath(const std::string& path, std::string* why) {
  WalkedPath walked;
  Walk walk = Walk::Missing;
  return WalkToModule(path, &walked, &walk, why);
}

HRESULT OpenRegisteredModule(const std::string& path, void** handle, std::string* why) {
  std::string unused;
  if (!why) why = &unused;
  if (!handle) return E_POINTER;
  *handle = nullptr;
  if (path.empty()) return *why = "no module path given", CO_E_DLLNOTFOUND;
  WalkedPath walked;
  Walk walk = Walk::Missing;
  if (HRESULT hr = WalkToModule(path, &walked, &walk, why); FAILED(hr)) return hr;
  if (walk != Walk::Found)
    return *why = "cannot be read: " + std::string(std::strerror(walked.Error())), CO_E_DLLNOTFOUND;
  if (walked.File() < 0) return *why = FileKind(walked.Status().st_mode), CO_E_DLLNOTFOUND;
  const struct stat status = walked.Status();
  RegularFile file;
  if (!file.Adopt(walked.TakeFile().Release(), why)) return CO_E_DLLNOTFOUND;
  if (HRESULT hr = CheckImage(file, why); FAILED(hr)) return hr;
  // The loader runs the module's own code (its constructors) while it loads, which may ask
  // where the module lies: the table is not held locked then, and already names the module.
  LoadedTable& table = Loaded();
  std::string name;
  {
    std::lock_guard lock(table.mutex);
    for (const LoadedFromDescriptor& loaded : table.modules)
      if (loaded.device == status.st_dev && loaded.inode == status.st_ino)
        name = loaded.loader_name;
  }
  if (!name.empty()) return Load(name, path, handle, why);
  // The descriptor passes to the table, which keeps it open for the module's name.
  const int fd = fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return *why = "cannot be read: " + std::string(std::strerror(errno)), CO_E_DLLNOTFOUND;
  name = "/proc/self/fd/" + std::to_string(fd);
  {
    std::lock_guard lock(table.mutex);
    table.modules.push_back({status.st_dev, status.st_ino, fd, name, path});
  }
  const HRESULT hr = Load(name, path, handle, why);
  if (SUCCEEDED(hr)) return hr;
  {
    std::lock_guard lock(table.mutex);
    std::erase_if(table.modules, [&name](const LoadedFromDescriptor& loaded) {
      return loaded.loader_name == name;
    });
  }
  close(fd);
  return hr;
}

std::string RegisteredModulePath(const std::string& loader_name) {
  LoadedTable& table = Loaded();
  std::lock_guard lock(table.mutex);
  for (const LoadedFromDescriptor& loaded : table.modules)
    if (loaded.loader_name == loader_name) return loaded.path;
  return {};
}

}  // namespace platform
