// The host's object model as the component calls it: kernel, component model, item list,
// error log, item references, reference lists and the item classes with their records.
// Properties are get_X / put_X / putref_X; every member returns a result code.
#pragma once
#include <cstdint>
#include <string>

#include "host/kinds.h"
#include "platform/unknown.h"
#include "platform/variant.h"

namespace platform {
// A declaration is enough, since SetLocals only takes a pointer; code that calls into the table
// needs the full definition.
struct IKeyedCollection;
}

namespace host {

using platform::ComPtr;
using platform::Guid;
using platform::IUnknown;
using platform::Variant;

// The interfaces refer to each other in a circle: IHartItem hands out an IHartVariable, and
// IHartVariable hands out an IHartItem. Declaring the names first breaks the circle.
struct IHartItem;
struct IHartItemRef;
struct IHartVariable;
struct IHartVarType;
struct IHartMethod;
struct IHartItemArray;
struct IHartCollection;
struct IHartMethodContext;

// Fixes Base as IUnknown, so it fits only interfaces that derive directly from IUnknown.
#define HOST_INTERFACE(Name)  \
  PLATFORM_INTERFACE_ID(Name) \
  using Base = ::platform::IUnknown;

// An item reference: a name and a reference kind.
struct IHartItemRef : IUnknown {
  // Init sets name and kind together, and there is no separate setter for either, so a reference
  // is created first and then initialised before it is passed on.
  HOST_INTERFACE(IHartItemRef)
  virtual HRESULT Init(const std::string& name, std::int32_t kind) = 0;
  virtual HRESULT get_Name(std::string* out) = 0;
  virtual HRESULT get_Kind(std::int32_t* out) = 0;
};

// The generic view of any registered item.
struct IHartItem : IUnknown {
  // The item interfaces derive from IUnknown and not from this one, so an IHartVariable pointer
  // does not convert to an IHartItem pointer. Use get_AsItem to come here and the As members to go
  // back to a specific class.
  HOST_INTERFACE(IHartItem)
  virtual HRESULT get_Reference(IHartItemRef** out) = 0;
  virtual HRESULT get_AsVariable(IHartVariable** out) = 0;
  virtual HRESULT get_AsMethod(IHartMethod** out) = 0;
  virtual HRESULT get_AsItemArray(IHartItemArray** out) = 0;
  virtual HRESULT get_AsCollection(IHartCollection** out) = 0;
};

struct IHartItemList : IUnknown {
  HOST_INTERFACE(IHartItemList)
  virtual HRESULT Add(IHartItem* item) = 0;
  // Looks up by reference, which means by name and kind together, not by name alone.
  virtual HRESULT Item(IHartItemRef* ref, IHartItem** out) = 0;
};

struct IHartErrorLog : IUnknown {
  HOST_INTERFACE(IHartErrorLog)
  virtual HRESULT ReportError(const std::string& message) = 0;
};

// An ordered list of item references. InsertBefore 1 puts the reference first, 0 appends.
struct IHartReferenceList : IUnknown {
  // Filling a list from the front reverses the order of the calls, so Var::FillEditActions passes
  // 1 and 0 and starts with the last method.
  HOST_INTERFACE(IHartReferenceList)
  virtual HRESULT Add(IHartItemRef* ref, std::int32_t insertBefore, std::int32_t insertAfter) = 0;
};

struct IHartComponentModel : IUnknown {
  // The component's way to the item list, the error log and the context of a method run; none of
  // the three can be replaced through this interface.
  HOST_INTERFACE(IHartComponentModel)
  virtual HRESULT get_Items(IHartItemList** out) = 0;
  virtual HRESULT get_ErrorLog(IHartErrorLog** out) = 0;
  // Takes the item in its generic view, so a caller holding an IHartMethod needs get_AsItem first.
  virtual HRESULT GetMethodContext(IHartItem* obj, const std::string& name,
                                   IHartMethodContext** out) = 0;
};

struct IHartKernel : IUnknown {
  // Lookup has two levels. The Resolve members turn a reference into an item, and the two Get
  // members go from a resolved array or collection to one entry. An entry comes back as an
  // IHartItem and needs an As member before its value can be read. Since an entry may not exist,
  // check for nothing before using it.
  HOST_INTERFACE(IHartKernel)
  virtual HRESULT ResolveVariable(IHartItemRef* ref, IHartVariable** out) = 0;
  virtual HRESULT ResolveItemArray(IHartItemRef* ref, IHartItemArray** out) = 0;
  // The element of that index (compared by numeric value), or nothing.
  virtual HRESULT GetArrayElement(IHartItemArray* array, const Variant& index, IHartItem** out) = 0;
  // The member of that name (a string variant), or nothing.
  virtual HRESULT GetCollectionMember(IHartCollection* collection, const Variant& name,
                                      IHartItem** out) = 0;
  virtual HRESULT ResolveMethod(IHartItemRef* ref, IHartMethod** out) = 0;
};

// Members every item class has: its identity, set at registration, and its generic view.
#define HART_ITEM_MEMBERS                                \
  virtual HRESULT put_Reference(IHartItemRef* ref) = 0;  \
  virtual HRESULT get_Reference(IHartItemRef** out) = 0; \
  virtual HRESULT get_AsItem(IHartItem** out) = 0;

// ---- variables -------------------------------------------------------------------------

struct IHartClassSet : IUnknown {
  // Write-only: flags cannot be read back, so code that needs a known state clears all of them
  // first, as ClearClassFlags does. IHartVariable::get_Classes is the member that hands out such a
  // set.
  HOST_INTERFACE(IHartClassSet)
  virtual HRESULT SetClass(std::int32_t index, bool value) = 0;
};

struct IHartValueSet : IUnknown {
  // Values are Variants, so the integer width is the caller's choice; Var::IndexedArray adds
  // 16-bit integers because element indices are 16 bits wide.
  HOST_INTERFACE(IHartValueSet)
  virtual HRESULT Add(const Variant& value) = 0;
};

struct IHartEnumValue : IUnknown {
  // Only the description can be read back, which is what BorrowedText relies on. Value and help
  // are write-only, so an entry cannot be copied in full from another variable's type.
  HOST_INTERFACE(IHartEnumValue)
  virtual HRESULT put_Value(std::int32_t value) = 0;
  virtual HRESULT put_Description(const std::string& text) = 0;
  virtual HRESULT get_Description(std::string* out) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
};

struct IHartOutputClass : IUnknown {
  // Kind takes an OutputClassKind and SetFlag an OutputClassFlag. Both arrive as plain integers,
  // so the compiler will not catch a mix-up.
  HOST_INTERFACE(IHartOutputClass)
  virtual HRESULT put_Kind(std::int32_t kind) = 0;
  virtual HRESULT SetFlag(std::int32_t flag, bool value) = 0;
};

struct IHartOutputClassList : IUnknown {
  HOST_INTERFACE(IHartOutputClassList)
  virtual HRESULT Add(IHartOutputClass* item) = 0;
};

struct IHartStatusClassSet : IUnknown {
  // Holds two separate things: flags indexed by StatusClass, and a list of output classes. The
  // list is attached with putref_OutputClasses and can then be fetched with get_OutputClasses to
  // add to it.
  HOST_INTERFACE(IHartStatusClassSet)
  virtual HRESULT putref_OutputClasses(IHartOutputClassList* list) = 0;
  virtual HRESULT get_OutputClasses(IHartOutputClassList** out) = 0;
  virtual HRESULT SetClass(std::int32_t index, bool value) = 0;
};

struct IHartBitEnumValue : IUnknown {
  // The value is a mask, not a bit number: bit 3 has the mask 8, not 3. The description cannot be
  // read back here, so BorrowedText works on the entries of enumerated types only.
  HOST_INTERFACE(IHartBitEnumValue)
  virtual HRESULT put_Value(std::int32_t mask) = 0;
  virtual HRESULT put_Description(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
  // Takes a single item reference, unlike a variable's edit actions, which take a list.
  virtual HRESULT putref_Actions(IHartItemRef* ref) = 0;
  virtual HRESULT putref_FunctionalClass(IHartClassSet* set) = 0;
  virtual HRESULT putref_StatusClasses(IHartStatusClassSet* set) = 0;
  virtual HRESULT get_StatusClasses(IHartStatusClassSet** out) = 0;
};

struct IHartVarType : IUnknown {
  // One record serves every VarKind, and the type code says which kind it is. Setting the code and
  // filling in the matching attributes are separate calls, so nothing in the interface forces the
  // two to agree.
  HOST_INTERFACE(IHartVarType)
  virtual HRESULT put_TypeCode(std::int32_t code) = 0;
  virtual HRESULT put_Size(std::int16_t size) = 0;
  virtual HRESULT put_ArithmeticOption(std::int16_t option) = 0;
  // A Variant, so the factor may be a whole number, as the 16-bit 1 of Var::NumericDefaults, or a
  // fraction.
  virtual HRESULT put_ScalingFactor(const Variant& factor) = 0;
  virtual HRESULT put_DisplayFormat(const std::string& format) = 0;
  virtual HRESULT put_EditFormat(const std::string& format) = 0;
  // The index selects one of several limits. Minimum and maximum are written separately, so use
  // the same index for both ends of a range.
  virtual HRESULT SetMinValue(std::int32_t index, const Variant& value) = 0;
  virtual HRESULT SetMaxValue(std::int32_t index, const Variant& value) = 0;
  virtual HRESULT put_MaxEnumValue(std::int32_t value) = 0;
  virtual HRESULT put_MaxBitValue(std::int32_t value) = 0;
  virtual HRESULT GetEnumValue(std::int32_t value, IHartEnumValue** out) = 0;
  // The key is given beside the entry, which also carries its own value. GetEnumValue searches by
  // the key, so keep the two equal.
  virtual HRESULT AddEnumValue(std::int32_t value, IHartEnumValue* entry) = 0;
  virtual HRESULT AddBitEnumValue(std::int32_t mask, IHartBitEnumValue* entry) = 0;
  // Takes the resolved array itself, not a reference by name, so the array has to be resolved
  // before the index type is written.
  virtual HRESULT putref_IndexedArray(IHartItemArray* array) = 0;
  virtual HRESULT get_IndexedArray(IHartItemArray** out) = 0;
  // Attach a set before fetching it with get_ValidValues; Var::IndexedArray attaches an empty one
  // and then fills it element by element.
  virtual HRESULT putref_ValidValues(IHartValueSet* set) = 0;
  virtual HRESULT get_ValidValues(IHartValueSet** out) = 0;
};

struct IHartVariable : IUnknown {
  // The value can be read here but not written. Assignments go through the method context, which
  // names the variable by its item name.
  HOST_INTERFACE(IHartVariable)
  HART_ITEM_MEMBERS
  virtual HRESULT put_Label(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
  virtual HRESULT put_Validity(bool valid) = 0;
  virtual HRESULT put_ConstantUnit(const std::string& unit) = 0;
  // There is no setter for the whole set: fetch it and change its flags one by one.
  virtual HRESULT get_Classes(IHartClassSet** out) = 0;
  virtual HRESULT SetHandling(std::int32_t flag, bool value) = 0;
  virtual HRESULT get_Type(IHartVarType** out) = 0;
  // Swaps the record that get_Type hands out, so a pointer fetched earlier still refers to the old
  // record and later writes through it miss the new one.
  virtual HRESULT putref_Type(IHartVarType* type) = 0;
  virtual HRESULT putref_EditActions(IHartReferenceList* list) = 0;
  virtual HRESULT get_Value(Variant* out) = 0;
};

// ---- item arrays and collections -------------------------------------------------------

struct IHartElement : IUnknown {
  // The index is the one attribute that can be read back, and it is what Var::IndexedArray
  // collects. It is a 16-bit number, so it cannot exceed 32767.
  HOST_INTERFACE(IHartElement)
  virtual HRESULT put_Index(std::int16_t index) = 0;
  virtual HRESULT get_Index(std::int16_t* out) = 0;
  virtual HRESULT put_Description(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
  virtual HRESULT putref_Reference(IHartItemRef* ref) = 0;
};

struct IHartElementList : IUnknown {
  HOST_INTERFACE(IHartElementList)
  virtual HRESULT Add(IHartElement* element, std::int32_t insertBefore,
                      std::int32_t insertAfter) = 0;
  // The count bounds the positions for get_Item, 0 to count minus 1. A position is not an
  // element's index: elements with the indices 1, 5 and 7 sit at the positions 0, 1 and 2.
  virtual HRESULT get_Count(std::int32_t* out) = 0;
  // position counts from 0, in list order
  virtual HRESULT get_Item(std::int32_t position, IHartElement** out) = 0;
  // The standard enumeration of the list (platform::IEnumVARIANT), yielding each element as
  // an object variant, in list order.
  virtual HRESULT get__NewEnum(IUnknown** out) = 0;
};

struct IHartItemArray : IUnknown {
  HOST_INTERFACE(IHartItemArray)
  HART_ITEM_MEMBERS
  virtual HRESULT put_Label(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
  // Elements are added to a list, and the list is attached as a whole; Var::IndexedArray later
  // reads them through get_Elements.
  virtual HRESULT putref_Elements(IHartElementList* list) = 0;
  virtual HRESULT get_Elements(IHartElementList** out) = 0;
};

struct IHartMember : IUnknown {
  // Identified by a name where an array element has a number, which is why GetCollectionMember
  // takes a string and GetArrayElement a numeric index.
  HOST_INTERFACE(IHartMember)
  virtual HRESULT put_Name(const std::string& name) = 0;
  virtual HRESULT put_Description(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
  virtual HRESULT putref_Reference(IHartItemRef* ref) = 0;
};

struct IHartMemberList : IUnknown {
  HOST_INTERFACE(IHartMemberList)
  virtual HRESULT Add(IHartMember* member) = 0;
};

struct IHartCollection : IUnknown {
  HOST_INTERFACE(IHartCollection)
  HART_ITEM_MEMBERS
  virtual HRESULT put_Label(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
  virtual HRESULT putref_Members(IHartMemberList* list) = 0;
  virtual HRESULT get_Members(IHartMemberList** out) = 0;
};

// ---- commands --------------------------------------------------------------------------

struct IHartDataItem : IUnknown {
  // Kind takes a DataItemType: Constant goes with put_ConstantValue, Reference with
  // putref_Reference. IsInfo and IsIndex are independent switches, so an item may carry both.
  HOST_INTERFACE(IHartDataItem)
  virtual HRESULT put_Kind(std::int32_t kind) = 0;
  virtual HRESULT putref_Reference(IHartItemRef* ref) = 0;
  virtual HRESULT put_Mask(std::int32_t mask) = 0;
  virtual HRESULT put_IsInfo(bool value) = 0;
  virtual HRESULT put_IsIndex(bool value) = 0;
  virtual HRESULT put_ConstantValue(const Variant& value) = 0;
};

struct IHartDataItemList : IUnknown {
  HOST_INTERFACE(IHartDataItemList)
  virtual HRESULT Add(IHartDataItem* item, std::int32_t insertBefore, std::int32_t insertAfter) = 0;
};

struct IHartTransaction : IUnknown {
  // Request and reply lists have the same type, so attaching them the wrong way round compiles.
  // The number tells the transactions of one command apart, and SendCommandTransaction takes it
  // beside the command number.
  HOST_INTERFACE(IHartTransaction)
  virtual HRESULT put_Number(std::int32_t number) = 0;
  virtual HRESULT putref_Request(IHartDataItemList* list) = 0;
  virtual HRESULT get_Request(IHartDataItemList** out) = 0;
  virtual HRESULT putref_Reply(IHartDataItemList* list) = 0;
  virtual HRESULT get_Reply(IHartDataItemList** out) = 0;
};

struct IHartTransactionList : IUnknown {
  HOST_INTERFACE(IHartTransactionList)
  virtual HRESULT Add(IHartTransaction* transaction) = 0;
};

struct IHartResponseCode : IUnknown {
  // The code is the number being described and the type its ResponseCodeClass; they are separate
  // integers, so mind which setter gets which.
  HOST_INTERFACE(IHartResponseCode)
  virtual HRESULT put_Code(std::int32_t code) = 0;
  virtual HRESULT put_Type(std::int32_t type) = 0;
  virtual HRESULT put_Description(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
};

struct IHartResponseCodeList : IUnknown {
  HOST_INTERFACE(IHartResponseCodeList)
  virtual HRESULT Add(IHartResponseCode* code) = 0;
};

struct IHartCommand : IUnknown {
  HOST_INTERFACE(IHartCommand)
  HART_ITEM_MEMBERS
  virtual HRESULT put_Number(std::int32_t number) = 0;
  virtual HRESULT put_Operation(std::int32_t operation) = 0;
  // Transactions have no putref member: fetch the command's own list and add to it. Response codes
  // differ, since there a new list can be attached first.
  virtual HRESULT get_Transactions(IHartTransactionList** out) = 0;
  virtual HRESULT putref_ResponseCodes(IHartResponseCodeList* list) = 0;
  virtual HRESULT get_ResponseCodes(IHartResponseCodeList** out) = 0;
};

// ---- menus, methods, edit displays -------------------------------------------------------

struct IHartMenuItem : IUnknown {
  // Options are set one at a time by MenuItemOption, so an item that shows its value and is
  // read-only needs two calls.
  HOST_INTERFACE(IHartMenuItem)
  virtual HRESULT putref_Reference(IHartItemRef* ref) = 0;
  virtual HRESULT SetOption(std::int32_t option, bool value) = 0;
};

// An ordered list of menu items. InsertBefore 1 puts the item first, 0 and 0 append.
struct IHartMenuItemList : IUnknown {
  HOST_INTERFACE(IHartMenuItemList)
  virtual HRESULT Add(IHartMenuItem* item, std::int32_t insertBefore, std::int32_t insertAfter) = 0;
};

struct IHartMenu : IUnknown {
  HOST_INTERFACE(IHartMenu)
  HART_ITEM_MEMBERS
  virtual HRESULT put_Label(const std::string& text) = 0;
  // Replaces the whole list, so items added to a list attached earlier are no longer part of the
  // menu.
  virtual HRESULT putref_Items(IHartMenuItemList* list) = 0;
  virtual HRESULT get_Items(IHartMenuItemList** out) = 0;
};

struct IHartMethod : IUnknown {
  // Carries only identity, label and help. The body runs through IDDDataModel::ExecuteMethodBody
  // and the validity comes from ComputeMethodValidity, so neither is stored here.
  HOST_INTERFACE(IHartMethod)
  HART_ITEM_MEMBERS
  virtual HRESULT put_Label(const std::string& text) = 0;
  virtual HRESULT put_Help(const std::string& text) = 0;
};

// Declared for ComputeEditDisplayAttrs; the component never calls it.
struct IHartEditDisplay : IUnknown {
  HOST_INTERFACE(IHartEditDisplay)
  HART_ITEM_MEMBERS
};

// ---- method runs ---------------------------------------------------------------------

// A method-local buffer: a fixed-size string or byte buffer that the method creates
// (HartMethodLocal) and hands to the context by reference.
struct IHartMethodLocal : IUnknown {
  // The same buffer can be used as text or byte by byte. Set the size before filling it or passing
  // it to a call that returns status bytes.
  HOST_INTERFACE(IHartMethodLocal)
  virtual HRESULT put_Size(std::int32_t size) = 0;
  virtual HRESULT get_Value(std::string* out) = 0;
  virtual HRESULT put_Value(const std::string& text) = 0;
  virtual HRESULT GetByte(std::int32_t index, std::uint8_t* out) = 0;
  virtual HRESULT SetByte(std::int32_t index, std::uint8_t value) = 0;
};

// The abort-method list as a context hands it out: item references in running order, walked
// with the platform's standard enumeration (each entry an object variant).
struct IHartAbortMethodList : IUnknown {
  // Has no Add: methods are registered and removed through AddAbortMethod and RemoveAbortMethod on
  // the context.
  HOST_INTERFACE(IHartAbortMethodList)
  virtual HRESULT get_Count(std::int32_t* out) = 0;
  virtual HRESULT get__NewEnum(IUnknown** out) = 0;
};

// The method context of one run, from IHartComponentModel::GetMethodContext. Members in the
// host's slot order. Variables are named by their item names, commands by their numbers; an
// ids list is the 16-bit integer 0 or an array of 32-bit variable ids (an I4 array variant).
struct IHartMethodContext : IUnknown {
  // Calls go by position, so this order must match the host's exactly; a moved member would send
  // calls to the wrong slot. Many members give two results: the HRESULT for the call itself, and
  // out for the outcome of the operation.
  HOST_INTERFACE(IHartMethodContext)
  virtual HRESULT get_Aborted(bool* out) = 0;
  virtual HRESULT get_AbortMethods(IHartAbortMethodList** out) = 0;
  // A mask covers bits, while SetResponseCodeAction takes one number: 5 as a mask means bits 0 and
  // 2, as a code just code 5. The action is a StatusAction in both.
  virtual HRESULT SetCommStatusAction(std::uint8_t mask, std::int32_t action) = 0;
  virtual HRESULT SetAllResponseCodesAction(std::int32_t action) = 0;
  virtual HRESULT SetResponseCodeAction(std::uint8_t code, std::int32_t action) = 0;
  virtual HRESULT SetDeviceStatusAction(std::uint8_t mask, std::int32_t action) = 0;
  virtual HRESULT SetNoDeviceAction(std::int32_t action) = 0;
  virtual HRESULT Abort(bool* value) = 0;
  virtual HRESULT Acknowledge(const std::string& prompt, const Variant& ids, std::int32_t* out) = 0;
  virtual HRESULT AddAbortMethod(const std::string& method, bool* out) = 0;
  // Takes a float, so a double argument is rounded first: 0.1 arrives as about 0.1000000015.
  virtual HRESULT AssignDouble(const std::string& name, float value, bool* out) = 0;
  virtual HRESULT DelayFor(std::int32_t seconds, const std::string& prompt, const Variant& ids) = 0;
  virtual HRESULT DisplayResponseStatus(std::int32_t command, std::int16_t code) = 0;
  virtual HRESULT DisplayStatusBit(const std::string& name, std::int32_t mask) = 0;
  virtual HRESULT AssignFloat(const std::string& name, float value, bool* out) = 0;
  // Returns a double although AssignFloat takes a float, so compare with a tolerance: a float 0.1
  // widened to double is not equal to the double 0.1.
  virtual HRESULT GetFloatValue(const std::string& name, double* out) = 0;
  virtual HRESULT GetDeviceVariableValue(const std::string& prompt, const Variant& ids,
                                         const std::string& name, std::int32_t* out) = 0;
  // Works on a float of the method itself, passed by pointer, where GetDeviceVariableValue names a
  // variable of the device.
  virtual HRESULT GetLocalFloatValue(const std::string& prompt, const Variant& ids, float* value,
                                     std::int32_t* out) = 0;
  virtual HRESULT GetMoreStatus(IHartMethodLocal* status, IHartMethodLocal* moreStatus,
                                std::int32_t* out) = 0;
  // The value is 16 bits wide, so a larger int is cut down before the call: 40000 arrives as
  // -25536.
  virtual HRESULT AssignInteger(const std::string& name, std::int16_t value, bool* out) = 0;
  virtual HRESULT GetIntegerValue(const std::string& name, std::int16_t* out) = 0;
  virtual HRESULT ProcessAbort() = 0;
  virtual HRESULT RemoveAbortMethod(const std::string& method, bool* out) = 0;
  // The choices travel in one string, not as a list, so the caller has to join them beforehand.
  virtual HRESULT SelectFromList(const std::string& prompt, const Variant& ids,
                                 const std::string& options, std::int32_t* out) = 0;
  // The caller creates and owns the status buffer; SendCommand is the form for callers that do not
  // need the status bytes.
  virtual HRESULT SendCommandWithStatus(std::int32_t command, IHartMethodLocal* status,
                                        std::int32_t* out) = 0;
  virtual HRESULT SendCommand(std::int32_t command, std::int32_t* out) = 0;
  virtual HRESULT SendCommandTransaction(std::int32_t command, std::int32_t transaction,
                                         std::int32_t* out) = 0;
  // Gives a 16-bit id, while an ids array holds 32-bit ones, so widen it before building the
  // array.
  virtual HRESULT GetVariableId(const std::string& name, std::int16_t* out) = 0;
  virtual HRESULT LocalizeText(const std::string& text, std::string* out) = 0;
  virtual HRESULT SetLocals(platform::IKeyedCollection* table) = 0;
};

// ---- relations -------------------------------------------------------------------------

struct IHartItemRefList : IUnknown {
  HOST_INTERFACE(IHartItemRefList)
  virtual HRESULT Add(IHartItemRef* ref) = 0;
};

struct IHartRelationMember : IUnknown {
  // Wraps a single reference. Write-as-one relations take lists of these members, whereas unit and
  // refresh relations take the references directly.
  HOST_INTERFACE(IHartRelationMember)
  virtual HRESULT putref_Reference(IHartItemRef* ref) = 0;
};

struct IHartRelationMemberList : IUnknown {
  HOST_INTERFACE(IHartRelationMemberList)
  virtual HRESULT Add(IHartRelationMember* member, std::int32_t insertBefore,
                      std::int32_t insertAfter) = 0;
};

struct IHartUnitRelation : IUnknown {
  // One variable supplies the unit and the list names the items that depend on it, so the unit
  // variable is set apart from the list.
  HOST_INTERFACE(IHartUnitRelation)
  HART_ITEM_MEMBERS
  virtual HRESULT putref_UnitVariable(IHartItemRef* ref) = 0;
  virtual HRESULT putref_Items(IHartItemRefList* list) = 0;
  virtual HRESULT get_Items(IHartItemRefList** out) = 0;
};

struct IHartRefreshRelation : IUnknown {
  // Both lists have the same type, so swapping them compiles but reverses the relation: the
  // triggers would become the items to refresh.
  HOST_INTERFACE(IHartRefreshRelation)
  HART_ITEM_MEMBERS
  virtual HRESULT putref_RefreshItems(IHartItemRefList* list) = 0;
  virtual HRESULT get_RefreshItems(IHartItemRefList** out) = 0;
  virtual HRESULT putref_TriggerItems(IHartItemRefList* list) = 0;
  virtual HRESULT get_TriggerItems(IHartItemRefList** out) = 0;
};

struct IHartWriteAsOneRelation : IUnknown {
  // Its list differs in type from that of the other relations: wrap each reference in an
  // IHartRelationMember before adding it.
  HOST_INTERFACE(IHartWriteAsOneRelation)
  HART_ITEM_MEMBERS
  virtual HRESULT putref_Items(IHartRelationMemberList* list) = 0;
  virtual HRESULT get_Items(IHartRelationMemberList** out) = 0;
};

}  // namespace host
