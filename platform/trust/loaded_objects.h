// The objects that the system loader holds in the platform's namespace, as it lists them
// (dl_iterate_phdr lists those of its caller's namespace), each judged by the file it was mapped
// from. The loader takes an object it holds for every name that the object goes by, before it
// looks for any file, and a host may give one another name at any moment without the list
// showing it (an open of another name that leads to its file adds that name to it). So the rule
// is over the objects themselves, whatever their names: none may be mapped from a file that
// someone other than the caller and root may change, or one of which that cannot be told.
#pragma once
#include <link.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/loader.h"
#include "platform/trust/mapped_file.h"

namespace platform {

struct LoadedObject {
  std::string name;          // the name the loader knows it by (the path it opened it at)
  std::uintptr_t start = 0;  // the start of its first loadable segment (0 where it has none)
  // Which object it is while the loader holds it: its load bias and its dynamic section, which no
  // two objects held at once share.
  std::uintptr_t bias = 0;
  const void* dynamic = nullptr;
  bool operator==(const LoadedObject&) const = default;
};

// The loader's list as read at one moment: its objects, in its order, and how many names they
// need in all (their DT_NEEDED entries, read within their images).
struct LoaderList {
  std::vector<LoadedObject> objects;
  std::size_t needs = 0;
};

// Reads the loader's list of the platform's namespace now.
LoaderList ReadLoaderList();

// Whether the objects are judged before the module is handed to the loader, or after its load.
enum class Judged { BeforeTheLoad, AfterTheLoad };

// Judges each object of the platform's namespace as the loader lists it now, by the file that
// /proc/self/maps shows it mapped from: that file, opened by its mapping (root) or by the path the
// list shows and compared with the mapping (anyone else, who may not open a mapping), must be a
// regular file that no one but the caller and root may change (path_walk.h, FileMayBeUsed). An
// object mapped from one of `checked` (the mappings of files that the check holds open) passes as
// it is, and so does the kernel's vDSO, which is mapped from no file. An object that the loader
// let go while it was judged is passed over, and one that the mappings do not show yet is looked
// at again. `read`, where given, is the list of mappings as read just before, to start from.
// S_OK where all pass; else E_ACCESSDENIED, with the first that does not and why in *why (what
// the loader could do with it, and how to go on).
HRESULT JudgeHeldObjects(const std::vector<std::optional<Mapping>>& checked, Judged when,
                         std::string* why, const ProcessMappings* read = nullptr);

// The questions that the platform puts to the loader about the objects it holds, a no-load open
// each (HoldLoaded), under one bound for the whole load of a module. Each may cost the loader a
// comparison of the name with every name of every object it holds, a search along its folders
// and a read of its cache where none goes by it, and, for an object that it loaded as another's
// dependency, the work out of that object's whole dependency list (up to every name that any
// object needs, looked up among all of them: `list.needs` times its objects).
class LoaderQuestions {
 public:
  explicit LoaderQuestions(const LoaderList& list);
  // The object that the loader holds for `name` in the platform's namespace, with a reference of
  // the platform's on it; null where it holds none, or where the bound is spent (Spent()).
  HeldReference Ask(const std::string& name);
  bool Spent() const { return spent_; }

 private:
  unsigned long long left_, each_;
  bool spent_ = false;
};

// The loader's record of the object that the loader's handle `handle` stands for; null when the
// loader does not say.
const link_map* LinkMapOfHandle(void* handle);

// An address inside the image of the object that the loader's handle `handle` stands for (its
// dynamic section), which names that module wherever the platform takes a loaded module by an
// address (platform/resources.h); null when the loader does not say.
const void* ModuleOfHandle(void* handle);

}  // namespace platform
