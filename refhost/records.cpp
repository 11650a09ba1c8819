/*
 * Stores the parts from which a description is built, such as references, variable types, array
 * elements, commands and menu entries, and writes them out as JSON. Simple setters go through Put
 * or PutRef into a slot of the record; those with a check or a side effect run their own body
 * inside Call. Records hold pointers to other records, so a whole tree can be linked together, and
 * Json passes the stored slots on under their property names. Lists are walked through an
 * enumerator that works on its own copy of the entries.
 */
#include "refhost/records.h"

#include <algorithm>

namespace refhost::detail {

using nlohmann::json;

// ---- item references and lists ---------------------------------------------------------

HRESULT ItemRef::Init(const std::string& name, std::int32_t kind) {
  return Call(
      kIface, "Init",
      [&] {
        name_ = name;
        kind_ = kind;
        // Records that Init has run, whatever the name is; Describe and Json test this flag, so a
        // reference with an empty name still counts as initialised. A second Init replaces name
        // and kind.
        init_ = true;
        return S_OK;
      },
      name, kind);
}

HRESULT ItemRef::get_Name(std::string* out) {
  return Call(kIface, "get_Name", [&] {
    if (!out) return E_POINTER;
    *out = name_;
    return S_OK;
  });
}

HRESULT ItemRef::get_Kind(std::int32_t* out) {
  return Call(kIface, "get_Kind", [&] {
    if (!out) return E_POINTER;
    *out = kind_;
    return S_OK;
  });
}

std::string ItemRef::Describe() const {
  // Name "R0" with kind 2 gives "R0/2"; before Init a fixed text stands in.
  return init_ ? name_ + "/" + std::to_string(kind_) : "HartItemRef";
}

json ItemRef::Json() const {
  if (!init_) return json::object();
  // nlohmann reads a braced list of string and value pairs as an object, so this yields two keys,
  // not nested arrays.
  return {{"name", name_}, {"kind", kind_}};
}

// Turns a 1-based "before" or "after" into a 0-based insert position. With five entries, before 2
// gives 1, after 2 gives 2, and before 9 gives 8, which is cut to 5, the end. If both are
// positive, before wins; if neither is, the entry is appended. The tests for > 0 come before the
// casts, so no negative number is turned into a huge size.
std::size_t InsertPosition(std::size_t size, std::int32_t before, std::int32_t after) {
  if (before > 0) return std::min<std::size_t>(static_cast<std::size_t>(before) - 1, size);
  if (after > 0) return std::min<std::size_t>(static_cast<std::size_t>(after), size);
  return size;
}

// ---- variable records ------------------------------------------------------------------

HRESULT OutputClass::put_Kind(std::int32_t kind) {
  return Put(kIface, "put_Kind", kind_, kind);
}

HRESULT OutputClass::SetFlag(std::int32_t flag, bool value) {
  return Call(
      kIface, "SetFlag",
      [&] {
        // Just these two flags are known; another value is rejected and changes nothing.
        if (flag == host::Int(host::OutputClassFlag::OutputManual))
          manual_ = value;
        else if (flag == host::Int(host::OutputClassFlag::OutputBad))
          bad_ = value;
        else
          return E_INVALIDARG;
        return S_OK;
      },
      flag, value);
}

json OutputClass::Json() const {
  json out = json::object();
  Optional(out, "Kind", kind_);
  Optional(out, "Manual", manual_);
  Optional(out, "Bad", bad_);
  return out;
}

HRESULT StatusClassSet::putref_OutputClasses(IHartOutputClassList* list) {
  return PutRef(kIface, "putref_OutputClasses", outputs_, list);
}
HRESULT StatusClassSet::get_OutputClasses(IHartOutputClassList** out) {
  // The slot is an optional around a pointer. A list that was never put and one that was put as
  // null both come back as null.
  return GetRef(kIface, "get_OutputClasses", outputs_.value_or(nullptr), out);
}

json StatusClassSet::Json() const {
  // Classes is written in every case, while OutputClasses depends on its slot.
  json out = {{"Classes", Indices()}};
  Optional(out, "OutputClasses", outputs_);
  return out;
}

HRESULT ValueSet::Add(const Variant& value) {
  return Call(
      kIface, "Add",
      [&] {
        // Values keep the order in which they were added, and duplicates stay.
        values_.push_back(value);
        return S_OK;
      },
      value);
}

json ValueSet::Json() const {
  json out = json::array();
  for (const Variant& v : values_) out.push_back(VariantJson(v));
  return out;
}

HRESULT EnumValue::put_Value(std::int32_t value) {
  return Put(kIface, "put_Value", value_, value);
}
HRESULT EnumValue::put_Description(const std::string& text) {
  return Put(kIface, "put_Description", description_, text);
}
// A description that was never put reads as an empty string, so a caller cannot tell it from one
// put as empty.
HRESULT EnumValue::get_Description(std::string* out) {
  return Call(kIface, "get_Description", [&] {
    if (!out) return E_POINTER;
    *out = description_.value_or("");
    return S_OK;
  });
}
HRESULT EnumValue::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}

json EnumValue::Json() const {
  json out = json::object();
  Optional(out, "Value", value_);
  Optional(out, "Description", description_);
  Optional(out, "Help", help_);
  return out;
}

HRESULT BitEnumValue::put_Value(std::int32_t mask) {
  return Put(kIface, "put_Value", value_, mask);
}
HRESULT BitEnumValue::put_Description(const std::string& text) {
  return Put(kIface, "put_Description", description_, text);
}
HRESULT BitEnumValue::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}
HRESULT BitEnumValue::putref_Actions(IHartItemRef* ref) {
  return PutRef(kIface, "putref_Actions", actions_, ref);
}
HRESULT BitEnumValue::putref_FunctionalClass(IHartClassSet* set) {
  return PutRef(kIface, "putref_FunctionalClass", functional_, set);
}
HRESULT BitEnumValue::putref_StatusClasses(IHartStatusClassSet* set) {
  return PutRef(kIface, "putref_StatusClasses", status_, set);
}
HRESULT BitEnumValue::get_StatusClasses(IHartStatusClassSet** out) {
  return GetRef(kIface, "get_StatusClasses", status_.value_or(nullptr), out);
}

json BitEnumValue::Json() const {
  json out = json::object();
  Optional(out, "Value", value_);
  Optional(out, "Description", description_);
  Optional(out, "Help", help_);
  Optional(out, "Actions", actions_);
  Optional(out, "FunctionalClass", functional_);
  Optional(out, "StatusClasses", status_);
  return out;
}

// Shared by the put_ methods of the variable type. Besides filling the slot it raises touched_,
// which plain Put does not do, so a new setter of this class should go through here. T and V are
// deduced separately, so the argument need not have exactly the type of the slot.
template <class T, class V>
HRESULT VarType::Set(const char* member, std::optional<T>& slot, const V& v) {
  return Call(
      kIface, member,
      [&] {
        slot = v;
        touched_ = true;
        return S_OK;
      },
      v);
}

// Limits are kept by index, so gaps are allowed and setting the same index again replaces the
// earlier value. The index itself is not checked.
HRESULT VarType::SetLimit(const char* member, std::map<std::int32_t, Variant>& limits,
                          std::int32_t index, const Variant& value) {
  return Call(
      kIface, member,
      [&] {
        limits[index] = value;
        touched_ = true;
        return S_OK;
      },
      index, value);
}

HRESULT VarType::put_TypeCode(std::int32_t code) {
  return Set("put_TypeCode", typeCode_, code);
}
HRESULT VarType::put_Size(std::int16_t size) {
  return Set("put_Size", size_, size);
}
HRESULT VarType::put_ArithmeticOption(std::int16_t option) {
  return Set("put_ArithmeticOption", arithmetic_, option);
}
HRESULT VarType::put_ScalingFactor(const Variant& factor) {
  return Set("put_ScalingFactor", scaling_, factor);
}
HRESULT VarType::put_DisplayFormat(const std::string& format) {
  return Set("put_DisplayFormat", display_, format);
}
HRESULT VarType::put_EditFormat(const std::string& format) {
  return Set("put_EditFormat", edit_, format);
}
HRESULT VarType::SetMinValue(std::int32_t index, const Variant& value) {
  return SetLimit("SetMinValue", min_, index, value);
}
HRESULT VarType::SetMaxValue(std::int32_t index, const Variant& value) {
  return SetLimit("SetMaxValue", max_, index, value);
}
HRESULT VarType::put_MaxEnumValue(std::int32_t value) {
  return Set("put_MaxEnumValue", maxEnum_, value);
}
HRESULT VarType::put_MaxBitValue(std::int32_t value) {
  return Set("put_MaxBitValue", maxBit_, value);
}

HRESULT VarType::GetEnumValue(std::int32_t value, IHartEnumValue** out) {
  if (out) *out = nullptr;
  return Call(
      kIface, "GetEnumValue",
      [&] {
        if (!out) return E_POINTER;
        // The first entry with this value wins if it was added more than once. With no match the
        // call still returns S_OK, and the caller has to test the pointer for null.
        auto it = std::find_if(enums_.begin(), enums_.end(),
                               [&](const auto& e) { return e.first == value; });
        if (it != enums_.end()) it->second.CopyTo(out);
        return S_OK;
      },
      value);
}

HRESULT VarType::AddEnumValue(std::int32_t value, IHartEnumValue* entry) {
  return Call(
      kIface, "AddEnumValue",
      [&] {
        // Refusing null here lets GetEnumValue and Json use the stored entries without testing
        // them.
        if (!entry) return E_POINTER;
        // The value is the lookup key and is stored beside the entry; it is not compared with the
        // entry's own Value.
        enums_.emplace_back(value, ComPtr<IHartEnumValue>(entry));
        touched_ = true;
        return S_OK;
      },
      value, entry);
}

HRESULT VarType::AddBitEnumValue(std::int32_t mask, IHartBitEnumValue* entry) {
  return Call(
      kIface, "AddBitEnumValue",
      [&] {
        if (!entry) return E_POINTER;
        // Entries are appended without a look at the masks already present, so overlapping or
        // equal masks are all kept in order.
        bits_.emplace_back(mask, ComPtr<IHartBitEnumValue>(entry));
        touched_ = true;
        return S_OK;
      },
      mask, entry);
}

HRESULT VarType::putref_IndexedArray(IHartItemArray* array) {
  HRESULT hr = PutRef(kIface, "putref_IndexedArray", indexed_, array);
  // PutRef knows nothing of touched_, so the flag is raised here, and only once the reference has
  // been stored.
  if (SUCCEEDED(hr)) touched_ = true;
  return hr;
}
HRESULT VarType::get_IndexedArray(IHartItemArray** out) {
  return GetRef(kIface, "get_IndexedArray", indexed_.value_or(nullptr), out);
}
HRESULT VarType::putref_ValidValues(IHartValueSet* set) {
  HRESULT hr = PutRef(kIface, "putref_ValidValues", valid_, set);
  if (SUCCEEDED(hr)) touched_ = true;
  return hr;
}
HRESULT VarType::get_ValidValues(IHartValueSet** out) {
  return GetRef(kIface, "get_ValidValues", valid_.value_or(nullptr), out);
}

namespace {
json Limits(const std::map<std::int32_t, Variant>& limits) {
  json out = json::object();
  // JSON keys are strings, so index 1 becomes "1". The JSON object sorts its keys as text, which
  // puts "10" ahead of "2".
  for (const auto& [index, value] : limits) out[std::to_string(index)] = VariantJson(value);
  return out;
}
// Writes the entries in the order added and drops the number stored with each; it reaches the JSON
// only if the entry itself holds it.
template <class Entries>
json EntriesJson(const Entries& entries) {
  json out = json::array();
  for (const auto& e : entries) out.push_back(ObjectJson(e.second));
  return out;
}
}  // namespace

json VarType::Json() const {
  json out = json::object();
  Optional(out, "TypeCode", typeCode_);
  Optional(out, "Size", size_);
  Optional(out, "ScalingFactor", scaling_);
  Optional(out, "DisplayFormat", display_);
  Optional(out, "EditFormat", edit_);
  Optional(out, "ArithmeticOption", arithmetic_);
  Optional(out, "MaxEnumValue", maxEnum_);
  Optional(out, "MaxBitValue", maxBit_);
  // Empty maps and lists are left out, so a type without limits or enum entries has no such key
  // rather than an empty one.
  if (!min_.empty()) out["MinValues"] = Limits(min_);
  if (!max_.empty()) out["MaxValues"] = Limits(max_);
  Optional(out, "IndexedArray", indexed_);
  Optional(out, "ValidValues", valid_);
  if (!enums_.empty()) out["EnumValues"] = EntriesJson(enums_);
  if (!bits_.empty()) out["BitEnumValues"] = EntriesJson(bits_);
  return out;
}

// ---- item array and collection records -------------------------------------------------

HRESULT Element::put_Index(std::int16_t index) {
  return Put(kIface, "put_Index", index_, index);
}
// An index that was never put reads as 0 here, the same as a real index 0. The kernel's element
// search uses Index() instead, which keeps the two apart.
HRESULT Element::get_Index(std::int16_t* out) {
  return Call(kIface, "get_Index", [&] {
    if (!out) return E_POINTER;
    *out = index_.value_or(0);
    return S_OK;
  });
}
HRESULT Element::put_Description(const std::string& text) {
  return Put(kIface, "put_Description", description_, text);
}
HRESULT Element::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}
HRESULT Element::putref_Reference(IHartItemRef* ref) {
  return PutRef(kIface, "putref_Reference", reference_, ref);
}

json Element::Json() const {
  json out = json::object();
  Optional(out, "Index", index_);
  Optional(out, "Reference", reference_);
  Optional(out, "Description", description_);
  Optional(out, "Help", help_);
  return out;
}

HRESULT ElementList::get_Count(std::int32_t* out) {
  return Call(kIface, "get_Count", [&] {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(Entries().size());
    return S_OK;
  });
}

HRESULT ElementList::get_Item(std::int32_t position, IHartElement** out) {
  if (out) *out = nullptr;
  return Call(
      kIface, "get_Item",
      [&] {
        if (!out) return E_POINTER;
        // Positions are 0-based: with three entries, 0 to 2 are valid. The negative test must come
        // first, as the cast would turn -1 into a very large number. Unlike a failed lookup by
        // value, a bad position is an error.
        if (position < 0 || static_cast<std::size_t>(position) >= Entries().size())
          return E_INVALIDARG;
        Entries()[static_cast<std::size_t>(position)].CopyTo(out);
        return S_OK;
      },
      position);
}

HRESULT ElementList::get__NewEnum(IUnknown** out) {
  if (out) *out = nullptr;
  return Call(kIface, "get__NewEnum", [&] {
    if (!out) return E_POINTER;
    // The enumerator gets its own copy of the pointers, so entries added to the list later do not
    // disturb a walk in progress.
    std::vector<ComPtr<IUnknown>> objects(Entries().begin(), Entries().end());
    // Detached below, so the one reference made here passes to the caller.
    auto enumerator = platform::MakeObject<Enumerator>(corePtr(), std::move(objects));
    *out = static_cast<platform::IEnumVARIANT*>(enumerator.detach());
    return S_OK;
  });
}

HRESULT Enumerator::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  // Set before the argument check, so a rejected call also reports zero objects.
  if (fetched) *fetched = 0;
  return Call(
      kIface, "Next",
      [&] {
        // A null buffer is accepted when nothing is asked for.
        if (!items && count > 0) return E_POINTER;
        std::uint32_t given = 0;
        // With five objects and position_ at 3, a request for four fills two slots, moves
        // position_ to 5 and returns S_FALSE. The next request for one fills none and returns
        // S_FALSE again, which ends a caller's loop.
        for (; given < count && position_ < objects_.size(); ++given, ++position_)
          items[given] = Variant::Object(ComPtr<IUnknown>(objects_[position_].get()));
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
      },
      static_cast<std::int32_t>(count));
}

HRESULT Enumerator::Skip(std::uint32_t count) {
  return Call(
      kIface, "Skip",
      [&] {
        // Cannot wrap below zero, because Next and Skip both stop position_ at the number of
        // objects.
        const std::size_t left = objects_.size() - position_;
        position_ += std::min<std::size_t>(count, left);
        // From position 3 of five, skipping two returns S_OK and skipping four returns S_FALSE;
        // both leave position_ at 5.
        return count <= left ? S_OK : S_FALSE;
      },
      static_cast<std::int32_t>(count));
}

HRESULT Enumerator::Reset() {
  return Call(kIface, "Reset", [&] {
    // Starts over on the same copied objects; the list they came from is not read again.
    position_ = 0;
    return S_OK;
  });
}

// The copy starts at the present position and then moves on its own, so advancing one enumerator
// leaves the other where it is.
HRESULT Enumerator::Clone(platform::IEnumVARIANT** out) {
  if (out) *out = nullptr;
  return Call(kIface, "Clone", [&] {
    if (!out) return E_POINTER;
    *out = platform::MakeObject<Enumerator>(corePtr(), objects_, position_).detach();
    return S_OK;
  });
}

// The kernel finds a collection's member by this name and takes the first match, so a second
// member with an equal name is hidden. Nothing here checks for that.
HRESULT Member::put_Name(const std::string& name) {
  return Put(kIface, "put_Name", name_, name);
}
HRESULT Member::put_Description(const std::string& text) {
  return Put(kIface, "put_Description", description_, text);
}
HRESULT Member::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}
HRESULT Member::putref_Reference(IHartItemRef* ref) {
  return PutRef(kIface, "putref_Reference", reference_, ref);
}

json Member::Json() const {
  json out = json::object();
  Optional(out, "Name", name_);
  Optional(out, "Reference", reference_);
  Optional(out, "Description", description_);
  Optional(out, "Help", help_);
  return out;
}

// ---- command records -------------------------------------------------------------------

HRESULT DataItem::put_Kind(std::int32_t kind) {
  return Put(kIface, "put_Kind", kind_, kind);
}
HRESULT DataItem::putref_Reference(IHartItemRef* ref) {
  return PutRef(kIface, "putref_Reference", reference_, ref);
}
HRESULT DataItem::put_Mask(std::int32_t mask) {
  return Put(kIface, "put_Mask", mask_, mask);
}
HRESULT DataItem::put_IsInfo(bool value) {
  return Put(kIface, "put_IsInfo", info_, value);
}
HRESULT DataItem::put_IsIndex(bool value) {
  return Put(kIface, "put_IsIndex", index_, value);
}
// Setting a constant does not clear a reference put earlier, nor is Kind adjusted to fit; the
// setters are independent and Json passes on whatever is stored.
HRESULT DataItem::put_ConstantValue(const Variant& value) {
  return Put(kIface, "put_ConstantValue", constant_, value);
}

json DataItem::Json() const {
  json out = json::object();
  Optional(out, "Kind", kind_);
  Optional(out, "Reference", reference_);
  Optional(out, "Mask", mask_);
  Optional(out, "IsInfo", info_);
  Optional(out, "IsIndex", index_);
  Optional(out, "ConstantValue", constant_);
  return out;
}

HRESULT Transaction::put_Number(std::int32_t number) {
  return Put(kIface, "put_Number", number_, number);
}
HRESULT Transaction::putref_Request(IHartDataItemList* list) {
  return PutRef(kIface, "putref_Request", request_, list);
}
// Null means that no request list was put, or that null was put; Reply behaves the same way.
HRESULT Transaction::get_Request(IHartDataItemList** out) {
  return GetRef(kIface, "get_Request", request_.value_or(nullptr), out);
}
HRESULT Transaction::putref_Reply(IHartDataItemList* list) {
  return PutRef(kIface, "putref_Reply", reply_, list);
}
HRESULT Transaction::get_Reply(IHartDataItemList** out) {
  return GetRef(kIface, "get_Reply", reply_.value_or(nullptr), out);
}

// Request and Reply are records of their own, held by pointer, so the JSON reflects their content
// at the time of this call and not when they were attached.
json Transaction::Json() const {
  json out = json::object();
  Optional(out, "Number", number_);
  Optional(out, "Request", request_);
  Optional(out, "Reply", reply_);
  return out;
}

HRESULT ResponseCode::put_Code(std::int32_t code) {
  return Put(kIface, "put_Code", code_, code);
}
HRESULT ResponseCode::put_Type(std::int32_t type) {
  return Put(kIface, "put_Type", type_, type);
}
HRESULT ResponseCode::put_Description(const std::string& text) {
  return Put(kIface, "put_Description", description_, text);
}
HRESULT ResponseCode::put_Help(const std::string& text) {
  return Put(kIface, "put_Help", help_, text);
}

json ResponseCode::Json() const {
  json out = json::object();
  Optional(out, "Code", code_);
  Optional(out, "Type", type_);
  Optional(out, "Description", description_);
  Optional(out, "Help", help_);
  return out;
}

// ---- menu and relation records ---------------------------------------------------------

HRESULT MenuItem::putref_Reference(IHartItemRef* ref) {
  return PutRef(kIface, "putref_Reference", reference_, ref);
}

HRESULT MenuItem::SetOption(std::int32_t option, bool value) {
  return Call(
      kIface, "SetOption",
      [&] {
        // The range is checked before the cast, so a negative option cannot turn into a large bit
        // position. With ten options, 0 to 9 are accepted.
        if (option < 0 || option >= static_cast<std::int32_t>(options_.size())) return E_INVALIDARG;
        options_.set(static_cast<std::size_t>(option), value);
        return S_OK;
      },
      option, value);
}

// Options is always present: the options that are on, none until SetOption switches one on.
json MenuItem::Json() const {
  json out = json::object();
  Optional(out, "Reference", reference_);
  json set = json::array();
  // Lists the positions of the options that are on, in rising order whatever the order of the
  // calls: switching on 4 and then 1 gives [1,4]. An option switched off again disappears.
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (options_.test(i)) set.push_back(i);
  out["Options"] = set;
  return out;
}

HRESULT RelationMember::putref_Reference(IHartItemRef* ref) {
  return PutRef(kIface, "putref_Reference", reference_, ref);
}

json RelationMember::Json() const {
  json out = json::object();
  Optional(out, "Reference", reference_);
  return out;
}

}  // namespace refhost::detail
