#include "platform/trust/own_libraries.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/trust/elf_image.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// Why a refusal matters, after what is refused.
constexpr char kRuns[] = ", and its code would run as you";

// A folder of a search list, and whether the object looks in it only because an object that
// needs it names it (an inherited DT_RPATH).
struct ListFolder {
  std::string path;
  bool inherited = false;
};

FolderId IdOf(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

// The name of a search list in a line.
std::string ListName(bool runpath) {
  return runpath ? "RUNPATH (DT_RUNPATH)" : "RPATH (DT_RPATH)";
}

// Finds the libraries of one module (FindOwnLibraries), depth first, each after those it needs.
class Finder {
 public:
  explicit Finder(OwnLibraries* own) : own_(own), secure_(SecureProcess()) {}

  // The libraries that `object` needs (as `needs` says), found along its own list and the
  // DT_RPATH folders of the objects that need it (`inherited`), `depth` deep; `it` names the
  // object in a line ("its library libdep.so at /opt/dd/libdep.so"; "" for the module).
  HRESULT Needs(const CheckedFile& object, const LibraryNeeds& needs, const std::string& it,
                const std::vector<std::string>& inherited, int depth, std::string* why) {
    pending_.push_back(IdOf(object.walked.Status()));
    // Words about the object: "it ..." for the module, "its library ...: it ..." for a library.
    auto refuse = [&](const std::string& words, HRESULT hr = E_ACCESSDENIED) {
      *why = (it.empty() ? "" : it + ": ") + words;
      return hr;
    };
    const std::string noun = it.empty() ? "the module" : "the library";
    for (const auto& [tags, runpath] :
         {std::pair{needs.rpath_tags, false}, std::pair{needs.runpath_tags, true}})
      if (tags > 1)
        return refuse("it has " + std::to_string(tags) + " lists " + ListName(runpath) +
                      ", of which the loader reads one, so where it finds its libraries cannot "
                      "be followed exactly" +
                      kRuns + "; link " + noun + " with one search list");
    if (needs.filter)
      return refuse(
          "it is a filter (DT_FILTER or DT_AUXILIARY), in whose place the loader loads "
          "other libraries that are not followed" +
          std::string(kRuns) + "; use " + noun + " built as no filter");
    std::vector<ListFolder> list;
    for (std::size_t i = 0; i < needs.search.size(); ++i) {
      const std::string& entry = needs.search[i];
      const SearchEntry read = ReadSearchEntry(entry, i == 0, object.walked.FolderPath(), secure_);
      if (!read.followed)
        return refuse("its " + ListName(needs.runpath) + " names \"" + entry + "\", " + read.why +
                      "; so the loader could take a library from there that no check saw" + kRuns +
                      "; link " + noun +
                      " with a search list of $ORIGIN and absolute folders only");
      list.push_back({read.folder, false});
    }
    // What the object's libraries inherit: its DT_RPATH before its needers'. An object with
    // DT_RUNPATH has no DT_RPATH, and looks along no inherited one itself.
    std::vector<std::string> handed = inherited;
    if (!needs.runpath) {
      for (auto folder = list.rbegin(); folder != list.rend(); ++folder)
        handed.insert(handed.begin(), folder->path);
      for (const std::string& folder : inherited) list.push_back({folder, true});
    }
    for (const std::string& name : needs.needed) {
      if (HRESULT hr = CheckNeededName(name, refuse); FAILED(hr)) return hr;
      if (Taken(name)) continue;
      std::unique_ptr<CheckedFile> found;
      bool through_inherited = false;
      const HRESULT hr = name.starts_with('/') ? Look(name, name, &found, why)
                                               : Find(name, list, &found, &through_inherited, why);
      if (FAILED(hr)) return hr;
      if (!found) continue;
      const std::string library = "its library " + name + " at " + found->Path();
      LibraryNeeds its;
      if (HRESULT read = ReadLibraryNeeds(found->file, found->segments, &its, why); FAILED(read))
        return *why = library + ": " + *why, read;
      if (through_inherited && !(its.has_soname && its.soname == name))
        return *why = library + " does not name itself " + name +
                      " (DT_SONAME), and was found through the RPATH of a module or library "
                      "that needs it through others: the libraries are loaded one by one, so "
                      "the loader would look for that name elsewhere" +
                      kRuns + "; give the library the name " + name +
                      " (DT_SONAME), or name its folder in the search list of the library that "
                      "needs it",
               E_ACCESSDENIED;
      const FolderId file = IdOf(found->walked.Status());
      if (std::find(pending_.begin(), pending_.end(), file) != pending_.end())
        return refuse("it needs " + name + " at " + found->Path() +
                      ", which needs it in turn, through other libraries or itself: such a loop "
                      "cannot be loaded one library after another before the module; link the "
                      "libraries without a loop");
      // The same file found again: the loader finds it again too, and takes the one it holds.
      if (std::any_of(own_->libraries.begin(), own_->libraries.end(),
                      [&](const OwnLibrary& l) { return IdOf(l.file->walked.Status()) == file; }))
        continue;
      if (depth + 1 > kMostLibraryDepth || found_ + 1 > kMostLibraries)
        return refuse(
            "it needs more libraries from the folders of its search lists than a "
            "module may: at most " +
                std::to_string(kMostLibraries) + ", each needed through at most " +
                std::to_string(kMostLibraryDepth) + " others",
            CO_E_ERRORINDLL);
      ++found_;
      if (HRESULT deeper = Needs(*found, its, library, handed, depth + 1, why); FAILED(deeper))
        return deeper;
      sonames_.push_back(its.has_soname ? its.soname : std::string());
      own_->libraries.push_back({name, std::move(found)});
    }
    pending_.pop_back();
    return S_OK;
  }

 private:
  // A needed name with "/" is a path that the loader opens as it is: it may not hold "$" (the
  // loader reads $ORIGIN, $LIB, $PLATFORM there as other folders) nor be relative.
  template <class Refuse>
  HRESULT CheckNeededName(const std::string& name, const Refuse& refuse) {
    const std::string needs = "it needs \"" + name + "\" (DT_NEEDED), ";
    const std::string so = ", so it could load a library that no check saw" + std::string(kRuns) +
                           "; link it with its libraries by their names";
    if (name.find('$') != std::string::npos)
      return refuse(needs +
                    "which holds \"$\": the loader reads $ORIGIN, $LIB and $PLATFORM in a path "
                    "as other folders" +
                    so);
    if (name.find('/') != std::string::npos && !name.starts_with('/'))
      return refuse(needs +
                    "a relative path, which the loader reads from whatever folder the process "
                    "runs in" +
                    so);
    return S_OK;
  }

  // Whether the loader takes an object for `name` without looking: one it holds, or one found
  // here, which is loaded before the objects that need it.
  bool Taken(const std::string& name) const {
    for (std::size_t i = 0; i < own_->libraries.size(); ++i)
      if (own_->libraries[i].file->Path() == name || (!sonames_[i].empty() && sonames_[i] == name))
        return true;
    return LoaderTakes(name);
  }

  // Records the folder that a walk reached, when it did.
  void Record(const WalkedPath& walked) {
    struct stat status {};
    if (walked.Folder() < 0 || fstat(walked.Folder(), &status) != 0) return;
    if (std::find(own_->folders.begin(), own_->folders.end(), IdOf(status)) == own_->folders.end())
      own_->folders.push_back(IdOf(status));
  }

  // The library `name` at `path`, one of the files the loader tries: *found stays empty where
  // nothing is there; else it is the file checked there, or the load is refused, the library
  // named.
  HRESULT Look(const std::string& name, const std::string& path,
               std::unique_ptr<CheckedFile>* found, std::string* why) {
    auto there = std::make_unique<CheckedFile>();
    bool missing = false;
    const HRESULT hr = OpenChecked(path, there.get(), why, kLibrarySubject, &missing);
    Record(there->walked);
    if (missing) return S_OK;
    // A refused part on the way is named in the words; the file itself is named here.
    const bool way = hr == E_ACCESSDENIED && !there->walked.Refused().named;
    if (FAILED(hr))
      return *why = "its library " + name + (way ? "" : " at " + path) + ": " + *why, hr;
    *found = std::move(there);
    return S_OK;
  }

  // The library `name` along `list`, as the loader looks for it (in *through_inherited, whether
  // it was found in a folder that the object inherited).
  HRESULT Find(const std::string& name, const std::vector<ListFolder>& list,
               std::unique_ptr<CheckedFile>* found, bool* through_inherited, std::string* why) {
    for (const ListFolder& folder : list) {
      *through_inherited = folder.inherited;
      if (!LevelsKnown()) {
        if (HRESULT hr = RefuseUnknownLevels(folder.path, name, why); FAILED(hr)) return hr;
      }
      const std::vector<std::string> candidates = LibraryCandidates(folder.path, name);
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The older subfolders come between the levels' and the folder itself.
        if (i + 1 == candidates.size()) {
          if (HRESULT hr = RefuseInLegacy(folder.path, folder.path, name, {}, why); FAILED(hr))
            return hr;
        }
        if (HRESULT hr = Look(name, candidates[i], found, why); FAILED(hr) || *found) return hr;
      }
    }
    return S_OK;
  }

  // Where the processor levels are not known, a folder's "glibc-hwcaps" subfolder that is there
  // may hold libraries that the loader takes first, which are not followed.
  HRESULT RefuseUnknownLevels(const std::string& folder, const std::string& name,
                              std::string* why) {
    const std::string levels = InFolder(folder, "glibc-hwcaps");
    WalkedPath walked;
    if (walked.Go(levels, {.same_in_every_process = true}) == Walk::Missing) return S_OK;
    *why = "its library " + name + ": the folder " + levels +
           " may hold libraries for this machine's processor, which the loader takes before " +
           InFolder(folder, name) +
           " and which are not followed here, and their code would run "
           "as you; move the libraries to " +
           folder;
    return E_ACCESSDENIED;
  }

  // The older hardware capability subfolders of `folder` (within `top`, a folder of the list)
  // that are there, `used` the names that lead there: each is walked, held to the rule, and
  // `name` in any of them refuses the load.
  HRESULT RefuseInLegacy(const std::string& top, const std::string& folder, const std::string& name,
                         const std::vector<std::string>& used, std::string* why) {
    if (static_cast<int>(used.size()) >= kLegacyDepth) return S_OK;
    for (const std::string& sub : LegacySubfolderNames()) {
      if (std::find(used.begin(), used.end(), sub) != used.end()) continue;
      const std::string path = InFolder(folder, sub);
      WalkedPath walked;
      const Walk walk = walked.Go(path, {.same_in_every_process = true});
      if (walk == Walk::Missing || (walk == Walk::Found && !S_ISDIR(walked.Status().st_mode)))
        continue;
      // A subfolder there, or a way to it that may not be used or cannot be read: the file in it
      // says which.
      std::unique_ptr<CheckedFile> there;
      if (HRESULT hr = Look(name, InFolder(path, name), &there, why); FAILED(hr)) return hr;
      if (there) {
        *why = "its library " + name + " at " + there->Path() +
               " lies in a hardware capability subfolder of " + top +
               ", which the loader may search before " + top +
               " itself and which is not "
               "followed" +
               kRuns + "; move the library to " + top;
        return E_ACCESSDENIED;
      }
      if (walk != Walk::Found) continue;
      std::vector<std::string> deeper = used;
      deeper.push_back(sub);
      if (HRESULT hr = RefuseInLegacy(top, path, name, deeper, why); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  OwnLibraries* own_;
  const bool secure_;
  std::vector<std::string> sonames_;  // the name each library found gives itself, or ""
  std::vector<FolderId> pending_;     // the libraries whose own are being found
  std::size_t found_ = 0;             // how many libraries were found, pending ones included
};

}  // namespace

HRESULT FindOwnLibraries(const CheckedFile& module, OwnLibraries* own, std::string* why) {
  *own = {};
  LibraryNeeds needs;
  if (HRESULT hr = ReadLibraryNeeds(module.file, module.segments, &needs, why); FAILED(hr))
    return hr;
  Finder finder(own);
  return finder.Needs(module, needs, "", {}, 0, why);
}

}  // namespace platform
