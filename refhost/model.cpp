/*
 * Keeps the host's registered items and reported errors, and turns references into evaluated
 * items. A kernel call reads name and kind from the reference, asks Core::FindItem, which searches
 * the item list, and has Core::EnsureEvaluated compute the item before its view is handed out. The
 * core is the shared state through which the kernel reaches the list. A reference that names no
 * registered item is no failure: the result is S_OK with a null out pointer.
 */
#include "refhost/model.h"

#include "refhost/method_context.h"

namespace refhost::detail {

using nlohmann::json;

// ---- item list -------------------------------------------------------------------------

HRESULT ItemList::Add(IHartItem* item) {
  return Call(
      kIface, "Add",
      [&] {
        if (!item) return E_POINTER;
        auto* ours = dynamic_cast<ItemBase*>(item);
        // The position is taken before the push below, so it is the slot this item is about to
        // fill. An item without a reference yet is not indexed and can be found only by the full
        // scan in Find.
        if (ours && ours->Reference())
          byName_[InfoOf(ours->Reference()).name].push_back(items_.size());
        items_.emplace_back(item);
        // Pushed for foreign items as well, because one position must mean the same entry in
        // items_ and ours_.
        ours_.push_back(ours);
        return S_OK;
      },
      item);
}

HRESULT ItemList::Item(IHartItemRef* ref, IHartItem** out) {
  // Cleared ahead of Call, so the caller holds null and no stale pointer whichever way the call
  // ends.
  if (out) *out = nullptr;
  return Call(
      kIface, "Item",
      [&] {
        if (!out || !ref) return E_POINTER;
        RefInfo info = InfoOf(ref);
        if (ItemBase* found = Find(info.name, info.kind)) {
          *out = found->View();
          (*out)->AddRef();
        }
        return S_OK;
      },
      ref);
}

json ItemList::Json() const {
  json out = json::array();
  for (const ComPtr<IHartItem>& item : items_) out.push_back(ObjectJson(item));
  return out;
}

bool ItemList::Matches(std::size_t at, std::string_view name, std::int32_t kind) const {
  if (!ours_[at]) return false;
  // Compares the reference as it is now, since the name under which byName_ filed the item may be
  // out of date.
  RefInfo info = InfoOf(ours_[at]->Reference());
  return info.name == name && (kind < 0 || info.kind == kind);
}

// Both passes run from the back, so a later item hides an earlier one of the same name and kind.
// If positions 2 and 7 are filed under the name, 7 is tried first, and 2 only if 7 no longer
// matches.
ItemBase* ItemList::Find(std::string_view name, std::int32_t kind) const {
  // Usually the reference an item had when it was added is still its reference.
  if (auto it = byName_.find(std::string(name)); it != byName_.end())
    for (auto at = it->second.rbegin(); at != it->second.rend(); ++at)
      if (Matches(*at, name, kind)) return ours_[*at];
  // A reference changed after the item was added: look through the whole list.
  for (std::size_t at = ours_.size(); at-- > 0;)
    if (Matches(at, name, kind)) return ours_[at];
  return nullptr;
}

std::vector<ItemBase*> ItemList::Items() const {
  std::vector<ItemBase*> out;
  for (ItemBase* item : ours_)
    if (item) out.push_back(item);
  return out;
}

// ---- error log and component model -----------------------------------------------------

HRESULT ErrorLog::ReportError(const std::string& message) {
  return Call(
      kIface, "ReportError",
      [&] {
        messages_.push_back(message);
        return S_OK;
      },
      message);
}

// Items() and Errors() dereference these pointers without a test, so both objects are created
// along with the model.
ComponentModelObject::ComponentModelObject(CorePtr core)
    : Record(core),
      items_(platform::MakeObject<ItemList>(core)),
      errors_(platform::MakeObject<ErrorLog>(core)) {}

HRESULT ComponentModelObject::get_Items(IHartItemList** out) {
  return GetRef(kIface, "get_Items", items_, out);
}
HRESULT ComponentModelObject::get_ErrorLog(IHartErrorLog** out) {
  return GetRef(kIface, "get_ErrorLog", errors_, out);
}

// A new context for each run, in the host's current method session (method_context.h).
HRESULT ComponentModelObject::GetMethodContext(IHartItem* obj, const std::string& name,
                                               IHartMethodContext** out) {
  if (out) *out = nullptr;
  // The item only goes to Call as an argument; the context itself is opened from the core, the
  // name and the out pointer.
  return Call(
      kIface, "GetMethodContext", [&] { return OpenMethodContext(corePtr(), name, out); }, obj,
      name);
}

// ---- kernel ----------------------------------------------------------------------------

template <class T, class I>
HRESULT KernelObject::Resolve(const char* member, IHartItemRef* ref, I** out) {
  if (out) *out = nullptr;
  return Call(
      kIface, member,
      [&] {
        if (!out || !ref) return E_POINTER;
        RefInfo info = InfoOf(ref);
        // An item that is found but is not a T fails the cast and counts as not found.
        auto* item = dynamic_cast<T*>(core().FindItem(info.name, info.kind));
        if (!item) return S_OK;
        // Evaluation comes before the view is handed out, so the caller does not get an item that
        // was never computed. The AddRef below gives the caller a reference of its own.
        core().EnsureEvaluated(*item);
        *out = item->TypedView();
        (*out)->AddRef();
        return S_OK;
      },
      ref);
}

HRESULT KernelObject::ResolveVariable(IHartItemRef* ref, IHartVariable** out) {
  return Resolve<Variable>("ResolveVariable", ref, out);
}
HRESULT KernelObject::ResolveItemArray(IHartItemRef* ref, IHartItemArray** out) {
  return Resolve<ItemArray>("ResolveItemArray", ref, out);
}
HRESULT KernelObject::ResolveMethod(IHartItemRef* ref, IHartMethod** out) {
  return Resolve<Method>("ResolveMethod", ref, out);
}

// Leaves the out pointer alone when the reference is null or names no item, so callers must have
// set it to null beforehand. On success the caller owns one reference.
void KernelObject::HandOut(IHartItemRef* ref, IHartItem** out) {
  if (!ref) return;
  RefInfo info = InfoOf(ref);
  ItemBase* item = core().FindItem(info.name, info.kind);
  if (!item) return;
  core().EnsureEvaluated(*item);
  *out = item->View();
  (*out)->AddRef();
}

HRESULT KernelObject::GetArrayElement(IHartItemArray* array, const Variant& index,
                                      IHartItem** out) {
  if (out) *out = nullptr;
  return Call(
      kIface, "GetArrayElement",
      [&] {
        if (!out || !array) return E_POINTER;
        auto* ours = dynamic_cast<ItemArray*>(array);
        // Elements() belongs to our own class, so an array implemented elsewhere cannot be
        // searched.
        if (!ours) return E_INVALIDARG;
        core().EnsureEvaluated(*ours);
        double wanted = 0;
        // An index that is no number matches no element.
        if (FAILED(index.ToDouble(&wanted)) || !ours->Elements()) return S_OK;
        for (const ComPtr<IHartElement>& entry : ours->Elements()->Entries()) {
          auto* element = dynamic_cast<Element*>(entry.get());
          // The comparison is made in double: a wanted 2.0 finds element 2, while 2.5 finds none.
          // An element whose index was never set is passed over, and the first match ends the
          // search.
          if (element && element->Index() && *element->Index() == wanted) {
            HandOut(element->Reference(), out);
            break;
          }
        }
        return S_OK;
      },
      array, index);
}

HRESULT KernelObject::GetCollectionMember(IHartCollection* collection, const Variant& name,
                                          IHartItem** out) {
  if (out) *out = nullptr;
  return Call(
      kIface, "GetCollectionMember",
      [&] {
        if (!out || !collection) return E_POINTER;
        auto* ours = dynamic_cast<Collection*>(collection);
        if (!ours) return E_INVALIDARG;
        core().EnsureEvaluated(*ours);
        // A name that is not a string matches no member, just as an array index that is no number
        // matches no element.
        if (name.type() != platform::VarType::BStr || !ours->Members()) return S_OK;
        for (const ComPtr<IHartMember>& entry : ours->Members()->Entries()) {
          auto* member = dynamic_cast<Member*>(entry.get());
          if (member && member->Name() == name.AsStr()) {
            HandOut(member->Reference(), out);
            break;
          }
        }
        return S_OK;
      },
      collection, name);
}

// ---- the core's access to the model ------------------------------------------------------

host::IHartKernel* Core::KernelInterface() const {
  return kernel.get();
}
host::IHartComponentModel* Core::ModelInterface() const {
  return componentModel.get();
}

ItemBase* Core::FindItem(std::string_view name, std::int32_t kind) const {
  return componentModel ? componentModel->Items().Find(name, kind) : nullptr;
}

void Core::EnsureEvaluated(ItemBase& item) {
  if (item.evaluated) return;
  item.evaluated = true;  // also guards against re-entry while it is being computed
  // Lives until the function returns and so spans the whole Compute call.
  Suspension quiet(*this);
  item.Compute(InfoOf(item.Reference()).name);
}

// Unlike EnsureEvaluated, computes the item even if it was evaluated before and returns the result
// to the caller. lastRead is cleared first, so nothing from an earlier evaluation is left in it
// when Compute starts.
HRESULT Core::Evaluate(ItemBase& item) {
  item.evaluated = true;
  lastRead.reset();
  return item.Compute(InfoOf(item.Reference()).name);
}

// Defined here, where model.h has made the kernel and component model classes complete, as
// destroying the core's pointers to them requires.
Core::Core() = default;
Core::~Core() = default;

}  // namespace refhost::detail
