// Module files read as the system loader reads them, from the descriptor checked: whether the
// loader can take the file at all, and which libraries it needs and where it looks for them.
#pragma once
#include <link.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/regular_file.h"

namespace platform {

// S_OK when `file` holds an ELF shared object of this process's class, byte order and machine
// whose tables hold together (module_file.h), its program headers into *segments (when given).
// Otherwise CO_E_ERRORINDLL, with what is wrong in *why ("not an ELF file").
HRESULT CheckImage(const RegularFile& file, std::string* why,
                   std::vector<ElfW(Phdr)>* segments = nullptr);

// What the system loader does with a file where it looks for a library, by its ELF header alone:
enum class LoaderReading {
  Maps,        // it goes on to map the file: the file must pass CheckImage
  PassesOver,  // it goes on to the next file: one of another class, or for another machine
  Stops,       // it stops with an error: no ELF file, or a header of its own it does not take
};
LoaderReading HowTheLoaderReads(const RegularFile& file);

// What an image's dynamic section says of the libraries it needs.
struct LibraryNeeds {
  // Its DT_NEEDED names, in order.
  std::vector<std::string> needed;
  // The folders the loader looks in for them, as written, colons between them ("$ORIGIN/lib:/opt"):
  // its DT_RUNPATH where it has one, else its DT_RPATH; null where it has neither.
  std::shared_ptr<const std::string> search;
  bool runpath = false;  // `search` comes from DT_RUNPATH
  // How many DT_RPATH and DT_RUNPATH tags it holds: the loader reads one of each.
  int rpath_tags = 0, runpath_tags = 0;
  // It is a filter (DT_FILTER or DT_AUXILIARY): the loader loads what these name in its place.
  bool filter = false;
  // The name it gives itself (DT_SONAME), where it gives one (has_soname).
  std::string soname;
  bool has_soname = false;
};

// Reads the dynamic section of `file`, an image that CheckImage passed with these `segments`, as
// the loader reads it. S_OK (and nothing needed) for an image without a dynamic segment;
// CO_E_ERRORINDLL with words in *why for one whose dynamic section does not hold together.
HRESULT ReadLibraryNeeds(const RegularFile& file, const std::vector<ElfW(Phdr)>& segments,
                         LibraryNeeds* needs, std::string* why);

}  // namespace platform
