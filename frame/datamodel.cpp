/*
 * Implements the component model class that a host calls, directly or through late binding. The
 * Init members go through Catalogue to a registry, and the members made by EVALUATING_MEMBER go
 * through Evaluate to a dispatcher; both run the work inside Guarded, which yields the result
 * code. These frames hold the object and its interface arguments for the length of the call. The
 * four dispatch members at the end share one LateBinding built over kMembers, which leads back to
 * the same overrides.
 */
#include "frame/datamodel.h"

#include "frame/dispatch.h"
#include "frame/member_frame.h"
#include "frame/registries.h"
#include "frame/validity.h"
#include "platform/late_binding.h"

namespace frame {
namespace {

using Registry = void (*)(ComPtr<IHartComponentModel>, ComPtr<IHartReferenceList>,
                          ComPtr<IHartReferenceList>);

// A catalogue member: hand the three arguments to the registry of the kind.
HRESULT Catalogue(DDDataModel* self, Registry registry, IHartComponentModel* ComponentModel,
                  IHartReferenceList* CommandList, IHartReferenceList* RelationList) {
  // Keeps the object alive should the host drop its last other reference while the registry runs;
  // the three arguments are held below for the same reason.
  ComPtr<DDDataModel> hold(self);
  ComPtr<IHartComponentModel> model(ComponentModel);
  ComPtr<IHartReferenceList> commands(CommandList);
  ComPtr<IHartReferenceList> relations(RelationList);
  return Guarded([&] { registry(model, commands, relations); });
}

// An evaluating member: hand the request to the dispatcher of the kind; the output is the
// object that Obj holds afterwards, or empty on failure.
template <class T, class Dispatcher>
HRESULT Evaluate(DDDataModel* self, Dispatcher dispatcher, IHartKernel* Kernel,
                 IHartComponentModel* ComponentModel, const std::string& Name, T** Obj, T** out) {
  // Tested before anything is written, so E_POINTER leaves both arguments untouched. Past this
  // point the output is cleared first, and a failed request leaves it null.
  if (!Obj || !out) return E_POINTER;
  ComPtr<DDDataModel> hold(self);
  KernelArg kernel(Kernel);
  ModelArg model(ComponentModel);
  *out = nullptr;
  ByRef<T> obj(Obj);
  ComPtr<T> result;
  HRESULT hr = Guarded([&] { result = dispatcher(kernel, model, Name, *obj); });
  // detach passes the reference on to the caller, who has to release it; otherwise result would
  // release the object on return.
  if (SUCCEEDED(hr)) *out = result.detach();
  return hr;
}

}  // namespace

HRESULT DDDataModel::GetCompilerAttrs(platform::IKeyedCollection** out) {
  if (!out) return E_POINTER;
  ComPtr<DDDataModel> hold(this);
  *out = nullptr;
  // Each call creates a new collection, and nothing is put into it here.
  return platform::CreateKeyedCollection(out);
}

// Generates one Init member per use. The members differ only in the function they name, which must
// have the Registry signature; EVALUATING_MEMBER below does the same with a host type and its
// dispatcher.
#define CATALOGUE_MEMBER(Member, Registry)                                                         \
  HRESULT DDDataModel::Member(IHartComponentModel* ComponentModel,                                 \
                              IHartReferenceList* CommandList, IHartReferenceList* RelationList) { \
    return Catalogue(this, &Registry, ComponentModel, CommandList, RelationList);                  \
  }
CATALOGUE_MEMBER(InitVariables, RegisterVariables)
CATALOGUE_MEMBER(InitCommands, RegisterCommands)
CATALOGUE_MEMBER(InitCollections, RegisterCollections)
CATALOGUE_MEMBER(InitMenus, RegisterMenus)
CATALOGUE_MEMBER(InitEditDisplays, RegisterEditDisplays)
CATALOGUE_MEMBER(InitMethods, RegisterMethods)
CATALOGUE_MEMBER(InitRelations, RegisterRelations)
CATALOGUE_MEMBER(InitArrays, RegisterArrays)
#undef CATALOGUE_MEMBER

#define EVALUATING_MEMBER(Member, Type, Dispatcher)                                     \
  HRESULT DDDataModel::Member(IHartKernel* Kernel, IHartComponentModel* ComponentModel, \
                              const std::string& Name, Type** Obj, Type** out) {        \
    return Evaluate<Type>(this, &Dispatcher, Kernel, ComponentModel, Name, Obj, out);   \
  }
EVALUATING_MEMBER(ComputeArrayAttrs, IHartItemArray, DispatchArrayAttrs)
EVALUATING_MEMBER(ComputeCmdAttrs, IHartCommand, DispatchCmdAttrs)
EVALUATING_MEMBER(ComputeCollectionAttrs, IHartCollection, DispatchCollectionAttrs)
EVALUATING_MEMBER(ComputeEditDisplayAttrs, IHartEditDisplay, DispatchEditDisplayAttrs)
EVALUATING_MEMBER(ComputeMenuAttrs, IHartMenu, DispatchMenuAttrs)
EVALUATING_MEMBER(ComputeMethodAttrs, IHartMethod, DispatchMethodAttrs)
EVALUATING_MEMBER(ComputeRefreshSpecifier, IHartRefreshRelation, DispatchRefreshSpecifier)
EVALUATING_MEMBER(ComputeUnitSpecifier, IHartUnitRelation, DispatchUnitSpecifier)
EVALUATING_MEMBER(ComputeVarAttrs, IHartVariable, DispatchVarAttrs)
EVALUATING_MEMBER(ComputeWriteAsOneSpecifier, IHartWriteAsOneRelation, DispatchWriteAsOneSpecifier)
#undef EVALUATING_MEMBER

HRESULT DDDataModel::ExecuteMethodBody(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                       const std::string& Name, IHartItem** Obj,
                                       const bool* InAbort) {
  // InAbort is dereferenced in the lambda, so null has to be refused here. There is no output
  // argument; the outcome is reported by the result code.
  if (!Obj || !InAbort) return E_POINTER;
  ComPtr<DDDataModel> hold(this);
  KernelArg kernel(Kernel);
  ModelArg model(ComponentModel);
  ByRef<IHartItem> obj(Obj);
  return Guarded([&] { items::DispatchMethodBody(kernel, model, Name, *obj, *InAbort); });
}

// No method of the description has a validity condition.
HRESULT DDDataModel::ComputeMethodValidity(IHartKernel*, IHartComponentModel*, const std::string&,
                                           IHartMethod** Obj, bool* out) {
  // Obj is tested but not read, and the answer is the same for every name.
  if (!Obj || !out) return E_POINTER;
  *out = true;
  return S_OK;
}

// Forwards to ComputeVarAttrs, so the whole attribute request runs on the host's object, not a
// part of it that concerns the type alone.
HRESULT DDDataModel::ComputeVarType(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                    const std::string& Name, IHartVariable** Obj,
                                    IHartVariable** out) {
  if (!Obj || !out) return E_POINTER;
  ComPtr<DDDataModel> hold(this);
  KernelArg kernel(Kernel);
  ModelArg model(ComponentModel);
  *out = nullptr;
  // No Guarded is needed here, since ComputeVarAttrs brings its own. The temporary copies live
  // until the end of the full expression, so their raw pointers stay valid during the call.
  return ComputeVarAttrs(KernelArg(kernel).get(), ModelArg(model).get(), Name, Obj, out);
}

// The validity that the variable's own routine writes, computed on a stand-in of the variable
// so that the host's object is left as it is; true for a variable that writes no validity.
HRESULT DDDataModel::ComputeVarValidity(IHartKernel* Kernel, IHartComponentModel* ComponentModel,
                                        const std::string& Name, IHartVariable** Obj, bool* out) {
  if (!Obj || !out) return E_POINTER;
  ComPtr<DDDataModel> hold(this);
  KernelArg kernel(Kernel);
  ModelArg model(ComponentModel);
  *out = false;
  ByRef<IHartVariable> obj(Obj);
  // valid starts as true but reaches *out only on success, while *out is already false, so a
  // failed probe answers false together with its error code.
  bool valid = true;
  HRESULT hr = Guarded([&] { valid = ProbeValidity(kernel, model, Name, *obj); });
  if (SUCCEEDED(hr)) *out = valid;
  return hr;
}

namespace {

// The members that can be called late, in the order in which the class declares them. A member
// added to IDDDataModel needs an entry here to be among those given to LateBinding.
constexpr platform::MemberBinding kMembers[] = {
    platform::Bind<&IDDDataModel::GetCompilerAttrs>(),
    platform::Bind<&IDDDataModel::InitVariables>(),
    platform::Bind<&IDDDataModel::InitCommands>(),
    platform::Bind<&IDDDataModel::InitCollections>(),
    platform::Bind<&IDDDataModel::InitMenus>(),
    platform::Bind<&IDDDataModel::InitEditDisplays>(),
    platform::Bind<&IDDDataModel::InitMethods>(),
    platform::Bind<&IDDDataModel::InitRelations>(),
    platform::Bind<&IDDDataModel::InitArrays>(),
    platform::Bind<&IDDDataModel::ComputeArrayAttrs>(),
    platform::Bind<&IDDDataModel::ComputeCmdAttrs>(),
    platform::Bind<&IDDDataModel::ComputeCollectionAttrs>(),
    platform::Bind<&IDDDataModel::ComputeEditDisplayAttrs>(),
    platform::Bind<&IDDDataModel::ComputeMenuAttrs>(),
    platform::Bind<&IDDDataModel::ComputeMethodAttrs>(),
    platform::Bind<&IDDDataModel::ComputeRefreshSpecifier>(),
    platform::Bind<&IDDDataModel::ComputeUnitSpecifier>(),
    platform::Bind<&IDDDataModel::ComputeVarAttrs>(),
    platform::Bind<&IDDDataModel::ComputeWriteAsOneSpecifier>(),
    platform::Bind<&IDDDataModel::ExecuteMethodBody>(),
    platform::Bind<&IDDDataModel::ComputeMethodValidity>(),
    platform::Bind<&IDDDataModel::ComputeVarType>(),
    platform::Bind<&IDDDataModel::ComputeVarValidity>(),
};

// The binding is built on the first call and shared by all objects of the class. C++ runs this
// initialization once even when several threads arrive together, and tries it again on the next
// call if the constructor throws.
const platform::LateBinding& Binding() {
  static const platform::LateBinding binding(ThisModule(), IDDDataModel::iid, kMembers);
  return binding;
}

}  // namespace

// Late binding: both dispatch interfaces of the class serve the members of IDDDataModel, as
// the type library describes them.
HRESULT DDDataModel::GetTypeInfoCount(std::uint32_t* count) {
  return Binding().GetTypeInfoCount(count);
}
// The locale argument is ignored here and in the two members below, so the lcid a caller passes
// makes no difference.
HRESULT DDDataModel::GetTypeInfo(std::uint32_t index, std::uint32_t, platform::ITypeInfo** out) {
  return Binding().GetTypeInfo(index, out);
}
HRESULT DDDataModel::GetIDsOfNames(const std::string* names, std::uint32_t count, std::uint32_t,
                                   std::int32_t* dispids) {
  return Binding().GetIDsOfNames(names, count, dispids);
}
HRESULT DDDataModel::Invoke(std::int32_t dispid, std::uint32_t, std::uint16_t flags,
                            std::vector<Variant>& args, Variant* result) {
  // The entries of kMembers are bound to IDDDataModel, and the class has a second interface as
  // well, so the pointer is converted to that base before it is handed over.
  return Binding().Invoke(static_cast<IDDDataModel*>(this), dispid, flags, args, result);
}

}  // namespace frame
