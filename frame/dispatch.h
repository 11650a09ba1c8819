// The name dispatchers: each compares the requested name with the item names of its kind in
// catalogue order, exactly and case-sensitively, and calls the routine of the first equal one.
#pragma once
#include "frame/routines.h"

namespace frame {

using namespace items;

// Obj is both input and output: on a match it is replaced by the routine's result, which is also
// returned. An unknown name returns Obj as it came, without an error. The dispatchers below keep
// the same contract.
VarObj DispatchVarAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        VarObj& Obj);
CmdObj DispatchCmdAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        CmdObj& Obj);
MenuObj DispatchMenuAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                          MenuObj& Obj);
// Has the same shape as its neighbours, but returns Obj untouched whatever the name, since there
// is no table behind it.
ComPtr<host::IHartEditDisplay> DispatchEditDisplayAttrs(KernelArg Kernel, ModelArg ComponentModel,
                                                        const std::string& Name,
                                                        ComPtr<host::IHartEditDisplay>& Obj);
// Fills in a method's attributes only; running its body goes through items::DispatchMethodBody.
MethodObj DispatchMethodAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                              MethodObj& Obj);
// The three relation dispatchers call the Specifier routines of their kind, not Attrs routines.
UnitObj DispatchUnitSpecifier(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                              UnitObj& Obj);
RefreshObj DispatchRefreshSpecifier(KernelArg Kernel, ModelArg ComponentModel,
                                    const std::string& Name, RefreshObj& Obj);
WriteAsOneObj DispatchWriteAsOneSpecifier(KernelArg Kernel, ModelArg ComponentModel,
                                          const std::string& Name, WriteAsOneObj& Obj);
ArrayObj DispatchArrayAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                            ArrayObj& Obj);
CollectionObj DispatchCollectionAttrs(KernelArg Kernel, ModelArg ComponentModel,
                                      const std::string& Name, CollectionObj& Obj);

}  // namespace frame
