// DDDataModel: the component model class. Every member is a thin frame around one registry or
// dispatcher; the frame settles result code, output and the by-reference arguments.
#pragma once
#include "frame/component.h"
#include "host/datamodel.h"

namespace frame {

using namespace host;

// Offers two interfaces through Implements, with one set of overrides for both. The object keeps
// no data of the description: an evaluating request brings its kernel, model and name as
// arguments, so no result is stored here between calls. Interface arguments arrive as raw
// pointers, and the implementation takes its own references where it needs them during a call.
class DDDataModel : public platform::Implements<DDDataModel, _DDDataModel, IDDDataModel> {
 public:
  // The counter has to outlive the object, because module_ref_ is built from it.
  explicit DDDataModel(platform::ModuleCounter& module) : module_ref_(module) {}

  // dispatch members (late binding through the type library)
  HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t lcid, platform::ITypeInfo** out) override;
  // A late-bound caller comes here first, to turn a member name into the number that Invoke
  // expects.
  HRESULT GetIDsOfNames(const std::string* names, std::uint32_t count, std::uint32_t lcid,
                        std::int32_t* dispids) override;
  HRESULT Invoke(std::int32_t dispid, std::uint32_t lcid, std::uint16_t flags,
                 std::vector<Variant>& args, Variant* result) override;

  // The caller owns the collection it receives; a null out gives E_POINTER.
  HRESULT GetCompilerAttrs(platform::IKeyedCollection** out) override;
  // The Init members share one signature: the model, then the command list, then the relation
  // list. Both lists have the same type, so swapping them would still compile.
  HRESULT InitVariables(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitCommands(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitCollections(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitMenus(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitEditDisplays(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitMethods(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitRelations(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  HRESULT InitArrays(IHartComponentModel*, IHartReferenceList*, IHartReferenceList*) override;
  // In the Compute members that return an object, the first double pointer is the host's own
  // reference and the second receives the result. Both must be non-null.
  HRESULT ComputeArrayAttrs(IHartKernel*, IHartComponentModel*, const std::string&,
                            IHartItemArray**, IHartItemArray**) override;
  HRESULT ComputeCmdAttrs(IHartKernel*, IHartComponentModel*, const std::string&, IHartCommand**,
                          IHartCommand**) override;
  HRESULT ComputeCollectionAttrs(IHartKernel*, IHartComponentModel*, const std::string&,
                                 IHartCollection**, IHartCollection**) override;
  HRESULT ComputeEditDisplayAttrs(IHartKernel*, IHartComponentModel*, const std::string&,
                                  IHartEditDisplay**, IHartEditDisplay**) override;
  HRESULT ComputeMenuAttrs(IHartKernel*, IHartComponentModel*, const std::string&, IHartMenu**,
                           IHartMenu**) override;
  HRESULT ComputeMethodAttrs(IHartKernel*, IHartComponentModel*, const std::string&, IHartMethod**,
                             IHartMethod**) override;
  HRESULT ComputeRefreshSpecifier(IHartKernel*, IHartComponentModel*, const std::string&,
                                  IHartRefreshRelation**, IHartRefreshRelation**) override;
  HRESULT ComputeUnitSpecifier(IHartKernel*, IHartComponentModel*, const std::string&,
                               IHartUnitRelation**, IHartUnitRelation**) override;
  HRESULT ComputeVarAttrs(IHartKernel*, IHartComponentModel*, const std::string&, IHartVariable**,
                          IHartVariable**) override;
  HRESULT ComputeWriteAsOneSpecifier(IHartKernel*, IHartComponentModel*, const std::string&,
                                     IHartWriteAsOneRelation**, IHartWriteAsOneRelation**) override;
  // The flag is required although it is an input: a null pointer gives E_POINTER and is not taken
  // as false.
  HRESULT ExecuteMethodBody(IHartKernel*, IHartComponentModel*, const std::string&, IHartItem**,
                            const bool*) override;
  HRESULT ComputeMethodValidity(IHartKernel*, IHartComponentModel*, const std::string&,
                                IHartMethod**, bool*) override;
  HRESULT ComputeVarType(IHartKernel*, IHartComponentModel*, const std::string&, IHartVariable**,
                         IHartVariable**) override;
  // Read the answer only together with a success code, because a failed request leaves false as
  // well.
  HRESULT ComputeVarValidity(IHartKernel*, IHartComponentModel*, const std::string&,
                             IHartVariable**, bool*) override;

 private:
  // Held for as long as the object lives, so that it counts among the module's live objects from
  // construction to destruction.
  platform::ModuleReference module_ref_;
};

}  // namespace frame
