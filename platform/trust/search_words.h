// The words of the lines that refuse a module for what the search of its libraries found
// (platform/trust/tree_search.h), and how to go on.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/trust/held_descriptors.h"
#include "platform/trust/words.h"

namespace platform {

// How many names a module's tree may need, in all, that the process does not hold already: far
// more than real modules need (some 80 for a large one), few enough that the look ends soon.
inline constexpr std::size_t kMostLibraries = 1024;

// How much work the search may do, in steps: each folder taken for a file of the tree, and each
// name looked for in each such folder. A chain of 200 libraries, each with a DT_RPATH of 20
// folders that the ones below inherit, takes some 1,600,000 (each needs the C library too).
inline constexpr std::size_t kMostSteps = std::size_t{1} << 21;

// Why a refusal matters, after what is refused.
inline constexpr char kRuns[] = ", and its code would run as you";

// Where a folder that the loader looks in for a name comes from.
enum class Source {
  Own,        // the needing object's own list
  Inherited,  // the DT_RPATH of an object up the chain of those that needed it
  Loader,     // the loader's own list (the main program's DT_RPATH, LD_LIBRARY_PATH, defaults)
  Cache,      // a file that the loader's cache names, and its folder
  Path,       // a needed name with "/", which the loader opens as it is, and its folder
};

struct ListFolder {
  std::string path;
  Source source = Source::Own;
  // Inherited: whose list it is, in words ("the module", "its library libmid.so").
  std::string whose = {};
  // Loader: the entry, where it is not followed, and why ("" where it is).
  std::string unfollowed = {};
};

// A library as a line names it: "its library libdep.so at /opt/dd/libdep.so" ("its library
// /opt/dd/libdep.so" for a needed path).
std::string LibraryAt(const std::string& name, const std::string& path);

// Where a library was looked for, after "its library libdep.so (at ...)": "" for Own and Path.
std::string Along(const ListFolder& folder);

// Where a file that is no library was found, after its path: along `folder`, for `whose` ("the
// module", "the library libmid.so"), whose own list is a DT_RUNPATH (`runpath`) or a DT_RPATH.
std::string FoundAlong(const ListFolder& folder, bool runpath, const std::string& whose);

// How a refusal of a part of the way to a folder of `source` goes on.
RefusalSubject FolderSubject(Source source);

// A needed path where nothing is, in a sticky folder that every user may add files to.
std::string NothingAtPathWords(const Refusal& refusal);

// A needed name with "/" that holds "$", or is relative; "" for one that can be followed.
std::string NeededPathWords(const std::string& name);

// An object's own lists that cannot be followed: several of a kind, a filter, an entry.
std::string ListTagsWords(int tags, bool runpath, bool module);
std::string FilterWords(bool module);
std::string OwnEntryWords(bool runpath, const std::string& entry, const std::string& why,
                          bool module);

// `name` looked for in a folder of the loader's own list that cannot be followed.
std::string LoaderEntryWords(const std::string& name, const ListFolder& folder);

// `name` looked for along the loader's own list, which it does not say (`words`).
std::string LoaderUnansweredWords(const std::string& name, const std::string& words);

// `name` where the loader's cache cannot be followed (`words`), or names a relative path.
std::string CacheWords(const std::string& name, const std::string& words);
std::string CachePathWords(const std::string& name, const ListFolder& folder,
                           const std::string& path);

// `name` at `path`, in an older hardware capability subfolder of `folder`.
std::string LegacyWords(const std::string& name, const std::string& path,
                        const std::string& folder);

// `name`, looked for along an inherited DT_RPATH entry that cannot be followed (`folder`).
std::string InheritedEntryWords(const std::string& name, const ListFolder& folder);

// The files that are no libraries found for a name, passed over or stopped at: "PATH (what it is)".
struct NotLibraries {
  std::vector<std::string> passed_over, stops;
};

// `name`, needed by a file that the loader is sure to take, found nowhere the loader looks for it,
// or only in files that are no libraries (`found`); `unasked`, where the loader was not asked
// whether the process holds a library by that name, why (UnaskedPastBoundWords, ...).
std::string NotFoundWords(const std::string& name, const NotLibraries& found,
                          const std::string& unasked = {});

// Why the loader was not asked whether the process holds a library by a name: its questions for
// the load passed their bound; it would open files for it that the check did not pass.
std::string UnaskedPastBoundWords();
std::string UnaskedUncheckedWords();

// What an object that can bind a module is to the process: a library of the module's namespace,
// the program itself, or an object of an auditor's namespace.
enum class HeldKind { Library, Program, Auditor };

// The object that the process holds, listed as `name` and mapped from `file`, whose file may not
// be used (`refusal`, the rule for the file), or of which whose it is cannot be told (`unknown`,
// why), found before the module's load or after it (`loaded`). With neither a file nor a refusal:
// no object could be judged (`unknown`).
std::string HeldFileWords(HeldKind kind, const std::string& name, const std::string& file,
                          const Refusal* refusal, const std::string& unknown, bool loaded);

// After the loader's words refusing a module: the file it stopped at (`what`, `along`, `source`).
std::string StoppedAtWords(const std::string& what, const std::string& along, Source source);

// More names than kMostLibraries (`nth` the first past it); more steps than kMostSteps (the one
// past it: `name` in `folder`).
// `unasked`: the loader was not asked about some of the names.
std::string TooManyNamesWords(const std::string& nth, bool unasked);
std::string TooManyStepsWords(const std::string& name, const std::string& folder);

// The process may not have as many files open at once as the check holds (`held`), besides the
// `open` it had before: the limit to raise to (HeldDescriptors::Needed).
std::string DescriptorWords(const HeldDescriptors& held, std::size_t open);

// The module at `path` could not be opened: the process had `open` files open, as many as it may.
std::string ModuleDescriptorWords(const std::string& path, std::size_t open);

// A file that an object was mapped from could not be opened where it lies to judge it: the process
// had `open` files open, as many as it may.
std::string JudgmentDescriptorWords(std::size_t open);

}  // namespace platform
