/*
 * Puts into words why a module is refused for its libraries, and what the user can do about it.
 * The functions are given findings and return text; the choice to refuse lies with their callers.
 * The texts are parts of a longer line: they start in lower case or with punctuation, end without
 * a full stop, and are joined from shared pieces (ListName, Unfollowed, Along, kRuns), so a change
 * to one piece has to read well in each sentence that uses it. The descriptor functions also read
 * the process's limits at the time of the call.
 */
#include "platform/trust/search_words.h"

#include <cstring>

#include "platform/regular_file.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/loader_cache.h"

namespace platform {
namespace {

// Starts with a space because it follows the object to link: "link the module" or "link its
// library libmid.so".
constexpr char kOwnList[] = " with a search list of $ORIGIN and absolute folders only";

// How to go on, for a folder of the loader's own list, or of a needed path.
constexpr char kLoaderFolder[] =
    "start the host with no such folder on LD_LIBRARY_PATH, from a program whose RPATH "
    "(DT_RPATH) names none";
// Shared by FolderSubject and NothingAtPathWords, so it carries no leading "; ": the latter adds
// its own.
constexpr char kPathFolder[] =
    "put that library at that path in a folder of your own or root's, or link what needs it with "
    "its libraries by their names";

std::string ListName(bool runpath) {
  return runpath ? "RUNPATH (DT_RUNPATH)" : "RPATH (DT_RPATH)";
}

// A search list's entry that cannot be followed, and why.
std::string Unfollowed(const std::string& entry, const std::string& why) {
  // Starts with a verb, so what comes before has to end in the list that names the entry: "its
  // RUNPATH (DT_RUNPATH)" gives "its RUNPATH (DT_RUNPATH) names "lib", a relative path, ...".
  // `why` has to read on after a comma, as the reasons of ReadSearchEntry do.
  return " names \"" + entry + "\", " + why +
         "; so the loader could take a library from there that no check saw" + kRuns;
}

std::string Noun(bool module) {
  return module ? "the module" : "the library";
}

// How to go on where the process may have too few files open.
std::string RaiseWords(std::size_t needed, const DescriptorLimits& limits) {
  const std::string figure = std::to_string(needed);
  // A hard limit of 0 adds no word about root, whatever is needed. Otherwise the test is strict:
  // with a hard limit of 4096, a need of 4096 can be met without root, and 4097 cannot.
  const bool above_hard = limits.hard != 0 && needed > limits.hard;
  return "raise that limit to at least " + figure + " before the host starts (ulimit -n " + figure +
         " in the shell that starts it" +
         (above_hard ? ", as root: it is above the most that the limit may be raised to without "
                       "root, which ulimit -Hn shows"
                     : "") +
         ")";
}

std::string MostWords(const DescriptorLimits& limits) {
  // A soft limit of 0 is not printed as a number; the text then reads "the process may have no
  // more open at once".
  return "the process may have " +
         (limits.soft == 0 ? std::string("no more") : std::to_string(limits.soft)) +
         " open at once (its limit, which ulimit -n shows)";
}

// "the process may have 32 open at once (...), and had 7 open before the check".
std::string MayHaveWords(const DescriptorLimits& limits, std::size_t open) {
  return MostWords(limits) + ", and had " + std::to_string(open) + " open before the check";
}

}  // namespace

std::string LibraryAt(const std::string& name, const std::string& path) {
  return "its library " + name + (name == path ? "" : " at " + path);
}

std::string Along(const ListFolder& folder) {
  switch (folder.source) {
    // For these two the owner of the list is not in the ListFolder (`whose` is filled for
    // Inherited), so nothing is said here; FoundAlong, which is given the owner, words them
    // itself.
    case Source::Own:
    case Source::Path:
      return "";
    case Source::Inherited:
      return ", looked for along the RPATH (DT_RPATH) that it inherits from " + folder.whose;
    case Source::Loader:
      return ", looked for in " + folder.path +
             ", a folder that the loader searches for every library (LD_LIBRARY_PATH, the main "
             "program's RPATH and its default folders)";
    case Source::Cache:
      return ", which the loader's cache (" + std::string(LoaderCache::kPath) + ") names";
  }
  // Reached only by a value outside the enumeration, as each source returns above. The switch has
  // no default, so a compiler can warn when a new source is not handled.
  return "";
}

std::string FoundAlong(const ListFolder& folder, bool runpath, const std::string& whose) {
  // `runpath` and `whose` matter only for the needing object's own list and path; the other
  // sources describe themselves through Along.
  if (folder.source == Source::Own)
    return ", found along the " + ListName(runpath) + " of " + whose;
  if (folder.source == Source::Path) return ", which " + whose + " needs by that path";
  return Along(folder);
}

RefusalSubject FolderSubject(Source source) {
  // A copy, so the shared kLibrarySubject stays as it is. Own, Inherited and Cache keep its
  // general advice; only Loader and Path need other words, since there is no list of the module's
  // own to change.
  RefusalSubject subject = kLibrarySubject.refusal;
  if (source == Source::Loader) subject.own_folder = kLoaderFolder;
  if (source == Source::Path) subject.own_folder = kPathFolder;
  return subject;
}

std::string NothingAtPathWords(const Refusal& refusal) {
  // The refusal here is of the folder, not of a file, so its path and mode are those of the
  // folder.
  return "nothing is at that path now, and every user may add files to the folder " + refusal.path +
         " (mode " + ModeInWords(refusal.mode) +
         "), so anyone may put a library there, which the loader would take" + kRuns + "; " +
         kPathFolder;
}

std::string NeededPathWords(const std::string& name) {
  const bool dollar = name.find('$') != std::string::npos;
  // "libdep.so" and "/opt/dd/libdep.so" give "", which tells the caller that the name can be
  // followed. "sub/libdep.so" gets the words for a relative path. A "$" is refused wherever it
  // stands, even in a name without "/", and its words win where the path is relative too.
  if (!dollar && (name.starts_with('/') || name.find('/') == std::string::npos)) return "";
  return "it needs \"" + name + "\" (DT_NEEDED), " +
         (dollar ? "which holds \"$\": the loader reads $ORIGIN, $LIB and $PLATFORM in a path as "
                   "other folders"
                 : "a relative path, which the loader reads from whatever folder the process runs "
                   "in") +
         ", so it could load a library that no check saw" + kRuns +
         "; link it with its libraries by their names";
}

std::string ListTagsWords(int tags, bool runpath, bool module) {
  // The wording is plural, so it suits a count of two or more.
  return "it has " + std::to_string(tags) + " lists " + ListName(runpath) +
         ", of which the loader reads one, so where it finds its libraries cannot be followed "
         "exactly" +
         kRuns + "; link " + Noun(module) + " with one search list";
}

std::string FilterWords(bool module) {
  // One side of a "+" has to be a std::string, as two character arrays cannot be joined; the
  // conversion of kRuns provides it.
  return "it is a filter (DT_FILTER or DT_AUXILIARY), in whose place the loader loads other "
         "libraries that are not followed" +
         std::string(kRuns) + "; use " + Noun(module) + " built as no filter";
}

std::string OwnEntryWords(bool runpath, const std::string& entry, const std::string& why,
                          bool module) {
  return "its " + ListName(runpath) + Unfollowed(entry, why) + "; link " + Noun(module) + kOwnList;
}

std::string LoaderEntryWords(const std::string& name, const ListFolder& folder) {
  // folder.path is here the entry as it stands in the list, not a folder to walk. The example in
  // the advice works like this: with LD_LIBRARY_PATH unset, "$LD_LIBRARY_PATH:/opt/lib" becomes
  // ":/opt/lib", and the nothing before the ":" is an empty entry.
  return "its library " + name +
         " is looked for in the folders that the loader searches for every library "
         "(LD_LIBRARY_PATH, the main program's RPATH and its default folders), and that list" +
         Unfollowed(folder.path, folder.unfollowed) +
         "; start the host with an LD_LIBRARY_PATH of absolute folders only (an empty entry, "
         "which a \":\" at its start or end or two together make, as \"$LD_LIBRARY_PATH:/opt/lib\" "
         "does where it was unset, reads as \".\"), from a program whose RPATH (DT_RPATH) names "
         "absolute folders only";
}

std::string LoaderUnansweredWords(const std::string& name, const std::string& words) {
  // `words` comes from the caller and ends the reason, so it should have no closing punctuation:
  // kRuns follows with a comma.
  return "its library " + name +
         " is looked for in the folders that the loader searches for every library, which "
         "cannot be told: " +
         words + kRuns;
}

std::string CacheWords(const std::string& name, const std::string& words) {
  return "its library " + name + ": " + words + kRuns +
         "; give the module its libraries in a folder of its own search list";
}

std::string CachePathWords(const std::string& name, const ListFolder& folder,
                           const std::string& path) {
  // Reads rightly only for a folder whose source is Cache: Along then ends in "names", and the
  // text goes on with "as" and the path.
  return "its library " + name + Along(folder) + " as \"" + path +
         "\", a relative path, which the loader reads from whatever folder the process runs in" +
         kRuns;
}

std::string LegacyWords(const std::string& name, const std::string& path,
                        const std::string& folder) {
  // The advice works because the folder itself is among the paths that LibraryCandidates gives,
  // while these subfolders are not.
  return "its library " + name + " at " + path + " lies in a hardware capability subfolder of " +
         folder + ", which the loader may search before " + folder +
         " itself and which is not followed" + kRuns + "; move the library to " + folder;
}

std::string InheritedEntryWords(const std::string& name, const ListFolder& folder) {
  // The source has to be Inherited: Along then names the object whose list it is, and the same
  // `whose` says what to link anew. The module that is refused may not be the one to change.
  return "its library " + name + Along(folder) + ", which" +
         Unfollowed(folder.path, folder.unfollowed) + "; link " + folder.whose + kOwnList;
}

std::string NotFoundWords(const std::string& name, const NotLibraries& found,
                          const std::string& unasked) {
  // That the loader would refuse too holds only if the process has no library by that name. Where
  // the loader was not asked, `unasked` takes the place of that claim.
  const std::string then = unasked.empty() ? "so the loader would refuse the module too" : unasked;
  // A needed path is opened as it is, with no search, so `found` is not looked at and no search
  // list is mentioned.
  if (name.starts_with('/'))
    return "it needs " + name + ", which is not there, " + then + "; put the library there";
  // Files passed over are listed before those that stop the loader, so the list does not show the
  // order in which the loader meets them.
  std::vector<std::string> files = found.passed_over;
  files.insert(files.end(), found.stops.begin(), found.stops.end());
  if (files.empty())
    return "it needs " + name +
           ", which lies nowhere the loader looks for it (the search lists, the folders that the "
           "loader searches for every library and its cache), " +
           then + "; put " + name + " where its search list names";
  std::string listed;
  for (const std::string& file : files) listed += (listed.empty() ? "" : ", ") + file;
  const bool one = files.size() == 1;
  // With files of both kinds there are at least two, so the mixed case needs no singular.
  const std::string what =
      found.stops.empty()         ? (one ? "one that it passes over" : "ones that it passes over")
      : found.passed_over.empty() ? (one ? "one at which it stops" : "ones at which it stops")
                                  : "ones that it passes over or stops at";
  // With one file passed over, this reads: "it needs libdep.so, and the only file of that name
  // where the loader looks for it is one that it passes over: /opt/dd/libdep.so (a folder); so the
  // loader would refuse the module too".
  return "it needs " + name + ", and the only " + (one ? "file" : "files") +
         " of that name where the loader looks for it " + (one ? "is " : "are ") + what + ": " +
         listed + "; " + then + "; put a " + name + " of this machine where its search list names";
}

std::string UnaskedPastBoundWords() {
  // Starts with "and" because NotFoundWords puts it after a comma or semicolon, in the place of
  // its own conclusion; the same goes for UnaskedUncheckedWords.
  return "and whether the process holds a library by that name was not asked of the loader: its "
         "questions for this load would cost it more than about a second's work (each costs it a "
         "look through every library it holds), so if the host holds one, load the module where "
         "the host holds fewer libraries";
}

std::string UnaskedUncheckedWords() {
  return "and whether the process holds a library by that name was not asked of the loader: "
         "where it holds none, it would open the files of that name in the folders it searches "
         "for the platform's own library, and one of those may not be used";
}

std::string TooManyNamesWords(const std::string& nth, bool unasked) {
  // `nth` is the first name past the bound, hence the + 1: with kMostLibraries at 1024, the text
  // calls it the 1025th.
  return "it needs more than " + std::to_string(kMostLibraries) +
         " libraries that the process does not hold already" +
         (unasked ? " (of those the loader was asked about; it was not asked about all)" : "") +
         " (the " + std::to_string(kMostLibraries + 1) + "th: " + nth +
         "), more than a module may; link it with fewer libraries";
}

std::string HeldFileWords(HeldKind kind, const std::string& name, const std::string& file,
                          const Refusal* refusal, const std::string& unknown, bool loaded) {
  const bool auditor = kind == HeldKind::Auditor;
  // `loaded` is tested first: once the module is loaded the outcome is the same for each kind of
  // object, while before the load the reason depends on how that kind can bind the module.
  const std::string bound =
      loaded    ? ", and the loader may have bound the module to its code, so its classes are not "
                  "used (the module stays loaded)"
      : auditor ? ", and the loader lets its auditors bind the module to code of their own"
      : kind == HeldKind::Program ? ", and the loader binds the module to its code before any other"
                                  : ", and the loader may bind the module to its code: it takes a "
                                    "library it holds for every name that library goes by, and "
                                    "the host may give it another name at any time";
  // Without a file there is no object to name, so `kind`, `name` and `refusal` play no part, and
  // the text rests on `unknown` alone.
  if (file.empty())
    return "cannot tell which files the libraries of the process were mapped from: " + unknown +
           (loaded ? "; its classes are not used" : "") + "; restart the host and try again";
  // The file is added only where it tells more than the name: an object listed by its own path
  // would otherwise be named twice.
  const std::string mapped = file == name || name.empty() ? "" : " (mapped from " + file + ")";
  const std::string held =
      kind == HeldKind::Program ? "the process runs the program " + file + ", and "
      : auditor ? "the loader runs an auditor in the process (LD_AUDIT, or the program's DT_AUDIT "
                  "or DT_DEPAUDIT), whose namespace holds " +
                      name + mapped + ", and "
                : "the process holds " + name + mapped + ", and ";
  const std::string own =
      kind == HeldKind::Program ? "run the host from a program file that you or root own"
      : auditor ? "start the host without that auditor, or with one that you or root own"
                : "restart the host without that library, or with one that you or root own";
  // No refusal means that the file could not be judged, not that it passed. A restart may be
  // enough for a library, since it is then loaded anew; for the program or an auditor, the other
  // way out is to run a different one.
  if (!refusal)
    return held + "whose code it is cannot be told: " + unknown + bound + "; " +
           (kind == HeldKind::Library ? "restart the host, which loads that library anew, or "
                                        "without it"
                                      : "restart the host, or " + own);
  // `held` already names the file, so a copy of the refusal is marked as named, the mark that
  // TreeFiles::TryAt also reads to tell a refused file from a refused part of the way to it. The
  // caller's refusal stays unchanged.
  Refusal named = *refusal;
  named.named = true;
  return held + RefusalWords(named, {bound, own, own, "other code"});
}

std::string StoppedAtWords(const std::string& what, const std::string& along, Source source) {
  // Starts with "; " because it is appended to the loader's own message. For a folder of the
  // loader's list there is a second way out, leaving that folder off the list; for other sources
  // the file has to go.
  return "; the check found there " + what + along +
         ": the loader tries it before any library of that name, and stops there; take it out of "
         "the way" +
         (source == Source::Loader ? std::string(", or ") + kLoaderFolder : "");
}

std::string TooManyStepsWords(const std::string& name, const std::string& folder) {
  // The bound is printed in full: 1 << 21 is 2097152. `name` and `folder` are the step that would
  // have passed it, which need not be the costly part of the tree.
  return "its libraries would have the search take more than " + std::to_string(kMostSteps) +
         " steps (a folder taken for a library, to look in for a name it needs or to hand down "
         "to the libraries below it; the next: " +
         name + " in " + folder +
         "), more than a module's may; link it and its libraries with shorter search lists (each "
         "folder of a DT_RPATH is searched again for every library below its object)";
}

std::string DescriptorWords(const HeldDescriptors& held, std::size_t open) {
  // Read once, so that the limit stated and the advice on raising it rest on the same figures.
  const DescriptorLimits limits = ReadDescriptorLimits();
  const std::string raise = RaiseWords(held.Needed(open), limits);
  const std::string needs =
      "it needs more files open at once than the process may have: the check holds each ";
  // The count stopped early, so the figure in `raise` may not be enough for the whole tree. The
  // text therefore gives the files and folders counted so far and asks for another try, after
  // which the check can say the full need.
  if (held.Partial())
    return needs +
           "file of its libraries that the loader could take open, with its folder, and each "
           "folder it looks in, until the load is over; " +
           MayHaveWords(limits, open) + ", too few to open the next of them, after " +
           std::to_string(held.Files()) + " files and " + std::to_string(held.Folders()) +
           " folders, so it could not count them all; " + raise +
           " and try again, and the check then says how many the module needs, or link the "
           "module with fewer libraries";
  // Here the count is complete, so the text can give totals and does not ask for a second try to
  // learn them. Held() leaves out the `open` descriptors that the process had before, which are
  // named apart.
  return needs + "of the " + std::to_string(held.Files()) +
         " files of its libraries that the loader could take open, with its folder, and each of "
         "the " +
         std::to_string(held.Folders()) + " folders it looks in, until the load is over, " +
         std::to_string(held.Held()) + " descriptors besides the " + std::to_string(open) +
         " that the process had open before, and " + MostWords(limits) + "; " + raise +
         ", or link the module with fewer libraries";
}

std::string ModuleDescriptorWords(const std::string& path, std::size_t open) {
  // No check has begun, so there is no count to draw on. A HeldDescriptors made for this text,
  // told only of the walk to the module, gives the figure by the same Needed as in
  // DescriptorWords; its callback has nothing to let go. The libraries are not in that figure,
  // hence the closing words.
  HeldDescriptors walk([] {});
  walk.Walking(path);
  const DescriptorLimits limits = ReadDescriptorLimits();
  return "it cannot be opened: " + MayHaveWords(limits, open) +
         ", too few to open it and check it; " + RaiseWords(walk.Needed(open), limits) +
         " and try again, and the check of its libraries then says how many the module needs";
}

std::string JudgmentDescriptorWords(std::size_t open) {
  // The walk to it holds one for each folder on its way; 32 more cover a deep one and the loader.
  const DescriptorLimits limits = ReadDescriptorLimits();
  // The margin is added to what was open: with 256 open, the advice is a limit of at least 288.
  return "its file cannot be opened to judge it: " + MostWords(limits) + ", and it had " +
         std::to_string(open) + " open, too few to open it; " + RaiseWords(open + 32, limits) +
         " and try again, and the check of the module's libraries then says how many it needs";
}

}  // namespace platform
