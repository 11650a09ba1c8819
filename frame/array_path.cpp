#include "frame/array_path.h"

#include <string>

#include "frame/checked.h"
#include "frame/variable.h"

namespace frame {

ComPtr<IHartItem> ResolvePathMember(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                    const ArrayPath& path, std::string_view nothing) {
  ComPtr<IHartItemRef> arrayRef = NewItemRef(path.array, ReferenceKind::ItemArray);
  ComPtr<IHartItemArray> array =
      CallGet<IHartItemArray>(Kernel, &IHartKernel::ResolveItemArray, arrayRef.get());
  ComPtr<IHartItem> arrayItem = Get(array, &IHartItemArray::get_AsItem);
  const Variant index =
      path.indexVariable.empty() ? Variant::I2(path.index) : ValueOf(Kernel, path.indexVariable);
  ComPtr<IHartItemArray> arrayView = Get(arrayItem, &IHartItem::get_AsItemArray);
  ComPtr<IHartItem> element =
      CallGet<IHartItem>(Kernel, &IHartKernel::GetArrayElement, Deref(arrayView), index);

  ComPtr<IHartItem> member;
  if (!element) {
    ReportDiagnostic(ComponentModel, nothing);
  } else {
    ComPtr<IHartCollection> collection = Get(element, &IHartItem::get_AsCollection);
    member = CallGet<IHartItem>(Kernel, &IHartKernel::GetCollectionMember, Deref(collection),
                                Variant::Str(std::string(path.member)));
  }
  if (!member) ReportDiagnostic(ComponentModel, nothing);
  return member;
}

ComPtr<IHartItemRef> ResolveVariablePath(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                         const ArrayPath& path, const ReferenceSite& site) {
  ComPtr<IHartItem> member = ResolvePathMember(Kernel, ComponentModel, path, site.nothing);
  if (!member) return nullptr;
  ComPtr<IHartItemRef> ref = Get(member, &IHartItem::get_Reference);
  std::int32_t kind = 0;
  Call(ref, &IHartItemRef::get_Kind, &kind);
  if (kind == Int(ReferenceKind::Variable)) return ref;
  ReportDiagnostic(ComponentModel, site.wrongKind);
  return nullptr;
}

}  // namespace frame
