#include "platform/trust/tree_search.h"

#include <algorithm>
#include <deque>
#include <ranges>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/trust/held_descriptors.h"
#include "platform/trust/loader_questions.h"
#include "platform/trust/name_looks.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/search_words.h"
#include "platform/trust/tree_files.h"

namespace platform {
namespace {

// A file of the tree as the search follows it: how a line names it, its $ORIGINs, the ways it
// inherits and hands down, and the files found for its needs.
struct Followed {
  std::string it;  // "its library libdep.so at /opt/dd/libdep.so"; "" for the module
  std::string name;
  std::vector<std::string> origins;
  std::size_t origins_read = 0;
  // The DT_RPATH ways it inherits, in order; from `inherited_read` on, new since its last follow.
  std::vector<SearchId> inherited;
  std::size_t inherited_read = 0;
  // What it hands down to the files it needs, in order: its own DT_RPATH, then what it inherited.
  std::vector<SearchId> handed;
  std::vector<std::size_t> children;
  std::vector<NameRecord*> needs;  // the records of its needs, in order, from its first follow
  bool followed = false, queued = false, searches = false;
};

// What the loader answered for the names that the check asked it about, for the searches after:
// the names it holds an object for (held by the platform), and those it was not asked about, with
// why.
struct Answers {
  std::unordered_set<std::string> held;
  std::unordered_map<std::string, std::string> unasked;
};

// Why the loader was not asked about `name` ("" where it was, or no question is asked at all).
const std::string& Unasked(const Answers* answers, const std::string& name) {
  static const std::string none;
  if (!answers) return none;
  const auto found = answers->unasked.find(name);
  return found == answers->unasked.end() ? none : found->second;
}

// `file` as a line names it.
NeedingFile Needing(const std::deque<Followed>& followed, std::size_t file) {
  return {file, followed[file].it, followed[file].name};
}

// After the search: a name found nowhere refuses the module where a file that the loader is sure
// to take needs it: the module, and, needed by such a file, the one file found for a name that no
// other file of the tree goes by. Every such name into *refused; the words of the first.
HRESULT RefuseNamesFoundNowhere(const TreeFiles& files,
                                const std::unordered_map<std::string, NameRecord>& names,
                                const std::deque<Followed>& followed, const Answers* answers,
                                std::vector<std::string>* refused, std::string* why) {
  std::vector<bool> sure(files.size(), false);
  sure[0] = true;
  std::vector<std::size_t> next = {0};
  for (std::size_t i = 0; i < next.size(); ++i)
    for (const std::string& name : files[next[i]].needed) {
      const NameRecord& found = names.at(name);
      if (found.held || found.files.size() != 1 || sure[found.files[0]] ||
          files.GivenBy(name, found.files[0]))
        continue;
      sure[found.files[0]] = true;
      next.push_back(found.files[0]);
    }
  // Each sure file in the order the search found them.
  std::ranges::sort(next);
  HRESULT hr = S_OK;
  for (const std::size_t file : next)
    for (const std::string& name : files[file].needed) {
      const NameRecord& found = names.at(name);
      if (found.held || !found.files.empty() || files.GivenBy(name) ||
          std::ranges::find(*refused, name) != refused->end())
        continue;
      refused->push_back(name);
      if (SUCCEEDED(hr))
        hr = Needing(followed, file)
                 .Say(NotFoundWords(name, found.not_libraries, Unasked(answers, name)), why,
                      CO_E_DLLNOTFOUND);
    }
  return hr;
}

// Finds the tree of one module (FindLibraryTree): each file of the tree followed (Follow) with
// what is new of the folders its needs may be looked for in, each need (Need) looked for in each
// folder once (NameLooks), and what it hands down given to the files found for it.
class Finder {
 public:
  Finder(LibraryTree* tree, const Answers* answers, const LoaderQuestions* listed)
      : held_([this] {
          files_.LetGo();
          folders_.LetGo();
        }),
        folders_(&held_),
        files_(tree, &folders_, &held_),
        looks_(&folders_, &files_),
        tree_(tree),
        answers_(answers),
        listed_(listed) {}

  HRESULT Find(const CheckedFile& module, std::string* why) {
    open_ = OpenDescriptors();
    if (HRESULT hr = files_.AddModule(module, why); FAILED(hr)) return hr;
    looks_.ReadLoaderFolders();
    Reach(0, module.walked.FolderPath());
    for (; !queue_.empty(); queue_.pop_front()) {
      const std::size_t file = queue_.front();
      followed_[file].queued = false;
      if (HRESULT hr = Follow(file, why); FAILED(hr)) {
        if (held_.Partial() || looks_.StepsSpent()) refused_.clear();
        return held_.Partial() ? RanOut(why) : hr;
      }
    }
    if (!held_.Holding()) return RanOut(why);
    return RefuseNamesFoundNowhere(files_, names_, followed_, answers_, &refused_, why);
  }

  // After a refusal: the names whose search refused the module (none where its refusal is not one
  // name's: a bound, say); whether it needs more names than the process holds and a module may;
  // every name the search met, in the order it met them.
  const std::vector<std::string>& Refused() const { return refused_; }
  bool TooMany() const { return too_many_; }
  const std::vector<std::string>& Met() const { return met_; }

  // The object that the loader holds for `name`, held, where the loader may be asked for it
  // without opening any file that the check did not pass: first by the path of an object that it
  // lists as going by that name, then by the name itself, where every file that it could open for
  // it was checked (MayAsk). Null where it holds none; *asked false where it may not be asked.
  HeldReference Ask(LoaderQuestions& questions, const std::string& name, bool* asked) {
    for (const std::string& path : questions.GoingBy(name))
      if (path.starts_with('/') && MayAsk(path))
        if (HeldReference held = questions.Ask(path)) return held;
    *asked = MayAsk(name);
    return *asked ? questions.Ask(name) : nullptr;
  }

 private:
  NeedingFile By(std::size_t file) const { return Needing(followed_, file); }

  // The process ran out of descriptors.
  HRESULT RanOut(std::string* why) const {
    *why = DescriptorWords(held_, open_);
    return CO_E_ERRORINDLL;
  }

  void Queue(std::size_t file) {
    if (!std::exchange(followed_[file].queued, true)) queue_.push_back(file);
  }

  // File `file` reached at a path in `origin` (the folder the loader opens it in, as walked).
  void Reach(std::size_t file, const std::string& origin) {
    if (followed_.size() < files_.size()) followed_.resize(files_.size());
    if (AddOnce(followed_[file].origins, origin) || !followed_[file].followed) Queue(file);
  }

  // The ways `ways` that `file` hands down, from `from` on, given to `child`, each folder once.
  // A file that needs nothing looks nowhere and hands nothing down.
  HRESULT Inherit(std::size_t child, const std::vector<SearchId>& ways, std::size_t from,
                  std::string* why) {
    Followed& reached = followed_[child];
    if (files_[child].needed.empty() || (reached.followed && !reached.searches)) return S_OK;
    const std::size_t before = reached.inherited.size();
    for (const SearchId way : std::views::drop(ways, from)) {
      if (looks_.FoundMissing(way)) continue;
      if (HRESULT hr = looks_.CountStep(reached.name, looks_[way].path, why); FAILED(hr)) return hr;
      if (handed_.Insert(static_cast<SearchId>(child), looks_.PathOf(way)))
        reached.inherited.push_back(way);
    }
    if (reached.inherited.size() > before) Queue(child);
    return S_OK;
  }

  // The ways of `file`'s own list for each of its origins not read yet, into *own, each entry a
  // step (one that cannot be followed too, refused where a search goes along it); but one whose
  // folder was found missing, which is missing for every file and a step only at its first look.
  HRESULT ReadOwnList(std::size_t file, const LibraryNeeds& needs, std::vector<SearchId>* own,
                      std::string* why) {
    Followed& followed = followed_[file];
    for (; needs.search && followed.origins_read < followed.origins.size(); ++followed.origins_read)
      for (const auto& [entry, way] :
           looks_.OwnList(needs.search, followed.origins[followed.origins_read])) {
        if (HRESULT hr = looks_.CountStep(followed.name, entry, why); FAILED(hr)) return hr;
        const SearchId path = looks_.PathOf(way);
        // A folder of a DT_RPATH is handed down, and searched, once, whether its own or
        // inherited; a DT_RUNPATH is only searched, after the loader's own list.
        if ((needs.runpath ? searched_ : handed_).Insert(static_cast<SearchId>(file), path))
          own->push_back(way);
      }
    return S_OK;
  }

  // The checks of `file` at its first follow: a filter refuses; several lists of a kind refuse
  // where it needs a name that the process does not hold (its `searches`).
  HRESULT FirstFollow(std::size_t file, const LibraryNeeds& needs, std::string* why) {
    const bool module = file == 0;
    // Where the file looks for none of its needs (the process holds all), its lists matter not.
    refused_ = needs.needed;
    if (needs.filter) return By(file).Say(FilterWords(module), why);
    bool& searches = followed_[file].searches;
    for (const std::string& name : needs.needed) {
      if (const std::string words = NeededPathWords(name); !words.empty())
        return refused_.clear(), By(file).Say(words, why);
      if (HRESULT hr = Register(name, why); FAILED(hr)) return hr;
      followed_[file].needs.push_back(&names_.at(name));
      searches = searches || !followed_[file].needs.back()->held;
    }
    if (!searches) return S_OK;
    for (const auto& [tags, runpath] :
         {std::pair{needs.rpath_tags, false}, std::pair{needs.runpath_tags, true}})
      if (tags > 1) return By(file).Say(ListTagsWords(tags, runpath, module), why);
    refused_.clear();
    return S_OK;
  }

  // Follows `file`: its needs looked for in the folders new to it, in the loader's order, and
  // what it hands down that is new given to the files found for them.
  HRESULT Follow(std::size_t file, std::string* why) {
    const LibraryNeeds& needs = files_[file];
    Followed& followed = followed_[file];
    const bool first = !std::exchange(followed.followed, true);
    if (HRESULT hr = first ? FirstFollow(file, needs, why) : S_OK; FAILED(hr)) return hr;
    if (!followed.searches) return S_OK;
    // A DT_RUNPATH folder that the loader's own list names is searched there, before.
    if (first && needs.runpath)
      for (const SearchId way : looks_.LoaderWays())
        searched_.Insert(static_cast<SearchId>(file), looks_.PathOf(way));
    std::vector<SearchId> own;
    if (HRESULT hr = ReadOwnList(file, needs, &own, why); FAILED(hr)) return hr;
    const std::vector<SearchId> inherited(followed.inherited.begin() + followed.inherited_read,
                                          followed.inherited.end());
    followed.inherited_read = followed.inherited.size();
    // The loader's order: a DT_RUNPATH after the loader's own list, which comes after the rest.
    std::vector<SearchId> order = own;
    if (!needs.runpath) order.insert(order.end(), inherited.begin(), inherited.end());
    const std::vector<SearchId>& loader = looks_.LoaderWays();
    if (first)
      order.insert(needs.runpath ? order.begin() : order.end(), loader.begin(), loader.end());
    const std::size_t children = followed.children.size();
    for (std::size_t i = 0; i < needs.needed.size(); ++i) {
      const std::size_t missing = looks_.MissingFound();
      if (HRESULT hr = Need(file, needs.needed[i], *followed.needs[i], order, first, why);
          FAILED(hr)) {
        refused_ = {needs.needed[i]};
        return hr;
      }
      // A folder found missing is missing for every name.
      if (looks_.MissingFound() > missing)
        std::erase_if(order, [this](SearchId way) { return looks_.FoundMissing(way); });
    }
    return HandDown(file, needs.runpath, own, inherited, children, why);
  }

  // What `file` hands down that is new (its own DT_RPATH ways `own` and those newly inherited)
  // given to the files found before this follow; all of it to those found since (from `children`).
  HRESULT HandDown(std::size_t file, bool runpath, const std::vector<SearchId>& own,
                   const std::vector<SearchId>& inherited, std::size_t children, std::string* why) {
    Followed& followed = followed_[file];
    const std::size_t before = followed.handed.size();
    if (!runpath)
      for (const SearchId way : own) {
        ListFolder folder = looks_[way];
        folder.source = Source::Inherited;
        folder.whose = file == 0 ? "the module" : "its library " + followed.name;
        followed.handed.push_back(looks_.AddWay(folder));
      }
    followed.handed.insert(followed.handed.end(), inherited.begin(), inherited.end());
    for (std::size_t i = 0; i < followed.children.size(); ++i) {
      const std::size_t from = i < children ? before : 0;
      if (HRESULT hr = Inherit(followed.children[i], followed.handed, from, why); FAILED(hr))
        return hr;
    }
    return S_OK;
  }

  // One need of `file`, looked for in the folders `order`; at its first follow, also where the
  // name itself leads.
  HRESULT Need(std::size_t file, const std::string& name, NameRecord& named,
               const std::vector<SearchId>& order, bool first, std::string* why) {
    if (named.held) return S_OK;
    if (first) {
      const std::string& unanswered = looks_.LoaderUnanswered();
      if (!name.starts_with('/') && !unanswered.empty())
        return By(file).Say(LoaderUnansweredWords(name, unanswered), why);
      const std::vector<FoundAt>* found = nullptr;
      const ListFolder* folder = nullptr;
      if (HRESULT hr = looks_.LookDirectly(By(file), named, name, &found, &folder, why); FAILED(hr))
        return hr;
      Link(file, name, *found, *folder);
    }
    if (name.starts_with('/')) return S_OK;
    for (const SearchId way : order) {
      const std::vector<FoundAt>* found = nullptr;
      if (HRESULT hr = looks_.LookIn(By(file), named, name, way, &found, why); FAILED(hr))
        return hr;
      if (found) Link(file, name, *found, looks_[way]);
    }
    return S_OK;
  }

  // A needed name, met for the first time: held where the loader answered for it with an object
  // (answers_); counted where not.
  HRESULT Register(const std::string& name, std::string* why) {
    const auto [at, added] =
        names_.try_emplace(name, NameRecord{static_cast<SearchId>(names_.size())});
    if (!added) return S_OK;
    met_.push_back(name);
    if (answers_ && answers_->held.contains(name)) {
      at->second.held = true;
      return S_OK;
    }
    // A name that an object the loader lists goes by is one that the process holds already.
    if ((listed_ && listed_->Lists(name)) || ++unheld_ <= kMostLibraries) return S_OK;
    refused_.clear();
    too_many_ = true;
    *why = TooManyNamesWords(name, answers_ && !answers_->unasked.empty());
    return CO_E_ERRORINDLL;
  }

  // Whether the loader may be asked for `name` (Ask): every file that it could open for it, where
  // it holds no object by that name, was checked: the path itself; else the file that its cache
  // names and the name in every folder it searches for the platform's own object.
  bool MayAsk(const std::string& name) {
    NameRecord& named =
        names_.try_emplace(name, NameRecord{static_cast<SearchId>(names_.size())}).first->second;
    const NeedingFile by = By(0);
    const std::vector<FoundAt>* found = nullptr;
    const ListFolder* folder = nullptr;
    std::string ignored;
    if (FAILED(looks_.LookDirectly(by, named, name, &found, &folder, &ignored))) return false;
    if (name.starts_with('/')) return true;
    if (!std::exchange(platform_read_, true) && !looks_.ReadPlatformFolders(&platform_))
      platform_.clear(), platform_read_ = false;
    // These looks are the question's, not the search's: none counts against its bound.
    looks_.Counting(false);
    const bool may = platform_read_ && std::ranges::all_of(platform_, [&](SearchId way) {
                       return SUCCEEDED(looks_.LookIn(by, named, name, way, &found, &ignored));
                     });
    looks_.Counting(true);
    return may;
  }

  // The libraries found for `name`, needed by `file`, along `folder`: files it hands down to.
  void Link(std::size_t file, const std::string& name, const std::vector<FoundAt>& found,
            const ListFolder& folder) {
    for (const auto& [path, at, origin] : found) {
      if (at.holds != PathHolds::Library) continue;
      if (children_.Insert(static_cast<SearchId>(file), static_cast<SearchId>(at.file)))
        followed_[file].children.push_back(at.file);
      Reach(at.file, origin);
      Followed& child = followed_[at.file];
      if (at.file != 0 && child.it.empty())
        child.it = LibraryAt(name, path) + Along(folder), child.name = name;
    }
  }

  HeldDescriptors held_;
  SearchFolders folders_;
  TreeFiles files_;
  NameLooks looks_;
  LibraryTree* tree_;
  const Answers* answers_;
  const LoaderQuestions* listed_;
  std::size_t open_ = 0;
  std::deque<Followed> followed_;
  std::deque<std::size_t> queue_;
  // Which file took which folder to hand down (and search), or only to search; which needs which.
  PairSet handed_, searched_, children_;
  std::unordered_map<std::string, NameRecord> names_;
  std::vector<std::string> met_, refused_;
  std::size_t unheld_ = 0;
  bool too_many_ = false;
  std::vector<SearchId> platform_;
  bool platform_read_ = false;
};

}  // namespace

HRESULT FindLibraryTree(const CheckedFile& module, LoaderQuestions* questions, LibraryTree* tree,
                        std::string* why) {
  Answers answers;
  std::vector<HeldReference> held;
  std::unordered_set<std::string> asked;
  for (;;) {
    *tree = {};
    Finder finder(tree, &answers, questions);
    const HRESULT hr = finder.Find(module, why);
    if (SUCCEEDED(hr)) {
      tree->held = std::move(held);
      return S_OK;
    }
    // The loader is asked for the names whose search refused the module first; where it holds
    // none of them, for every name the search met, as an object held for one of those spares
    // the search the files below it; for every name at once where the module needs more names
    // than a module may that the process does not hold. Where the search passed a bound of its
    // own, only for the names of objects that the loader lists, which it need not search for.
    // A name that it holds an object for is searched no more.
    if (!questions) return hr;
    std::vector<std::vector<std::string>> phases = {finder.Refused(), finder.Met()};
    if (finder.Refused().empty()) phases.erase(phases.begin());
    if (finder.Refused().empty() && !finder.TooMany())
      std::erase_if(phases.front(),
                    [&](const std::string& name) { return !questions->Lists(name); });
    bool more = false, reword = false;
    for (std::size_t phase = 0; phase < phases.size() && !more; ++phase)
      for (const std::string& name : phases[phase]) {
        if (!asked.insert(name).second) continue;
        bool may = true;
        HeldReference object = questions->Spent() ? nullptr : finder.Ask(*questions, name, &may);
        if (object) {
          held.push_back(std::move(object));
          answers.held.insert(name);
          more = true;
        } else if (!may || questions->Spent()) {
          answers.unasked[name] = may ? UnaskedPastBoundWords() : UnaskedUncheckedWords();
          reword = true;
        }
      }
    if (more) continue;
    if (!reword) return hr;
    // The search once more, so that its line says which names the loader was not asked about.
    *tree = {};
    return Finder(tree, &answers, questions).Find(module, why);
  }
}

}  // namespace platform
