// The objects the system loader holds in this process, as it lists them (dl_iterate_phdr): the
// name it knows each by, where it lies, and the name each gives itself. The loader takes one of
// them for a needed name without looking for a file when that name is one of the two.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct LoadedObject {
  std::string name;         // the name the loader knows it by (the path it opened it at)
  std::uintptr_t bias = 0;  // where its image lies: the loader's load bias (link_map l_addr)
  std::string soname;       // the name it gives itself (DT_SONAME), as mapped
  bool has_soname = false;  // it gives itself one that could be read within its image
  bool operator==(const LoadedObject&) const = default;
};

// The objects the loader holds now, in its order.
std::vector<LoadedObject> LoadedObjects();

// Whether the loader holds an object that it knows by the name `path`: it hands that one out
// again for the path, whatever file lies there now.
bool LoaderKnows(const std::string& path);

// Whether the loader holds an object that it takes for the needed name `name` without looking
// for a file: one it knows by that name, or one that names itself so. (It also takes one for a
// name it added to an object when it found that object's file again on its search path; those
// names cannot be seen, so such an object counts as not held here.)
bool LoaderTakes(const std::string& name);

// The load bias of the object that the loader's handle `handle` stands for; false when the
// loader does not say.
bool BiasOfHandle(void* handle, std::uintptr_t* bias);

// An address inside the image of the object that the loader's handle `handle` stands for (its
// dynamic section), which names that module wherever the platform takes a loaded module by an
// address (platform/resources.h); null when the loader does not say.
const void* ModuleOfHandle(void* handle);

}  // namespace platform
