// Module files read as the system loader reads them, from a descriptor that stays the file
// checked: whether the loader can take the file at all (its headers and segment table, not its
// code), and which libraries it needs and where the loader looks for them first.
#pragma once
#include <link.h>

#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/regular_file.h"

namespace platform {

// S_OK when `file` holds an ELF shared object of this process's layout (its class, byte order
// and machine) whose tables hold together, as platform/trust/module_file.h lists: its program
// header table and segments lie where they say, and its section header table ends within the file.
// Otherwise CO_E_ERRORINDLL, with what is wrong in *why, in words for a user ("not an ELF file",
// "cut short: a segment ends at byte 905536 of 1024"). *segments (when given) receives its
// program headers.
HRESULT CheckImage(const RegularFile& file, std::string* why,
                   std::vector<ElfW(Phdr)>* segments = nullptr);

// What the system loader does with a file that it opens where it looks for a library by its
// name, by the file's ELF header alone, as it reads it before it maps anything:
enum class LoaderReading {
  Maps,        // it goes on to map the file: the file must pass CheckImage
  PassesOver,  // it passes over the file and goes on to the next one: a file of another class
               // (a 32-bit one in a 64-bit process), or of its class for another machine (its
               // machine field, read in this process's byte order, names another), whatever the
               // rest of its identification says (its byte order, OS ABI, ABI version, padding),
               // but for one whose identification it takes and whose ELF version it does not
  Stops,       // it stops there, with an error, before it maps anything: a file shorter than an
               // ELF header (a text such as a linker script), one that is no ELF file, and one of
               // its class and machine whose identification, ELF version, type or program header
               // size it does not take
};
LoaderReading HowTheLoaderReads(const RegularFile& file);

// What an image's dynamic section says of the libraries it needs.
struct LibraryNeeds {
  // Its DT_NEEDED names, in order.
  std::vector<std::string> needed;
  // The folders the loader looks in for them, as the image writes them ("$ORIGIN/lib"), in
  // order: its DT_RUNPATH entries where it has one (the loader then ignores its DT_RPATH),
  // else its DT_RPATH entries. An empty entry stands for the current folder.
  std::vector<std::string> search;
  bool runpath = false;  // `search` comes from DT_RUNPATH
  // How many DT_RPATH and DT_RUNPATH entries its dynamic section holds: the loader reads one of
  // each, so more than one is a list it does not read whole.
  int rpath_tags = 0, runpath_tags = 0;
  // It is a filter (DT_FILTER or DT_AUXILIARY): the loader loads the libraries that these name
  // in its place.
  bool filter = false;
  // The name it gives itself (DT_SONAME), by which the loader takes it for a needed name once it
  // holds it; empty when it gives none (has_soname false).
  std::string soname;
  bool has_soname = false;
};

// Reads the dynamic section of `file`, an image that CheckImage passed with these `segments`:
// its string table is found through the loadable segment that maps its address, each needed name
// and the name it gives itself are read within 4096 bytes, and its search list to the table's
// end (which lies within the file), as the loader reads it. S_OK (and nothing needed) for an
// image without a dynamic segment; CO_E_ERRORINDLL with words in *why for one whose dynamic
// section does not hold together.
HRESULT ReadLibraryNeeds(const RegularFile& file, const std::vector<ElfW(Phdr)>& segments,
                         LibraryNeeds* needs, std::string* why);

}  // namespace platform
