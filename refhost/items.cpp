/*
 * Implements the property setters and getters of the host's item objects and turns what was
 * written into JSON. A component fills an object through the put and putref members; each value
 * lands in an optional, so a property never written stays distinct from one written as empty, zero
 * or false. Properties() starts the JSON with the kind and calls the class's WriteProperties for
 * the rest. Getters of attached lists yield null until a list is put, whereas a variable's class
 * set and type record and a command's transaction list exist from construction and are filled in
 * place.
 */
#include "refhost/items.h"

namespace refhost::detail {

using nlohmann::json;

// Only the "kind" entry is certain to be present; code that reads the result must give a default
// for every other key.
json ItemBase::Properties() const {
  json out = {{"kind", host::Int(kind_)}};
  WriteProperties(out);
  return out;
}

// A reference that is absent, null or not recognised by Ours falls through to the class name, so
// this can be called on an object that is not filled yet.
std::string ItemBase::Describe() const {
  if (HostObject* ref = Ours(Reference())) return ref->Describe();
  return ClassName();
}

// Gives the reference and not the attributes, so an item nested in another object's JSON does not
// expand its whole content there. Use Properties() for the attributes.
json ItemBase::Json() const {
  return ObjectJson(Reference());
}

// ---- variable --------------------------------------------------------------------------

Variable::Variable(CorePtr core)
    : ItemObject(core),
      classes_(platform::MakeObject<ClassSet>(core)),
      ownType_(platform::MakeObject<VarType>(core)) {}

HRESULT Variable::put_Label(const std::string& text) {
  return Put(kIface, "put_Label", label_, text);
}
HRESULT Variable::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}
HRESULT Variable::put_Validity(bool valid) {
  return Put(kIface, "put_Validity", validity_, valid);
}
HRESULT Variable::put_ConstantUnit(const std::string& unit) {
  return Put(kIface, "put_ConstantUnit", unit_, unit);
}
HRESULT Variable::get_Classes(IHartClassSet** out) {
  return GetRef(kIface, "get_Classes", classes_, out);
}

// Sets one direction per call and leaves the other optional untouched. Any flag that equals
// neither constant returns E_INVALIDARG and changes nothing.
HRESULT Variable::SetHandling(std::int32_t flag, bool value) {
  return Call(
      kIface, "SetHandling",
      [&] {
        // The flag is compared as a whole value and not tested bit by bit, so one call never sets
        // both directions.
        if (flag == host::Int(host::HandlingFlag::HandlingWrite))
          write_ = value;
        else if (flag == host::Int(host::HandlingFlag::HandlingRead))
          read_ = value;
        else
          return E_INVALIDARG;
        return S_OK;
      },
      flag, value);
}

// The test asks whether type_ is engaged, not whether its pointer is non-null. Until then the
// caller gets ownType_ and fills that record in place.
HRESULT Variable::get_Type(IHartVarType** out) {
  if (type_) return GetRef(kIface, "get_Type", *type_, out);
  return GetRef(kIface, "get_Type", ownType_, out);
}
// Once this has engaged type_, both get_Type and the JSON use it, and anything written to ownType_
// earlier no longer shows.
HRESULT Variable::putref_Type(IHartVarType* type) {
  return PutRef(kIface, "putref_Type", type_, type);
}
HRESULT Variable::putref_EditActions(IHartReferenceList* list) {
  return PutRef(kIface, "putref_EditActions", editActions_, list);
}

// Succeeds with an empty Variant both when the variable has no reference yet and when no value is
// stored under its name; only a null out fails.
HRESULT Variable::get_Value(Variant* out) {
  return Call(kIface, "get_Value", [&] {
    if (!out) return E_POINTER;
    *out = Variant();
    // Values live in the core under the item's name, not in this object, so two objects with the
    // same name read the same value.
    const auto& values = core().values;
    if (IHartItemRef* ref = Reference()) {
      const std::string& name = InfoOf(ref).name;
      auto it = values.find(name);
      if (it != values.end()) *out = it->second;
      // Records the read even when no value was found, with the empty Variant. Reads made while
      // the core is suspended are the host's own and must not replace the last one noted.
      if (!core().Suspended()) core().lastRead = ValueRead{name, *out};
    }
    return S_OK;
  });
}

void Variable::WriteProperties(json& out) const {
  Optional(out, "Label", label_);
  Optional(out, "Help", help_);
  Optional(out, "Validity", validity_);
  Optional(out, "ConstantUnit", unit_);
  // The class set always exists, so Touched() and not a null test decides whether it was used.
  if (classes_->Touched()) out["Classes"] = classes_->Json();
  // A flag never set keeps the host's default: readable and writable.
  if (read_ || write_)
    out["Handling"] = {{"Read", read_.value_or(true)}, {"Write", write_.value_or(true)}};
  Optional(out, "EditActions", editActions_);
  // An attached type wins; the variable's own record is written only when there is none and
  // something touched it.
  if (type_)
    Optional(out, "Type", type_);
  else if (ownType_->Touched())
    out["Type"] = ownType_->Json();
}

// ---- command ---------------------------------------------------------------------------

Command::Command(CorePtr core)
    : ItemObject(core), transactions_(platform::MakeObject<TransactionList>(core)) {}

HRESULT Command::put_Number(std::int32_t number) {
  return Put(kIface, "put_Number", number_, number);
}
HRESULT Command::put_Operation(std::int32_t operation) {
  return Put(kIface, "put_Operation", operation_, operation);
}
// There is no putref for this list: the one made in the constructor is handed out, and what is
// added to it becomes part of the command.
HRESULT Command::get_Transactions(IHartTransactionList** out) {
  return GetRef(kIface, "get_Transactions", transactions_, out);
}
HRESULT Command::putref_ResponseCodes(IHartResponseCodeList* list) {
  return PutRef(kIface, "putref_ResponseCodes", responseCodes_, list);
}
// value_or(nullptr) covers the case where no list was ever put; the caller then gets a null
// object.
HRESULT Command::get_ResponseCodes(IHartResponseCodeList** out) {
  return GetRef(kIface, "get_ResponseCodes", responseCodes_.value_or(nullptr), out);
}

void Command::WriteProperties(json& out) const {
  Optional(out, "Number", number_);
  Optional(out, "Operation", operation_);
  // An empty list is left out altogether, so readers of "Transactions" have to supply an empty
  // array as default.
  if (!transactions_->Entries().empty()) out["Transactions"] = transactions_->Json();
  Optional(out, "ResponseCodes", responseCodes_);
}

// ---- menu and method -------------------------------------------------------------------

HRESULT Menu::put_Label(const std::string& text) {
  return Put(kIface, "put_Label", label_, text);
}
HRESULT Menu::putref_Items(IHartMenuItemList* list) {
  return PutRef(kIface, "putref_Items", items_, list);
}
HRESULT Menu::get_Items(IHartMenuItemList** out) {
  return GetRef(kIface, "get_Items", items_.value_or(nullptr), out);
}

void Menu::WriteProperties(json& out) const {
  Optional(out, "Label", label_);
  Optional(out, "Items", items_);
}

HRESULT Method::put_Label(const std::string& text) {
  return Put(kIface, "put_Label", label_, text);
}
HRESULT Method::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}

void Method::WriteProperties(json& out) const {
  Optional(out, "Label", label_);
  Optional(out, "Help", help_);
}

// ---- collection and item array ---------------------------------------------------------

HRESULT Collection::put_Label(const std::string& text) {
  return Put(kIface, "put_Label", label_, text);
}
HRESULT Collection::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}
HRESULT Collection::putref_Members(IHartMemberList* list) {
  return PutRef(kIface, "putref_Members", members_, list);
}
HRESULT Collection::get_Members(IHartMemberList** out) {
  return GetRef(kIface, "get_Members", members_.value_or(nullptr), out);
}
// Returns null in three cases: no list was put, the pointer put is null, or the list is of another
// class. The pointer is borrowed and lasts only while members_ holds the list.
const MemberList* Collection::Members() const {
  return members_ ? dynamic_cast<const MemberList*>(members_->get()) : nullptr;
}

void Collection::WriteProperties(json& out) const {
  Optional(out, "Label", label_);
  Optional(out, "Help", help_);
  Optional(out, "Members", members_);
}

HRESULT ItemArray::put_Label(const std::string& text) {
  return Put(kIface, "put_Label", label_, text);
}
HRESULT ItemArray::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}
HRESULT ItemArray::putref_Elements(IHartElementList* list) {
  return PutRef(kIface, "putref_Elements", elements_, list);
}
HRESULT ItemArray::get_Elements(IHartElementList** out) {
  return GetRef(kIface, "get_Elements", elements_.value_or(nullptr), out);
}
// Follows the same rule as Collection::Members(): null for no list, a null list or one of another
// class, and otherwise a borrowed pointer tied to elements_.
const ElementList* ItemArray::Elements() const {
  return elements_ ? dynamic_cast<const ElementList*>(elements_->get()) : nullptr;
}

void ItemArray::WriteProperties(json& out) const {
  Optional(out, "Label", label_);
  Optional(out, "Help", help_);
  Optional(out, "Elements", elements_);
}

// ---- relations -------------------------------------------------------------------------

HRESULT UnitRelation::putref_UnitVariable(IHartItemRef* ref) {
  // The class offers no getter for this reference; it is read back only through the "UnitVariable"
  // entry of the JSON.
  return PutRef(kIface, "putref_UnitVariable", unit_, ref);
}
HRESULT UnitRelation::putref_Items(IHartItemRefList* list) {
  return PutRef(kIface, "putref_Items", items_, list);
}
HRESULT UnitRelation::get_Items(IHartItemRefList** out) {
  return GetRef(kIface, "get_Items", items_.value_or(nullptr), out);
}

void UnitRelation::WriteProperties(json& out) const {
  Optional(out, "UnitVariable", unit_);
  Optional(out, "Items", items_);
}

HRESULT RefreshRelation::putref_RefreshItems(IHartItemRefList* list) {
  return PutRef(kIface, "putref_RefreshItems", refresh_, list);
}
HRESULT RefreshRelation::get_RefreshItems(IHartItemRefList** out) {
  return GetRef(kIface, "get_RefreshItems", refresh_.value_or(nullptr), out);
}
HRESULT RefreshRelation::putref_TriggerItems(IHartItemRefList* list) {
  return PutRef(kIface, "putref_TriggerItems", trigger_, list);
}
HRESULT RefreshRelation::get_TriggerItems(IHartItemRefList** out) {
  return GetRef(kIface, "get_TriggerItems", trigger_.value_or(nullptr), out);
}

// The two lists are independent, so a relation with only one of them put writes only that one.
void RefreshRelation::WriteProperties(json& out) const {
  Optional(out, "RefreshItems", refresh_);
  Optional(out, "TriggerItems", trigger_);
}

HRESULT WriteAsOneRelation::putref_Items(IHartRelationMemberList* list) {
  return PutRef(kIface, "putref_Items", items_, list);
}
HRESULT WriteAsOneRelation::get_Items(IHartRelationMemberList** out) {
  return GetRef(kIface, "get_Items", items_.value_or(nullptr), out);
}

void WriteAsOneRelation::WriteProperties(json& out) const {
  Optional(out, "Items", items_);
}

}  // namespace refhost::detail
