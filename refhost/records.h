// The host's records in memory: item references, the lists, and the records that hang off
// variables, commands, menus, collections, item arrays and relations. Each remembers only
// what was written into it; a property never written stays absent from the dump.
#pragma once
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "refhost/core.h"

namespace refhost::detail {

using namespace host;
using platform::Implements;

// The interface name (for the call log) and the host class name of each interface.
template <class I>
struct Names;
// Expands to a specialisation of Names, with # turning the macro arguments into text.
// REFHOST_NAMES(IHartItemRef, HartItemRef) gives iface "IHartItemRef" and cls "HartItemRef". The
// primary template has no body, so a Record over an interface missing from the list below does not
// compile; a new record class needs its line here first.
#define REFHOST_NAMES(I, Class)                \
  template <>                                  \
  struct Names<host::I> {                      \
    static constexpr const char* iface = #I;   \
    static constexpr const char* cls = #Class; \
  };
REFHOST_NAMES(IHartItemRef, HartItemRef)
REFHOST_NAMES(IHartReferenceList, HartReferenceList)
REFHOST_NAMES(IHartVariable, HartVariable)
REFHOST_NAMES(IHartCommand, HartCommand)
REFHOST_NAMES(IHartMenu, HartMenu)
REFHOST_NAMES(IHartMethod, HartMethod)
REFHOST_NAMES(IHartCollection, HartCollection)
REFHOST_NAMES(IHartItemArray, HartItemArray)
REFHOST_NAMES(IHartUnitRelation, HartUnitRelation)
REFHOST_NAMES(IHartRefreshRelation, HartRefreshRelation)
REFHOST_NAMES(IHartWriteAsOneRelation, HartWriteAsOneRelation)
REFHOST_NAMES(IHartEditDisplay, HartEditDisplay)
REFHOST_NAMES(IHartVarType, HartVarType)
REFHOST_NAMES(IHartEnumValue, HartEnumValue)
REFHOST_NAMES(IHartBitEnumValue, HartBitEnumValue)
REFHOST_NAMES(IHartClassSet, HartClassSet)
REFHOST_NAMES(IHartStatusClassSet, HartStatusClassSet)
REFHOST_NAMES(IHartOutputClassList, HartOutputClassList)
REFHOST_NAMES(IHartOutputClass, HartOutputClass)
REFHOST_NAMES(IHartValueSet, HartValueSet)
REFHOST_NAMES(IHartElementList, HartElementList)
REFHOST_NAMES(IHartElement, HartElement)
REFHOST_NAMES(IHartMemberList, HartMemberList)
REFHOST_NAMES(IHartMember, HartMember)
REFHOST_NAMES(IHartTransactionList, HartTransactionList)
REFHOST_NAMES(IHartTransaction, HartTransaction)
REFHOST_NAMES(IHartDataItemList, HartDataItemList)
REFHOST_NAMES(IHartDataItem, HartDataItem)
REFHOST_NAMES(IHartResponseCodeList, HartResponseCodeList)
REFHOST_NAMES(IHartResponseCode, HartResponseCode)
REFHOST_NAMES(IHartMenuItemList, HartMenuItemList)
REFHOST_NAMES(IHartMenuItem, HartMenuItem)
REFHOST_NAMES(IHartItemRefList, HartItemRefList)
REFHOST_NAMES(IHartRelationMemberList, HartRelationMemberList)
REFHOST_NAMES(IHartRelationMember, HartRelationMember)
REFHOST_NAMES(IHartItemList, HartItemList)
REFHOST_NAMES(IHartErrorLog, HartErrorLog)
REFHOST_NAMES(IHartComponentModel, HartComponentModel)
REFHOST_NAMES(IHartKernel, HartKernel)
#undef REFHOST_NAMES

// A record implementing one interface: its log name, class name and live count.
template <class Derived, class I>
class Record : public Implements<Derived, I>, public HostObject {
 public:
  // Lists and flag sets hand this to Call as the interface part of the log line, so a call shows
  // under the name of the interface and not of the C++ class.
  static constexpr const char* kIface = Names<I>::iface;
  // The record classes inherit this constructor with a using declaration, so each is built from a
  // CorePtr alone and starts with nothing written.
  explicit Record(CorePtr core) : HostObject(std::move(core)) {}
  // Gives the fixed host class name. ItemRef overrides it, since the log shows a reference as
  // name/kind and not by its class.
  std::string Describe() const override { return Names<I>::cls; }
};

// ---- item references and lists ---------------------------------------------------------

class ItemRef final : public Record<ItemRef, IHartItemRef> {
 public:
  using Record::Record;
  HRESULT Init(const std::string& name, std::int32_t kind) override;
  HRESULT get_Name(std::string* out) override;
  HRESULT get_Kind(std::int32_t* out) override;
  std::string Describe() const override;
  nlohmann::json Json() const override;
  // Name and Kind read the fields directly, outside Call, so host code can use them without adding
  // a log line, moving the call count or meeting a planned fault. The string is returned by
  // reference and is valid only while this object lives.
  const std::string& Name() const { return name_; }
  std::int32_t Kind() const { return kind_; }

 private:
  bool init_ = false;
  std::string name_;
  // Before anything is stored, Kind() gives -1 and Name() an empty string. The start value is
  // negative so that it cannot be taken for kind 0, as in units_code/0.
  std::int32_t kind_ = -1;
};

// Where an entry goes: InsertBefore n (1-based) puts it before the nth entry, so 1 puts it
// first; else InsertAfter n puts it after the nth entry; 0 and 0 append.
std::size_t InsertPosition(std::size_t size, std::int32_t before, std::int32_t after);

// A list of records. A list's interface declares either Add(entry) or
// Add(entry, InsertBefore, InsertAfter); both are defined here and the one the interface
// declares overrides it.
template <class Derived, class I, class Entry>
class List : public Record<Derived, I> {
 public:
  using Record<Derived, I>::Record;
  // Neither Add is marked override, because an interface declares just one of them and the keyword
  // on the other would not compile. The form whose signature matches becomes the virtual override
  // by itself; a changed signature in the interface therefore shows up as an abstract class, not
  // as an error here.
  HRESULT Add(Entry* entry) {
    // Call gets the work as a lambda, so a planned fault can answer in its place and leave the
    // list unchanged. The arguments after the lambda are there for the log. The this-> is
    // required: the base depends on template parameters, and plain names would not be looked up in
    // it.
    return this->Call(
        this->kIface, "Add", [&] { return Insert(entry, 0, 0); }, entry);
  }
  // Both positions are passed on to the log as well, so an append through this form reads
  // Add(read_pv/1, 0, 0), while the form above logs the entry alone.
  HRESULT Add(Entry* entry, std::int32_t before, std::int32_t after) {
    return this->Call(
        this->kIface, "Add", [&] { return Insert(entry, before, after); }, entry, before, after);
  }
  nlohmann::json Json() const override {
    // Starting from an explicit array makes an empty list come out as []; a default json value
    // would come out as null.
    nlohmann::json out = nlohmann::json::array();
    for (const ComPtr<Entry>& e : entries_) out.push_back(ObjectJson(e));
    return out;
  }
  // This is the live vector, not a copy. An Add during a loop over it can move the storage and
  // invalidate the iterators, so copy it first if calls may come in between.
  const std::vector<ComPtr<Entry>>& Entries() const { return entries_; }

 private:
  // Both forms of Add end here. With entries A, B, C, a new D goes to index 0 for before 1, giving
  // D, A, B, C; to index 2 for after 2, giving A, B, D, C; and to index 3 for 0 and 0, the end.
  // Nothing looks for duplicates, so an entry added twice is listed twice.
  HRESULT Insert(Entry* entry, std::int32_t before, std::int32_t after) {
    // Refusing null before anything is inserted keeps empty pointers out of entries_, which Json
    // and the users of Entries() walk without a check.
    if (!entry) return E_POINTER;
    // Iterator arithmetic takes a signed offset, hence the cast. The position has to lie between 0
    // and size(), as an iterator beyond end() is undefined.
    auto at = static_cast<std::ptrdiff_t>(InsertPosition(entries_.size(), before, after));
    entries_.insert(entries_.begin() + at, ComPtr<Entry>(entry));
    return S_OK;
  }
  // Vector order is the order of the list and of its dump. The field is private and written only
  // by Insert, so derived lists read it through Entries().
  std::vector<ComPtr<Entry>> entries_;
};

class ReferenceList final : public List<ReferenceList, IHartReferenceList, IHartItemRef> {
 public:
  using List::List;
};
// Holds the same kind of entry as ReferenceList but implements another interface, so its calls and
// its class name are logged differently.
class ItemRefList final : public List<ItemRefList, IHartItemRefList, IHartItemRef> {
 public:
  using List::List;
};

// ---- variable records ------------------------------------------------------------------

// A set of flags by index; SetClass on an index outside the set fails with E_INVALIDARG.
template <class Derived, class I, int Count>
class FlagSet : public Record<Derived, I> {
 public:
  using Record<Derived, I>::Record;
  // With a Count of 16, indexes 0 to 15 are accepted, while -1 and 16 are refused and leave both
  // the flags and touched_ as they were.
  HRESULT SetClass(std::int32_t index, bool value) override {
    return this->Call(
        this->kIface, "SetClass",
        [&] {
          // The check must come before the cast: -1 cast to size_t becomes a huge number, and
          // bitset::set throws out_of_range for it where the caller expects an HRESULT.
          if (index < 0 || index >= Count) return E_INVALIDARG;
          // A value of false clears the flag, so a later call can undo an earlier one.
          flags_.set(static_cast<std::size_t>(index), value);
          // Set for false too: clearing a flag that was never on still counts as writing to the
          // set.
          touched_ = true;
          return S_OK;
        },
        index, value);
  }
  // Indices() gives [] both for a set never written and for one written with every flag off; this
  // tells the two apart.
  bool Touched() const { return touched_; }
  // The set flags in ascending order.
  nlohmann::json Indices() const {
    nlohmann::json out = nlohmann::json::array();
    // Walks the indexes, not the calls, so the order of writing does not matter: SetClass(5, true)
    // and then SetClass(3, true) gives [3, 5].
    for (int i = 0; i < Count; ++i)
      if (flags_.test(static_cast<std::size_t>(i))) out.push_back(i);
    return out;
  }

 private:
  std::bitset<Count> flags_;
  // Nothing sets this back to false; once written, a set stays touched for life.
  bool touched_ = false;
};

class ClassSet final : public FlagSet<ClassSet, IHartClassSet, host::kClassFlagCount> {
 public:
  using FlagSet::FlagSet;
  // The dump is the bare array of indexes, without regard to Touched(); whoever wants to leave out
  // an unwritten set has to ask before calling this.
  nlohmann::json Json() const override { return Indices(); }
};

class OutputClass final : public Record<OutputClass, IHartOutputClass> {
 public:
  using Record::Record;
  HRESULT put_Kind(std::int32_t kind) override;
  HRESULT SetFlag(std::int32_t flag, bool value) override;
  nlohmann::json Json() const override;

 private:
  std::optional<std::int32_t> kind_;
  // Optional Booleans have three states, so a flag written as false stays distinct from one never
  // written.
  std::optional<bool> manual_, bad_;
};

class OutputClassList final : public List<OutputClassList, IHartOutputClassList, IHartOutputClass> {
 public:
  using List::List;
};

// Flags run from 0 to 15. The output class list is a separate record that hangs off the set and is
// not covered by Touched(), which follows SetClass alone.
class StatusClassSet final : public FlagSet<StatusClassSet, IHartStatusClassSet, 16> {
 public:
  using FlagSet::FlagSet;
  HRESULT putref_OutputClasses(IHartOutputClassList* list) override;
  HRESULT get_OutputClasses(IHartOutputClassList** out) override;
  nlohmann::json Json() const override;

 private:
  // The optional tells whether the property was written, the ComPtr what was written. An optional
  // holding an empty ComPtr thus means that null was assigned, which differs from no assignment.
  // Test the optional before looking at the pointer; the other reference properties in these
  // records follow the same pattern.
  std::optional<ComPtr<IHartOutputClassList>> outputs_;
};

class ValueSet final : public Record<ValueSet, IHartValueSet> {
 public:
  using Record::Record;
  HRESULT Add(const Variant& value) override;
  nlohmann::json Json() const override;

 private:
  // A vector, so equal values and values of different subtypes can stand side by side.
  std::vector<Variant> values_;
};

class EnumValue final : public Record<EnumValue, IHartEnumValue> {
 public:
  using Record::Record;
  HRESULT put_Value(std::int32_t value) override;
  HRESULT put_Description(const std::string& text) override;
  HRESULT get_Description(std::string* out) override;
  HRESULT put_Help(const std::string& text) override;
  nlohmann::json Json() const override;

 private:
  // Zero is a possible value, so absence is kept in the optional and not in a reserved number.
  std::optional<std::int32_t> value_;
  std::optional<std::string> description_, help_;
};

class BitEnumValue final : public Record<BitEnumValue, IHartBitEnumValue> {
 public:
  using Record::Record;
  HRESULT put_Value(std::int32_t mask) override;
  HRESULT put_Description(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  HRESULT putref_Actions(IHartItemRef* ref) override;
  HRESULT putref_FunctionalClass(IHartClassSet* set) override;
  HRESULT putref_StatusClasses(IHartStatusClassSet* set) override;
  HRESULT get_StatusClasses(IHartStatusClassSet** out) override;
  nlohmann::json Json() const override;

 private:
  std::optional<std::int32_t> value_;
  std::optional<std::string> description_, help_;
  std::optional<ComPtr<IHartItemRef>> actions_;
  std::optional<ComPtr<IHartClassSet>> functional_;
  std::optional<ComPtr<IHartStatusClassSet>> status_;
};

class VarType final : public Record<VarType, IHartVarType> {
 public:
  using Record::Record;
  HRESULT put_TypeCode(std::int32_t code) override;
  HRESULT put_Size(std::int16_t size) override;
  HRESULT put_ArithmeticOption(std::int16_t option) override;
  HRESULT put_ScalingFactor(const Variant& factor) override;
  HRESULT put_DisplayFormat(const std::string& format) override;
  HRESULT put_EditFormat(const std::string& format) override;
  HRESULT SetMinValue(std::int32_t index, const Variant& value) override;
  HRESULT SetMaxValue(std::int32_t index, const Variant& value) override;
  HRESULT put_MaxEnumValue(std::int32_t value) override;
  HRESULT put_MaxBitValue(std::int32_t value) override;
  HRESULT GetEnumValue(std::int32_t value, IHartEnumValue** out) override;
  HRESULT AddEnumValue(std::int32_t value, IHartEnumValue* entry) override;
  HRESULT AddBitEnumValue(std::int32_t mask, IHartBitEnumValue* entry) override;
  HRESULT putref_IndexedArray(IHartItemArray* array) override;
  HRESULT get_IndexedArray(IHartItemArray** out) override;
  HRESULT putref_ValidValues(IHartValueSet* set) override;
  HRESULT get_ValidValues(IHartValueSet** out) override;
  nlohmann::json Json() const override;
  // Whether anything was written into the record.
  bool Touched() const { return touched_; }

 private:
  // T comes from the slot and V from the argument, which lets one helper serve slots whose type
  // differs from what the setter receives, such as a raw interface pointer going into an optional
  // ComPtr. It is only declared here, so its definition must be visible wherever a setter uses it.
  template <class T, class V>
  HRESULT Set(const char* member, std::optional<T>& slot, const V& v);
  // Takes the map by reference so that the same code can serve min_ and max_; member carries the
  // name of the calling setter.
  HRESULT SetLimit(const char* member, std::map<std::int32_t, Variant>& limits, std::int32_t index,
                   const Variant& value);

  // One flag for the whole record, which spares Touched() from testing every slot below. A new
  // setter has to keep it up to date.
  bool touched_ = false;
  std::optional<std::int32_t> typeCode_, maxEnum_, maxBit_;
  std::optional<std::int16_t> size_, arithmetic_;
  std::optional<Variant> scaling_;
  std::optional<std::string> display_, edit_;
  // Keyed by limit index, so gaps are allowed and an index may have a minimum without a maximum. A
  // map iterates in ascending order: limits written for 2 and then 0 are read back as 0, 2.
  std::map<std::int32_t, Variant> min_, max_;
  // Pairs in a vector keep their sequence and allow a repeated number, which a map would not. The
  // number in the pair is separate from the value stored in the entry itself, so the two need not
  // agree.
  std::vector<std::pair<std::int32_t, ComPtr<IHartEnumValue>>> enums_;
  std::vector<std::pair<std::int32_t, ComPtr<IHartBitEnumValue>>> bits_;
  std::optional<ComPtr<IHartItemArray>> indexed_;
  std::optional<ComPtr<IHartValueSet>> valid_;
};

// ---- item array and collection records -------------------------------------------------

class Element final : public Record<Element, IHartElement> {
 public:
  using Record::Record;
  HRESULT put_Index(std::int16_t index) override;
  HRESULT get_Index(std::int16_t* out) override;
  HRESULT put_Description(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  HRESULT putref_Reference(IHartItemRef* ref) override;
  nlohmann::json Json() const override;
  // Empty until an index is written, so an element without an index is not mistaken for element 0
  // when elements are matched by number.
  const std::optional<std::int16_t>& Index() const { return index_; }
  // The test is on the optional; get() on an empty ComPtr then gives null as well. Callers
  // therefore see nullptr both for a reference never written and for one written as null. The
  // pointer is borrowed: no reference is added, so it must not be released and is good only while
  // the element holds it.
  IHartItemRef* Reference() const { return reference_ ? reference_->get() : nullptr; }

 private:
  std::optional<std::int16_t> index_;
  std::optional<std::string> description_, help_;
  std::optional<ComPtr<IHartItemRef>> reference_;
};

// Unlike the plain lists, this one can also be read back through its interface. The entries are
// private to List, so these members have to go through Entries().
class ElementList final : public List<ElementList, IHartElementList, IHartElement> {
 public:
  using List::List;
  HRESULT get_Count(std::int32_t* out) override;
  HRESULT get_Item(std::int32_t position, IHartElement** out) override;
  // The double underscore is the get_ prefix followed by _NewEnum, the customary COM name for the
  // member that starts a for-each loop.
  HRESULT get__NewEnum(IUnknown** out) override;
};

// The standard enumeration of a host list (an element list, the abort-method list), over the
// objects the list held when it was made; each is handed out as an object variant.
class Enumerator final : public Implements<Enumerator, platform::IEnumVARIANT>, public HostObject {
 public:
  // Written out by hand because this class does not derive from Record: IEnumVARIANT is a platform
  // interface and has no entry in Names.
  static constexpr const char* kIface = "IEnumVARIANT";
  // The vector is taken by value and moved in, so the enumerator owns its own sequence and a later
  // Add to the list does not disturb it. The position argument lets a new enumerator start in the
  // middle, which a clone needs to continue from the same place.
  Enumerator(CorePtr core, std::vector<ComPtr<IUnknown>> objects, std::size_t position = 0)
      : HostObject(std::move(core)), objects_(std::move(objects)), position_(position) {}
  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(platform::IEnumVARIANT** out) override;
  std::string Describe() const override { return "Enumerator"; }
  // An enumerator holds a place in a sequence and no written properties, so it has only null to
  // show.
  nlohmann::json Json() const override { return nullptr; }

 private:
  std::vector<ComPtr<IUnknown>> objects_;
  std::size_t position_;
};

class Member final : public Record<Member, IHartMember> {
 public:
  using Record::Record;
  HRESULT put_Name(const std::string& name) override;
  HRESULT put_Description(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  HRESULT putref_Reference(IHartItemRef* ref) override;
  nlohmann::json Json() const override;
  // An optional, so a member never named differs from one named with an empty string.
  const std::optional<std::string>& Name() const { return name_; }
  // Borrowed and possibly null, on the same terms as Element::Reference().
  IHartItemRef* Reference() const { return reference_ ? reference_->get() : nullptr; }

 private:
  std::optional<std::string> name_, description_, help_;
  std::optional<ComPtr<IHartItemRef>> reference_;
};

class MemberList final : public List<MemberList, IHartMemberList, IHartMember> {
 public:
  using List::List;
};

// ---- command records -------------------------------------------------------------------

class DataItem final : public Record<DataItem, IHartDataItem> {
 public:
  using Record::Record;
  HRESULT put_Kind(std::int32_t kind) override;
  HRESULT putref_Reference(IHartItemRef* ref) override;
  HRESULT put_Mask(std::int32_t mask) override;
  HRESULT put_IsInfo(bool value) override;
  HRESULT put_IsIndex(bool value) override;
  HRESULT put_ConstantValue(const Variant& value) override;
  nlohmann::json Json() const override;

 private:
  std::optional<std::int32_t> kind_, mask_;
  std::optional<ComPtr<IHartItemRef>> reference_;
  std::optional<bool> info_, index_;
  // A Variant can itself be EMPTY, so the optional is needed to tell a constant written as EMPTY
  // from no constant at all.
  std::optional<Variant> constant_;
};

class DataItemList final : public List<DataItemList, IHartDataItemList, IHartDataItem> {
 public:
  using List::List;
};

class Transaction final : public Record<Transaction, IHartTransaction> {
 public:
  using Record::Record;
  HRESULT put_Number(std::int32_t number) override;
  HRESULT putref_Request(IHartDataItemList* list) override;
  HRESULT get_Request(IHartDataItemList** out) override;
  HRESULT putref_Reply(IHartDataItemList* list) override;
  HRESULT get_Reply(IHartDataItemList** out) override;
  nlohmann::json Json() const override;

 private:
  std::optional<std::int32_t> number_;
  // For each list there is a difference between never assigned, assigned as null, and assigned but
  // without entries; the last is a real list object that dumps as [].
  std::optional<ComPtr<IHartDataItemList>> request_, reply_;
};

class TransactionList final : public List<TransactionList, IHartTransactionList, IHartTransaction> {
 public:
  using List::List;
};

class ResponseCode final : public Record<ResponseCode, IHartResponseCode> {
 public:
  using Record::Record;
  HRESULT put_Code(std::int32_t code) override;
  HRESULT put_Type(std::int32_t type) override;
  HRESULT put_Description(const std::string& text) override;
  HRESULT put_Help(const std::string& text) override;
  nlohmann::json Json() const override;

 private:
  std::optional<std::int32_t> code_, type_;
  std::optional<std::string> description_, help_;
};

class ResponseCodeList final
    : public List<ResponseCodeList, IHartResponseCodeList, IHartResponseCode> {
 public:
  using List::List;
};

// ---- menu and relation records ---------------------------------------------------------

class MenuItem final : public Record<MenuItem, IHartMenuItem> {
 public:
  using Record::Record;
  HRESULT putref_Reference(IHartItemRef* ref) override;
  HRESULT SetOption(std::int32_t option, bool value) override;
  nlohmann::json Json() const override;

 private:
  std::optional<ComPtr<IHartItemRef>> reference_;
  // A plain bitset without a touched flag: an option written as false looks the same as one never
  // written, unlike the optional flags of OutputClass. Only 0 to 31 fit, and bitset's set and test
  // throw beyond that, so an option number needs a range check before it is used as an index.
  std::bitset<32> options_;
};

class MenuItemList final : public List<MenuItemList, IHartMenuItemList, IHartMenuItem> {
 public:
  using List::List;
};

class RelationMember final : public Record<RelationMember, IHartRelationMember> {
 public:
  using Record::Record;
  HRESULT putref_Reference(IHartItemRef* ref) override;
  nlohmann::json Json() const override;

 private:
  std::optional<ComPtr<IHartItemRef>> reference_;
};

class RelationMemberList final
    : public List<RelationMemberList, IHartRelationMemberList, IHartRelationMember> {
 public:
  using List::List;
};

}  // namespace refhost::detail
