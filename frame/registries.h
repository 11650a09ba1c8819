// The catalogue registries, one per catalogue member of the component model class.
#pragma once
#include "host/model.h"

namespace frame {

using platform::ComPtr;

// Gives the registries one common signature, so a caller can treat them alike. RegisterCommands
// uses CommandList, RegisterRelations uses RelationList, and the others ignore both. The pointers
// come by value, so each call holds its own references.
#define FRAME_REGISTRY(Name)                                  \
  void Name(ComPtr<host::IHartComponentModel> ComponentModel, \
            ComPtr<host::IHartReferenceList> CommandList,     \
            ComPtr<host::IHartReferenceList> RelationList);
FRAME_REGISTRY(RegisterVariables)
FRAME_REGISTRY(RegisterCommands)
FRAME_REGISTRY(RegisterCollections)
FRAME_REGISTRY(RegisterMenus)
FRAME_REGISTRY(RegisterEditDisplays)
FRAME_REGISTRY(RegisterMethods)
FRAME_REGISTRY(RegisterRelations)
FRAME_REGISTRY(RegisterArrays)
#undef FRAME_REGISTRY

void RegisterVariable(const ComPtr<host::IHartComponentModel>& ComponentModel, const char* name);

}  // namespace frame
