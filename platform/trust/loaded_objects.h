// The objects the system loader holds in this process, as it lists them (dl_iterate_phdr): the
// name it knows each by, where it lies, the name each gives itself, and the names each needs. The
// loader takes one of them for a needed name without looking for a file when that name is one of
// the first two, or one of the names it keeps for an object without listing them
// (HeldObjects::Hold).
#pragma once
#include <link.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/trust/loader.h"

namespace platform {

struct LoadedObject {
  std::string name;          // the name the loader knows it by (the path it opened it at)
  std::uintptr_t start = 0;  // the start of its first loadable segment (0 where it has none)
  // The name it gives itself (DT_SONAME), as mapped, where it could be read within its image.
  std::optional<std::string> soname;
};

// The objects the loader holds now, in its order.
std::vector<LoadedObject> LoadedObjects();

// Whether the loader holds an object that it knows by the name `path`: it hands that one out
// again for the path, whatever file lies there now.
bool LoaderKnows(const std::string& path);

// The objects that the loader takes for names that a module's libraries need, held by the
// platform (HoldLoaded, platform/trust/loader.h) so that the loader keeps each while the module is
// checked and loaded: a name that the check counts as held is one the loader still takes the
// same object for at the hand-over, whatever another thread lets go meanwhile. Each is let go
// when this is destroyed.
class HeldObjects {
 public:
  // Holds each object that the loader listed at the first call and takes for the needed name
  // `name` without a search: one it knows by that name, or one that names itself so. The loader
  // also takes an object for names that its list does not show (the name it was asked for, where
  // it searched for the file, and a name under which it found the same file again); those are not
  // read here, so such an object counts as not held, and the name is searched for. True where it
  // holds one of them now. An object listed by a name without "/" (the main program, the kernel's
  // vDSO) is one the loader never lets go, held as it is. One listed by a path is held only where
  // that path leads, under the rule of platform/trust/path_walk.h, to a regular file: if the
  // object was let go before it is held, the loader opens that path to compare the file with the
  // objects it holds.
  bool Hold(const std::string& name);

  // Whether `object` (the loader's record of it) is one that this holds: an object held by a
  // path (compared by the loader's record of the object held, in the platform's namespace), or
  // one listed by a name without "/" that Hold counted as held.
  bool Holds(const link_map* object) const;

 private:
  std::optional<std::vector<LoadedObject>> objects_;
  // The objects held, by the path they are listed by; null where one could not be.
  std::map<std::string, HeldReference> held_;
  // The loader's records of the objects listed by a name without "/" that Hold counted as held.
  std::set<const link_map*> lasting_;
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
