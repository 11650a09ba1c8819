// The host's item objects. One object is both the item's typed interface (IHartVariable ...)
// and its generic view (IHartItem), so AsItem hands back the same object and no reference
// cycle arises. The two interfaces share the member get_Reference; small adapters route each
// interface's slot to its own implementation so that the call log names the right one.
#pragma once
#include <optional>
#include <string>

#include "refhost/records.h"

namespace refhost::detail {

// Routes IHartItem::get_Reference to ViewReference.
struct ItemView : IHartItem {
  HRESULT get_Reference(IHartItemRef** out) final { return ViewReference(out); }
  virtual HRESULT ViewReference(IHartItemRef** out) = 0;
};

// Routes the typed interface's get_Reference to TypedReference.
template <class I>
struct TypedItem : I {
  HRESULT get_Reference(IHartItemRef** out) final { return TypedReference(out); }
  virtual HRESULT TypedReference(IHartItemRef** out) = 0;
};

// The evaluating member of IDDDataModel for each item interface.
template <class I>
struct Evaluator;
#define REFHOST_EVALUATOR(I, Member, Kind)                      \
  template <>                                                   \
  struct Evaluator<host::I> {                                   \
    static constexpr auto member = &host::IDDDataModel::Member; \
    static constexpr auto kind = host::ReferenceKind::Kind;     \
  };
REFHOST_EVALUATOR(IHartVariable, ComputeVarAttrs, Variable)
REFHOST_EVALUATOR(IHartCommand, ComputeCmdAttrs, Command)
REFHOST_EVALUATOR(IHartMenu, ComputeMenuAttrs, Menu)
REFHOST_EVALUATOR(IHartEditDisplay, ComputeEditDisplayAttrs, EditDisplay)
REFHOST_EVALUATOR(IHartMethod, ComputeMethodAttrs, Method)
REFHOST_EVALUATOR(IHartRefreshRelation, ComputeRefreshSpecifier, RefreshRelation)
REFHOST_EVALUATOR(IHartUnitRelation, ComputeUnitSpecifier, UnitRelation)
REFHOST_EVALUATOR(IHartWriteAsOneRelation, ComputeWriteAsOneSpecifier, WriteAsOneRelation)
REFHOST_EVALUATOR(IHartItemArray, ComputeArrayAttrs, ItemArray)
REFHOST_EVALUATOR(IHartCollection, ComputeCollectionAttrs, Collection)
#undef REFHOST_EVALUATOR

// What the host knows of every item, whatever its kind.
class ItemBase : public HostObject {
 public:
  ItemBase(CorePtr core, host::ReferenceKind kind) : HostObject(std::move(core)), kind_(kind) {}

  host::ReferenceKind Kind() const { return kind_; }
  // The generic view (no new reference).
  virtual IHartItem* View() = 0;
  // Calls the component's evaluating member of this kind on this object.
  virtual HRESULT Compute(const std::string& name) = 0;
  // The written properties, in the dump's form, with "kind".
  nlohmann::json Properties() const;
  // The item's own reference as last put, or empty.
  IHartItemRef* Reference() const { return reference_ ? reference_->get() : nullptr; }

  // "name/kind" of its reference, or the class name before it has one.
  std::string Describe() const override;
  // Held by another object, an item appears as its reference.
  nlohmann::json Json() const override;

  // Set once the host asked the component for the item's attributes.
  bool evaluated = false;

 protected:
  virtual void WriteProperties(nlohmann::json& out) const = 0;
  virtual const char* ClassName() const = 0;
  std::optional<ComPtr<IHartItemRef>> reference_;

 private:
  host::ReferenceKind kind_;
};

// Calls an evaluating member of the component on an object, as a host does: the object goes
// by reference, the output is released.
template <class I>
HRESULT ComputeOn(Core& core, I* object, const std::string& name) {
  if (!core.model) return E_POINTER;
  I* slot = object;
  slot->AddRef();
  I* out = nullptr;
  HRESULT hr = (core.model.get()->*Evaluator<I>::member)(core.KernelInterface(),
                                                         core.ModelInterface(), name, &slot, &out);
  if (slot) slot->Release();
  if (out) out->Release();
  return hr;
}

template <class Derived, class I>
class ItemObject : public Implements<Derived, TypedItem<I>, ItemView>, public ItemBase {
 public:
  static constexpr const char* kIface = Names<I>::iface;
  static constexpr const char* kView = "IHartItem";
  explicit ItemObject(CorePtr core) : ItemBase(std::move(core), Evaluator<I>::kind) {}

  HRESULT put_Reference(IHartItemRef* ref) override {
    return PutRef(kIface, "put_Reference", reference_, ref);
  }
  HRESULT TypedReference(IHartItemRef** out) override {
    return GetRef(kIface, "get_Reference", reference_.value_or(nullptr), out);
  }
  HRESULT get_AsItem(IHartItem** out) override { return GetRef(kIface, "get_AsItem", View(), out); }

  HRESULT ViewReference(IHartItemRef** out) override {
    return GetRef(kView, "get_Reference", reference_.value_or(nullptr), out);
  }
  HRESULT get_AsVariable(IHartVariable** out) override { return As(out, "get_AsVariable"); }
  HRESULT get_AsMethod(IHartMethod** out) override { return As(out, "get_AsMethod"); }
  HRESULT get_AsItemArray(IHartItemArray** out) override { return As(out, "get_AsItemArray"); }
  HRESULT get_AsCollection(IHartCollection** out) override { return As(out, "get_AsCollection"); }

  IHartItem* View() override { return static_cast<ItemView*>(this); }
  I* TypedView() { return static_cast<TypedItem<I>*>(this); }
  HRESULT Compute(const std::string& name) override {
    return ComputeOn<I>(core(), TypedView(), name);
  }

 protected:
  const char* ClassName() const override { return Names<I>::cls; }

 private:
  // The typed view when the item is of that kind, else an empty result.
  template <class Want>
  HRESULT As(Want** out, const char* member) {
    Want* self = nullptr;
    if constexpr (std::is_same_v<Want, I>) self = TypedView();
    return GetRef(kView, member, self, out);
  }
};

class Variable final : public ItemObject<Variable, IHartVariable> {
 public:
  explicit Variable(CorePtr core);
  HRESULT put_Label(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  HRESULT put_Validity(bool valid) override;
  HRESULT put_ConstantUnit(const std::string& unit) override;
  HRESULT get_Classes(IHartClassSet** out) override;
  HRESULT SetHandling(std::int32_t flag, bool value) override;
  HRESULT get_Type(IHartVarType** out) override;
  HRESULT putref_Type(IHartVarType* type) override;
  HRESULT putref_EditActions(IHartReferenceList* list) override;
  HRESULT get_Value(Variant* out) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<std::string> label_, help_, unit_;
  std::optional<bool> validity_;
  ComPtr<ClassSet> classes_;
  std::optional<bool> read_, write_;
  ComPtr<VarType> ownType_;                   // the record the host gave the variable
  std::optional<ComPtr<IHartVarType>> type_;  // set by putref_Type
  std::optional<ComPtr<IHartReferenceList>> editActions_;
};

class Command final : public ItemObject<Command, IHartCommand> {
 public:
  explicit Command(CorePtr core);
  HRESULT put_Number(std::int32_t number) override;
  HRESULT put_Operation(std::int32_t operation) override;
  HRESULT get_Transactions(IHartTransactionList** out) override;
  HRESULT putref_ResponseCodes(IHartResponseCodeList* list) override;
  HRESULT get_ResponseCodes(IHartResponseCodeList** out) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<std::int32_t> number_, operation_;
  ComPtr<TransactionList> transactions_;
  std::optional<ComPtr<IHartResponseCodeList>> responseCodes_;
};

class Menu final : public ItemObject<Menu, IHartMenu> {
 public:
  using ItemObject::ItemObject;
  HRESULT put_Label(const std::string& text) override;
  HRESULT putref_Items(IHartMenuItemList* list) override;
  HRESULT get_Items(IHartMenuItemList** out) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<std::string> label_;
  std::optional<ComPtr<IHartMenuItemList>> items_;
};

class Method final : public ItemObject<Method, IHartMethod> {
 public:
  using ItemObject::ItemObject;
  HRESULT put_Label(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<std::string> label_, help_;
};

class Collection final : public ItemObject<Collection, IHartCollection> {
 public:
  using ItemObject::ItemObject;
  HRESULT put_Label(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  HRESULT putref_Members(IHartMemberList* list) override;
  HRESULT get_Members(IHartMemberList** out) override;
  // The attached member list when it is one of ours.
  const MemberList* Members() const;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<std::string> label_, help_;
  std::optional<ComPtr<IHartMemberList>> members_;
};

class ItemArray final : public ItemObject<ItemArray, IHartItemArray> {
 public:
  using ItemObject::ItemObject;
  HRESULT put_Label(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  HRESULT putref_Elements(IHartElementList* list) override;
  HRESULT get_Elements(IHartElementList** out) override;
  // The attached element list when it is one of ours.
  const ElementList* Elements() const;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<std::string> label_, help_;
  std::optional<ComPtr<IHartElementList>> elements_;
};

class UnitRelation final : public ItemObject<UnitRelation, IHartUnitRelation> {
 public:
  using ItemObject::ItemObject;
  HRESULT putref_UnitVariable(IHartItemRef* ref) override;
  HRESULT putref_Items(IHartItemRefList* list) override;
  HRESULT get_Items(IHartItemRefList** out) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<ComPtr<IHartItemRef>> unit_;
  std::optional<ComPtr<IHartItemRefList>> items_;
};

class RefreshRelation final : public ItemObject<RefreshRelation, IHartRefreshRelation> {
 public:
  using ItemObject::ItemObject;
  HRESULT putref_RefreshItems(IHartItemRefList* list) override;
  HRESULT get_RefreshItems(IHartItemRefList** out) override;
  HRESULT putref_TriggerItems(IHartItemRefList* list) override;
  HRESULT get_TriggerItems(IHartItemRefList** out) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<ComPtr<IHartItemRefList>> refresh_, trigger_;
};

class WriteAsOneRelation final : public ItemObject<WriteAsOneRelation, IHartWriteAsOneRelation> {
 public:
  using ItemObject::ItemObject;
  HRESULT putref_Items(IHartRelationMemberList* list) override;
  HRESULT get_Items(IHartRelationMemberList** out) override;

 protected:
  void WriteProperties(nlohmann::json& out) const override;

 private:
  std::optional<ComPtr<IHartRelationMemberList>> items_;
};

// The catalogue registers no edit displays; the class exists so that a host can hand one to
// ComputeEditDisplayAttrs.
class EditDisplay final : public ItemObject<EditDisplay, IHartEditDisplay> {
 public:
  using ItemObject::ItemObject;

 protected:
  void WriteProperties(nlohmann::json&) const override {}
};

}  // namespace refhost::detail
