// Array paths in methods, resolved anew every time the body reaches one.
#include "frame/variable.h"
#include "methods/runtime/run.h"

namespace methods {

using frame::Call;
using frame::CallGet;
using frame::Get;
using platform::ComPtr;
using platform::Variant;

namespace {

std::int32_t KindOf(const ComPtr<host::IHartItem>& item, ComPtr<host::IHartItemRef>* ref) {
  *ref = Get(item, &host::IHartItem::get_Reference);
  std::int32_t kind = 0;
  Call(*ref, &host::IHartItemRef::get_Kind, &kind);
  return kind;
}

}  // namespace

std::string Run::NameOf(const VarName& name) {
  return name.path_ ? Resolve(*name.path_) : std::string(name.name_);
}

// A new reference to the item array, resolved by the kernel; the element of the index (the
// constant, or the index variable's value as the context gives it); the element's collection,
// when the element is one; the member of that name, when it is a variable. A missing array or
// element gives "!Nothing!" silently; every other miss reports one diagnostic.
std::string Run::ResolvePath(const MethodPath& at) {
  const frame::ArrayPath& path = at.path;
  ComPtr<host::IHartItemRef> arrayRef =
      frame::NewItemRef(path.array, host::ReferenceKind::ItemArray);
  ComPtr<host::IHartItemArray> array =
      CallGet<host::IHartItemArray>(kernel_, &host::IHartKernel::ResolveItemArray, arrayRef.get());
  if (!array) return std::string(kNothing);

  const std::int16_t index =
      path.indexVariable.empty() ? path.index : GetIntegerValue(path.indexVariable);
  ComPtr<host::IHartItem> element = CallGet<host::IHartItem>(
      kernel_, &host::IHartKernel::GetArrayElement, array.get(), Variant::I2(index));
  if (!element) return std::string(kNothing);

  ComPtr<host::IHartItemRef> ref;
  if (KindOf(element, &ref) != host::Int(host::ReferenceKind::Collection)) {
    frame::ReportDiagnostic(model_, at.site.notCollection);
    return std::string(kNothing);
  }
  ComPtr<host::IHartCollection> collection = Get(element, &host::IHartItem::get_AsCollection);
  if (!collection) return std::string(kNothing);

  ComPtr<host::IHartItem> member =
      CallGet<host::IHartItem>(kernel_, &host::IHartKernel::GetCollectionMember, collection.get(),
                               Variant::Str(std::string(path.member)));
  std::string_view report;
  std::string name(kNothing);
  if (!member)
    report = at.site.nothing;
  else if (KindOf(member, &ref) != host::Int(host::ReferenceKind::Variable))
    report = at.site.notVariable;
  else
    Call(ref, &host::IHartItemRef::get_Name, &name);
  if (!report.empty()) frame::ReportDiagnostic(model_, report);
  return name;
}

// Path resolution calls the host: the floating-point status starts afresh after it.
std::string Run::Resolve(const MethodPath& path) {
  std::string name = ResolvePath(path);
  fp_.Clear();
  return name;
}

}  // namespace methods
