/*
 * Fills collections and item arrays with host records through a reference to the caller's object,
 * which must outlive the wrapper. The list has to be attached first, since each add fetches it
 * from the object again, and an empty list reference ends the request with E_POINTER. An entry
 * gets its texts before it is added, so a failure while it is being filled leaves the list as it
 * was.
 */
#include "frame/collection.h"

#include <string>

#include "frame/variable.h"

namespace frame {

void Collection::Help(std::string_view text) {
  Call(obj_, &IHartCollection::put_Help, std::string(text));
}
void Collection::Label(std::string_view text) {
  Call(obj_, &IHartCollection::put_Label, std::string(text));
}

void Collection::NewMembers() {
  ComPtr<IHartMemberList> list = Create<IHartMemberList>(clsid::HartMemberList);
  Call(obj_, &IHartCollection::putref_Members, list.get());
}

void Collection::Member(std::string_view name, std::string_view variable,
                        std::string_view description, std::string_view help) {
  ComPtr<IHartMember> member = Create<IHartMember>(clsid::HartMember);
  Call(member, &IHartMember::put_Name, std::string(name));
  // ref keeps the new reference alive while its raw pointer is handed to the host.
  ComPtr<IHartItemRef> ref = NewItemRef(variable, ReferenceKind::Variable);
  Call(member, &IHartMember::putref_Reference, ref.get());
  Call(member, &IHartMember::put_Description, std::string(description));
  Call(member, &IHartMember::put_Help, std::string(help));
  ComPtr<IHartMemberList> list = Get(obj_, &IHartCollection::get_Members);
  Call(list, &IHartMemberList::Add, member.get());
}

void ItemArray::Help(std::string_view text) {
  Call(obj_, &IHartItemArray::put_Help, std::string(text));
}
void ItemArray::Label(std::string_view text) {
  Call(obj_, &IHartItemArray::put_Label, std::string(text));
}

void ItemArray::NewElements() {
  ComPtr<IHartElementList> list = Create<IHartElementList>(clsid::HartElementList);
  Call(obj_, &IHartItemArray::putref_Elements, list.get());
}

ComPtr<IHartElement> ItemArray::NewElement(std::int16_t index) {
  ComPtr<IHartElement> element = Create<IHartElement>(clsid::HartElement);
  Call(element, &IHartElement::put_Index, index);
  return element;
}

// Only element is checked for being empty; an empty ref reaches the host as a null pointer.
void ItemArray::Refer(const ComPtr<IHartElement>& element, const ComPtr<IHartItemRef>& ref) {
  Call(element, &IHartElement::putref_Reference, ref.get());
}

// Does not test whether the element has a reference, so call Refer first if the element is to
// enter the list with one.
void ItemArray::Append(const ComPtr<IHartElement>& element, std::string_view description,
                       std::string_view help) {
  Call(element, &IHartElement::put_Description, std::string(description));
  Call(element, &IHartElement::put_Help, std::string(help));
  ComPtr<IHartElementList> list = Get(obj_, &IHartItemArray::get_Elements);
  Call(list, &IHartElementList::Add, element.get(), 0, 0);
}

void ItemArray::CollectionElement(std::int16_t index, std::string_view collection,
                                  std::string_view description, std::string_view help) {
  ComPtr<IHartElement> element = NewElement(index);
  Refer(element, NewItemRef(collection, ReferenceKind::Collection));
  Append(element, description, help);
}

}  // namespace frame
