// The objects the system loader holds in this process, as it lists them (dl_iterate_phdr): the
// name it knows each by, where it lies, the name each gives itself, and the names each needs; and
// its counts of the objects it added and let go since the process started. The loader takes one
// of them for a needed name without looking for a file when that name is one of the first two, or
// one of the names it keeps for an object without listing them (HeldObjects::Hold).
#pragma once
#include <link.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/loader.h"
#include "platform/trust/mapped_file.h"

namespace platform {

struct LoadedObject {
  std::string name;          // the name the loader knows it by (the path it opened it at)
  std::uintptr_t start = 0;  // the start of its first loadable segment (0 where it has none)
  // The name it gives itself (DT_SONAME), as mapped, where it could be read within its image.
  std::optional<std::string> soname;
  // Which object it is while the loader holds it: its load bias and where its program headers
  // lie, which no two objects held at once share.
  std::uintptr_t bias = 0;
  const void* headers = nullptr;
  const void* dynamic = nullptr;  // its dynamic section, where it has one
};

// The loader's list as read at one moment: its objects, in its order, and how many objects it had
// added and let go, in all, by then. Where both counts are the same in two readings, the objects
// of the first are all in the second, and the second lists besides them only what it added since.
struct LoaderList {
  std::vector<LoadedObject> objects;
  unsigned long long adds = 0, subs = 0;
};

// Reads the loader's list now.
LoaderList ReadLoaderList();

// The objects that the loader takes for names that a module's tree needs, held by the platform
// from the start of the check (HoldLoaded, platform/trust/loader.h) so that the loader keeps each
// while the module is checked and loaded: a name that the check counts as held is one the loader
// still takes the same object for at the hand-over, whatever another thread lets go meanwhile.
// Each is let go when this is destroyed.
class HeldObjects {
 public:
  // Reads the loader's list, as the check begins, and walks the path of each object it lists by
  // one (path_walk.h): those in a file that no one but the caller and root may change are noted,
  // with the file /proc/self/maps (read just before) shows each mapped from, and whether any is
  // not. Nothing listed is dereferenced: another thread may let any of it go meanwhile.
  void Begin();
  const LoaderList& Before() const { return before_; }

  // What the loader takes for the needed name `name` before it looks for any file is held: first
  // each object of the list read by Begin, in the loader's namespace, that goes by that name (the
  // path it lists it by, or the name it gives itself), *listed telling whether any does; where
  // none does, HoldAnswered holds the object that the loader answers a look by that name with, in
  // that namespace, loading nothing (one it keeps the name for without listing it: the name it
  // was opened by, or found by). Where every object that Begin walked lies in such a file, it asks
  // only for a name that the loader may keep so, one that it was asked for an object by: a name
  // that an object it holds needs, or the last part of a path it lists one by (an answer for any
  // other name costs it a search along its own folders and a read of its cache, for nothing; and
  // a name it keeps for a link to such a file, which that misses, is one for a file no one else
  // may change, HeldAsChecked). Else it asks for every name. An object listed
  // by a name without "/" (the main program, the kernel's vDSO) is one the loader never lets go,
  // held as it is; any other is held only where its path leads, under the rule of
  // platform/trust/path_walk.h, to a regular file that no one but the caller and root may change.
  // S_OK, with whether one is held in *held; E_ACCESSDENIED, with why in *why ("it needs NAME, and
  // the process holds PATH...: the loader takes it for that name before it looks for any file,
  // and ..."), for one that cannot be held so: the module would be bound to it. RanOut() tells
  // whether that was for want of descriptors.
  HRESULT HoldListed(const std::string& name, bool* listed, bool* held, std::string* why);
  HRESULT HoldAnswered(const std::string& name, bool* held, std::string* why);
  bool RanOut() const { return ran_out_; }

  // Whether `object` (the loader's record of it) is one that this holds: an object held by a
  // path (compared by the loader's record of the object held, in the platform's namespace), or
  // one listed by a name without "/" that was counted as held.
  bool Holds(const link_map* object) const;
  // Whether `object` (the loader's record of it) is one that Begin found in a file that no one
  // but the caller and root may change, and the same object still: the same load bias and dynamic
  // section, mapped from the same file (`file`, as /proc/self/maps shows it now).
  bool HeldAsChecked(const link_map* object, const std::optional<Mapping>& file) const;

 private:
  // Keeps `reference`, on the object that the loader lists as `path`, for `name` (`how` it goes by
  // it, in words), where none is kept by that path yet and its path walks to a file that no one but
  // the caller and root may change.
  HRESULT HoldAt(const std::string& path, const std::string& name, const std::string& how,
                 HeldReference reference, bool* held, std::string* why);

  LoaderList before_;
  // The objects held, by the path they are listed by.
  std::map<std::string, HeldReference> held_;
  // The loader's records of the objects listed by a name without "/" that were counted as held.
  std::set<const link_map*> lasting_;
  bool ran_out_ = false;
  // The objects Begin found in such files, by load bias and dynamic section; others_: any other.
  std::map<std::pair<std::uintptr_t, const void*>, Mapping> as_checked_;
  bool others_ = false;
  // The names that an object of the list may go by without listing them (read once).
  std::optional<std::unordered_set<std::string>> requested_;
};

// The names that the loaded object `object` (the loader's record of it) needs (DT_NEEDED), in the
// order of its dynamic section, as the loader read them: from the image it mapped, within the
// object's readable segments, bounded (at most 4096 entries, each name shorter than 4096 bytes).
// False, with none, where the loader lists no object with that record's load bias and dynamic
// section, or its section or one of the names cannot be read so.
bool NeededNames(const link_map* object, std::vector<std::string>* needed);

// The loader's record of the object that the loader's handle `handle` stands for; null when the
// loader does not say.
const link_map* LinkMapOfHandle(void* handle);

// An address inside the image of the object that the loader's handle `handle` stands for (its
// dynamic section), which names that module wherever the platform takes a loaded module by an
// address (platform/resources.h); null when the loader does not say.
const void* ModuleOfHandle(void* handle);

}  // namespace platform
