/*
 * Turns an array path into the item or reference it names, asking the kernel anew for each
 * request. The two entry points for variables and menu items differ in the kinds they accept; both
 * pass through ResolvePathReference, which gets the member from ResolvePathMember, which in turn
 * gets its element from ResolveElement. A missing item or a wrong kind travels back as an empty
 * pointer, after a diagnostic has been reported at the level that found it.
 */
#include "frame/array_path.h"

#include <string>

#include "frame/checked.h"
#include "frame/variable.h"

namespace frame {

ComPtr<IHartItem> ResolveElement(const KernelArg& Kernel, std::string_view array,
                                 std::int16_t index, std::string_view indexVariable) {
  ComPtr<IHartItemArray> resolved = ResolveItemArray(Kernel, array);
  ComPtr<IHartItem> arrayItem = Get(resolved, &IHartItemArray::get_AsItem);
  // The name decides, not the number: with an index variable present the constant is ignored, as
  // with the 0 that the second At overload stores.
  const Variant value = indexVariable.empty() ? Variant::I2(index) : ValueOf(Kernel, indexVariable);
  ComPtr<IHartItemArray> arrayView = Get(arrayItem, &IHartItem::get_AsItemArray);
  return CallGet<IHartItem>(Kernel, &IHartKernel::GetArrayElement, arrayView.get(), value);
}

ComPtr<IHartItem> ResolvePathMember(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                    const ArrayPath& path, std::string_view nothing) {
  ComPtr<IHartItem> element = ResolveElement(Kernel, path.array, path.index, path.indexVariable);

  ComPtr<IHartItem> member;
  if (!element) {
    // There is no return here on purpose of the check below: member stays empty, so a missing
    // element is reported twice.
    ReportDiagnostic(ComponentModel, nothing);
  } else {
    ComPtr<IHartCollection> collection = Get(element, &IHartItem::get_AsCollection);
    member = CallGet<IHartItem>(Kernel, &IHartKernel::GetCollectionMember, collection.get(),
                                Variant::Str(std::string(path.member)));
  }
  if (!member) ReportDiagnostic(ComponentModel, nothing);
  return member;
}

ComPtr<IHartItemRef> ResolvePathReference(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                          const ArrayPath& path, const ReferenceSite& site,
                                          std::span<const ReferenceKind> accepted) {
  ComPtr<IHartItem> member = ResolvePathMember(Kernel, ComponentModel, path, site.nothing);
  // No report at this point, because ResolvePathMember has already made it.
  if (!member) return nullptr;
  ComPtr<IHartItemRef> ref = Get(member, &IHartItem::get_Reference);
  bool found = false;
  // The loop does not stop at a match. With the four menu kinds get_Kind is called four times,
  // even when the first comparison succeeds. An empty list leaves found false and ends in the
  // wrong-kind report.
  for (ReferenceKind kind : accepted) {
    std::int32_t actual = 0;
    Call(ref, &IHartItemRef::get_Kind, &actual);
    found |= actual == Int(kind);
  }
  if (found) return ref;
  ReportDiagnostic(ComponentModel, site.wrongKind);
  return nullptr;
}

ComPtr<IHartItemRef> ResolveVariablePath(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                         const ArrayPath& path, const ReferenceSite& site) {
  static constexpr ReferenceKind kVariable[] = {ReferenceKind::Variable};
  return ResolvePathReference(Kernel, ComponentModel, path, site, kVariable);
}

ComPtr<IHartItemRef> ResolveMenuItemPath(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                         const ArrayPath& path, const ReferenceSite& site) {
  static constexpr ReferenceKind kShowable[] = {ReferenceKind::Variable, ReferenceKind::Menu,
                                                ReferenceKind::EditDisplay, ReferenceKind::Method};
  return ResolvePathReference(Kernel, ComponentModel, path, site, kShowable);
}

}  // namespace frame
