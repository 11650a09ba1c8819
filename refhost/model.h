// The host's top-level objects: the component model with its item list and error log, and
// the kernel that resolves references at evaluation time.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "refhost/items.h"

namespace refhost::detail {

class ItemList final : public Record<ItemList, IHartItemList> {
 public:
  using Record::Record;
  HRESULT Add(IHartItem* item) override;
  HRESULT Item(IHartItemRef* ref, IHartItem** out) override;
  // The catalogue: each item as its reference, in the order added.
  nlohmann::json Json() const override;

  // The item added last whose reference has this name and kind (any kind when negative).
  ItemBase* Find(std::string_view name, std::int32_t kind) const;
  // Our items, in the order added.
  std::vector<ItemBase*> Items() const;

 private:
  bool Matches(std::size_t at, std::string_view name, std::int32_t kind) const;
  std::vector<ComPtr<IHartItem>> items_;
  std::vector<ItemBase*> ours_;  // the same entries, seen as our objects (null when foreign)
  // Positions by the reference name each item had when it was added.
  std::unordered_map<std::string, std::vector<std::size_t>> byName_;
};

class ErrorLog final : public Record<ErrorLog, IHartErrorLog> {
 public:
  using Record::Record;
  HRESULT ReportError(const std::string& message) override;
  nlohmann::json Json() const override { return messages_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  // Drops what was reported after the first `kept` messages.
  void KeepFirst(std::size_t kept) {
    if (kept < messages_.size()) messages_.resize(kept);
  }

 private:
  std::vector<std::string> messages_;
};

class ComponentModelObject final : public Record<ComponentModelObject, IHartComponentModel> {
 public:
  explicit ComponentModelObject(CorePtr core);
  HRESULT get_Items(IHartItemList** out) override;
  HRESULT get_ErrorLog(IHartErrorLog** out) override;
  HRESULT GetMethodContext(IHartItem* obj, const std::string& name,
                           IHartMethodContext** out) override;
  nlohmann::json Json() const override { return nullptr; }

  ItemList& Items() const { return *items_; }
  ErrorLog& Errors() const { return *errors_; }

 private:
  ComPtr<ItemList> items_;
  ComPtr<ErrorLog> errors_;
};

class KernelObject final : public Record<KernelObject, IHartKernel> {
 public:
  using Record::Record;
  HRESULT ResolveVariable(IHartItemRef* ref, IHartVariable** out) override;
  HRESULT ResolveItemArray(IHartItemRef* ref, IHartItemArray** out) override;
  HRESULT GetArrayElement(IHartItemArray* array, const Variant& index, IHartItem** out) override;
  HRESULT GetCollectionMember(IHartCollection* collection, const Variant& name,
                              IHartItem** out) override;
  HRESULT ResolveMethod(IHartItemRef* ref, IHartMethod** out) override;
  nlohmann::json Json() const override { return nullptr; }

 private:
  template <class T, class I>
  HRESULT Resolve(const char* member, IHartItemRef* ref, I** out);
  // The registered item that a reference names, evaluated on demand, as its generic view.
  void HandOut(IHartItemRef* ref, IHartItem** out);
};

}  // namespace refhost::detail
