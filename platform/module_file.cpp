#include "platform/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {
namespace {

// The ELF layout this process is built with: its class and byte order.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif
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

// What is at a path that is not a regular file.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string Unreadable(int error) {
  return std::string("cannot be read: ") + std::strerror(error);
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

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads `size` bytes at `offset`. A file that ends sooner has changed since it was measured.
bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset, std::string* why) {
  auto* bytes = static_cast<unsigned char*>(into);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *why = Unreadable(errno), false;
    if (n == 0) return *why = "cannot be read: it changed while it was read", false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file's contents, open at `fd`, `size` bytes long: an ELF shared object of this process's
// layout whose program header table and loadable segments lie within it.
HRESULT CheckImage(int fd, std::uint64_t size, std::string* why) {
  auto refuse = [why](std::string words) {
    *why = std::move(words);
    return CO_E_ERRORINDLL;
  };
  if (size == 0) return refuse("an empty file");
  Ehdr header{};
  const std::size_t have = size < sizeof header ? static_cast<std::size_t>(size) : sizeof header;
  if (!ReadAt(fd, &header, have, 0, why)) return CO_E_ERRORINDLL;
  const unsigned char* ident = header.e_ident;
  if (have < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return refuse("not an ELF file");
  if (have <= EI_DATA) return refuse(EndsPast("the ELF header", sizeof header, size));
  if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64)
    return refuse("damaged: an ELF file of unknown class " + std::to_string(ident[EI_CLASS]));
  if (ident[EI_CLASS] != kClass)
    return refuse("a " + Bits(ident[EI_CLASS]) + " ELF file; this host loads " + Bits(kClass) +
                  " modules");
  if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
    return refuse("damaged: an ELF file of unknown byte order " + std::to_string(ident[EI_DATA]));
  if (ident[EI_DATA] != kByteOrder)
    return refuse("a " + Endianness(ident[EI_DATA]) + " ELF file; this host loads " +
                  Endianness(kByteOrder) + " modules");
  if (have < sizeof header) return refuse(EndsPast("the ELF header", sizeof header, size));
  if (header.e_type != ET_DYN) return refuse(NotALibrary(header.e_type));
  static const unsigned machine = OwnMachine();
  if (machine != EM_NONE && header.e_machine != machine)
    return refuse("an ELF file for " + MachineName(header.e_machine) + "; this host loads " +
                  MachineName(machine) + " modules");
  if (header.e_phnum == 0) return refuse("damaged: it has no program headers");
  if (header.e_phentsize != sizeof(Phdr))
    return refuse("damaged: its program headers are " + std::to_string(header.e_phentsize) +
                  " bytes each, not " + std::to_string(sizeof(Phdr)));

  // At most 65535 headers of a few dozen bytes: the table's length cannot overflow, its end can.
  const std::uint64_t table_offset = header.e_phoff;
  const std::uint64_t table_length = std::uint64_t{header.e_phnum} * sizeof(Phdr);
  if (table_offset > kLargest - table_length)
    return refuse("damaged: the program header table ends past the largest possible file");
  if (table_offset + table_length > size)
    return refuse(EndsPast("the program header table", table_offset + table_length, size));
  std::vector<Phdr> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), static_cast<std::size_t>(table_length), table_offset, why))
    return CO_E_ERRORINDLL;

  // The furthest end of a loadable segment says how long the file should be.
  std::uint64_t furthest = 0;
  for (const Phdr& segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    const std::uint64_t offset = segment.p_offset, length = segment.p_filesz;
    if (offset > kLargest - length)
      return refuse("damaged: a segment ends past the largest possible file");
    if (offset + length > furthest) furthest = offset + length;
  }
  if (furthest > size) return refuse(EndsPast("a segment", furthest, size));
  return S_OK;
}

}  // namespace

HRESULT CheckModuleFile(const std::string& path, std::string* why) {
  std::string unused;
  if (!why) why = &unused;
  why->clear();
  auto refuse = [why](std::string words) {
    *why = std::move(words);
    return CO_E_DLLNOTFOUND;
  };
  if (path.empty()) return refuse("no module path given");
  // Only a regular file is opened at all: opening a device may do something, and opening a
  // FIFO waits for a writer. What is opened may still have been swapped since; without
  // waiting, and looked at again, it cannot block either.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return refuse(Unreadable(errno));
  if (!S_ISREG(status.st_mode)) return refuse(KindOf(status.st_mode));
  Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return refuse(Unreadable(errno));
  if (fstat(file.get(), &status) != 0) return refuse(Unreadable(errno));
  if (!S_ISREG(status.st_mode)) return refuse(KindOf(status.st_mode));
  return CheckImage(file.get(), static_cast<std::uint64_t>(status.st_size), why);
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
  dlerror();
  *handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (*handle) return S_OK;
  const char* words = dlerror();
  *why = words ? words : "the loader refused it";
  return CO_E_DLLNOTFOUND;
}

}  // namespace platform
