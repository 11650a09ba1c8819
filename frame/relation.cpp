/*
 * Fills the three kinds of relation objects through their list properties. A New call must attach
 * a list before the first addition, because an addition fetches the list from the host object and
 * keeps no copy here. Plain names become new variable references at once, while array paths are
 * resolved first and may yield none. The wrappers hold the caller's object by reference, so it
 * must outlive them.
 */
#include "frame/relation.h"

#include "frame/variable.h"

namespace frame {
namespace {

// The setter comes as a member pointer, so this one template serves unit, refresh and trigger
// lists.
template <class T, class Obj>
void AttachNewList(const ComPtr<Obj>& obj, HRESULT (T::*putref)(IHartItemRefList*)) {
  ComPtr<IHartItemRefList> list = Create<IHartItemRefList>(clsid::HartItemRefList);
  Call(obj, putref, list.get());
}

template <class T, class Obj>
void AddToList(const ComPtr<Obj>& obj, HRESULT (T::*getter)(IHartItemRefList**),
               const ComPtr<IHartItemRef>& ref) {
  ComPtr<IHartItemRefList> list = Get(obj, getter);
  Call(list, &IHartItemRefList::Add, ref.get());
}

ComPtr<IHartItemRef> VariableRef(std::string_view variable) {
  return NewItemRef(variable, ReferenceKind::Variable);
}

}  // namespace

void UnitRelation::UnitVariable(std::string_view variable) {
  Call(obj_, &IHartUnitRelation::putref_UnitVariable, VariableRef(variable).get());
}
void UnitRelation::NewItems() {
  AttachNewList(obj_, &IHartUnitRelation::putref_Items);
}
void UnitRelation::Item(std::string_view variable) {
  AddToList(obj_, &IHartUnitRelation::get_Items, VariableRef(variable));
}

void RefreshRelation::NewRefreshItems() {
  AttachNewList(obj_, &IHartRefreshRelation::putref_RefreshItems);
}
void RefreshRelation::RefreshItem(std::string_view variable) {
  AddToList(obj_, &IHartRefreshRelation::get_RefreshItems, VariableRef(variable));
}
void RefreshRelation::RefreshPath(const ArrayPath& path, const ReferenceSite& site) {
  // The path is resolved before the list is fetched, so an unresolved path leaves the relation
  // untouched.
  if (ComPtr<IHartItemRef> ref = ResolveVariablePath(kernel_, model_, path, site))
    AddToList(obj_, &IHartRefreshRelation::get_RefreshItems, ref);
}
void RefreshRelation::NewTriggerItems() {
  AttachNewList(obj_, &IHartRefreshRelation::putref_TriggerItems);
}
void RefreshRelation::TriggerItem(std::string_view variable) {
  AddToList(obj_, &IHartRefreshRelation::get_TriggerItems, VariableRef(variable));
}
void RefreshRelation::TriggerPath(const ArrayPath& path, const ReferenceSite& site) {
  if (ComPtr<IHartItemRef> ref = ResolveVariablePath(kernel_, model_, path, site))
    AddToList(obj_, &IHartRefreshRelation::get_TriggerItems, ref);
}

// Members need a list type of their own, so AttachNewList, which makes item-reference lists, does
// not fit here.
void WriteAsOneRelation::NewItems() {
  ComPtr<IHartRelationMemberList> list =
      Create<IHartRelationMemberList>(clsid::HartRelationMemberList);
  Call(obj_, &IHartWriteAsOneRelation::putref_Items, list.get());
}

void WriteAsOneRelation::Member(std::string_view variable) {
  ComPtr<IHartItemRef> ref = VariableRef(variable);
  ComPtr<IHartRelationMember> member = Create<IHartRelationMember>(clsid::HartRelationMember);
  // The reference is put before the member is added, so the list receives a complete member.
  Call(member, &IHartRelationMember::putref_Reference, ref.get());
  ComPtr<IHartRelationMemberList> list = Get(obj_, &IHartWriteAsOneRelation::get_Items);
  Call(list, &IHartRelationMemberList::Add, member.get(), 0, 0);
}

}  // namespace frame
