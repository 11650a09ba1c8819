// IDDDataModel: the interface through which the host builds the catalogue, computes item
// attributes and runs methods. Name is only read; Obj is the caller's own variable.
#pragma once
#include "host/model.h"
#include "platform/com.h"

namespace host {

// The host calls these members by their position in the interface, so adding, removing or
// reordering one shifts those after it and breaks hosts built against the old order. Strings cross
// as std::string, which requires both sides to use the same library layout. The Init members work
// on the whole catalogue, while the Compute members and ExecuteMethodBody handle one item, picked
// by Name.
struct IDDDataModel : platform::IDispatch {
  // Base is spelled out below because HOST_INTERFACE would name IUnknown, while this interface
  // derives from IDispatch.
  PLATFORM_INTERFACE_ID(IDDDataModel)
  using Base = platform::IDispatch;
  // Takes neither kernel nor model, so the answer cannot depend on a particular item or run.
  virtual HRESULT GetCompilerAttrs(platform::IKeyedCollection** out) = 0;
  // The eight Init members share this signature. CommandList and RelationList have the same type,
  // so swapping them still compiles; keep the order in mind when forwarding.
  virtual HRESULT InitVariables(IHartComponentModel* ComponentModel,
                                IHartReferenceList* CommandList,
                                IHartReferenceList* RelationList) = 0;
  virtual HRESULT InitCommands(IHartComponentModel* ComponentModel, IHartReferenceList* CommandList,
                               IHartReferenceList* RelationList) = 0;
  virtual HRESULT InitCollections(IHartComponentModel* ComponentModel,
                                  IHartReferenceList* CommandList,
                                  IHartReferenceList* RelationList) = 0;
  virtual HRESULT InitMenus(IHartComponentModel* ComponentModel, IHartReferenceList* CommandList,
                            IHartReferenceList* RelationList) = 0;
  virtual HRESULT InitEditDisplays(IHartComponentModel* ComponentModel,
                                   IHartReferenceList* CommandList,
                                   IHartReferenceList* RelationList) = 0;
  virtual HRESULT InitMethods(IHartComponentModel* ComponentModel, IHartReferenceList* CommandList,
                              IHartReferenceList* RelationList) = 0;
  // Covers the relations in one call, although their attributes are computed by three separate
  // members, one each for refresh, unit and write-as-one.
  virtual HRESULT InitRelations(IHartComponentModel* ComponentModel,
                                IHartReferenceList* CommandList,
                                IHartReferenceList* RelationList) = 0;
  virtual HRESULT InitArrays(IHartComponentModel* ComponentModel, IHartReferenceList* CommandList,
                             IHartReferenceList* RelationList) = 0;
  // The pattern of the attribute members: Obj points to the caller's pointer to the item, and the
  // item to hand back goes through out, with the HRESULT kept for success or failure.
  virtual HRESULT ComputeArrayAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                    const std::string& Name, IHartItemArray** Obj,
                                    IHartItemArray** out) = 0;
  virtual HRESULT ComputeCmdAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                  const std::string& Name, IHartCommand** Obj,
                                  IHartCommand** out) = 0;
  virtual HRESULT ComputeCollectionAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                         const std::string& Name, IHartCollection** Obj,
                                         IHartCollection** out) = 0;
  virtual HRESULT ComputeEditDisplayAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                          const std::string& Name, IHartEditDisplay** Obj,
                                          IHartEditDisplay** out) = 0;
  virtual HRESULT ComputeMenuAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                   const std::string& Name, IHartMenu** Obj, IHartMenu** out) = 0;
  virtual HRESULT ComputeMethodAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                     const std::string& Name, IHartMethod** Obj,
                                     IHartMethod** out) = 0;
  virtual HRESULT ComputeRefreshSpecifier(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                          const std::string& Name, IHartRefreshRelation** Obj,
                                          IHartRefreshRelation** out) = 0;
  virtual HRESULT ComputeUnitSpecifier(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                       const std::string& Name, IHartUnitRelation** Obj,
                                       IHartUnitRelation** out) = 0;
  virtual HRESULT ComputeVarAttrs(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                  const std::string& Name, IHartVariable** Obj,
                                  IHartVariable** out) = 0;
  virtual HRESULT ComputeWriteAsOneSpecifier(IHartKernel* Kernel,
                                             IHartComponentModel* ComponentModel,
                                             const std::string& Name, IHartWriteAsOneRelation** Obj,
                                             IHartWriteAsOneRelation** out) = 0;
  // Has no out parameter, so only the HRESULT reports back directly. InAbort is a pointer to
  // const: the body can read the flag but not change it through this parameter.
  virtual HRESULT ExecuteMethodBody(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                    const std::string& Name, IHartItem** Obj,
                                    const bool* InAbort) = 0;
  // Answers with a plain bool instead of an item, so a false answer and a failed call stay
  // distinct: the first is in out, the second in the HRESULT.
  virtual HRESULT ComputeMethodValidity(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                        const std::string& Name, IHartMethod** Obj, bool* out) = 0;
  // Same signature as ComputeVarAttrs, so the compiler will not notice if the two are mixed up.
  virtual HRESULT ComputeVarType(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                 const std::string& Name, IHartVariable** Obj,
                                 IHartVariable** out) = 0;
  // The bool is the whole answer. frame::ProbeValidity computes one without writing attributes to
  // the host's object.
  virtual HRESULT ComputeVarValidity(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                     const std::string& Name, IHartVariable** Obj, bool* out) = 0;

 protected:
  // Protected and not virtual: deleting through an interface pointer does not compile, so lifetime
  // stays with reference counting.
  ~IDDDataModel() = default;
};

}  // namespace host
