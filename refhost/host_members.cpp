// The members of the host's objects as the call log names them after the interface, for the
// planned faults a script names.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "refhost/factories.h"
#include "refhost/method_run.h"

namespace refhost {

namespace {

// Members that hand back an object: an interface out argument, or objects in the variants
// that an enumerator's Next fills.
constexpr std::string_view kObjectMembers[] = {
    "Clone",
    "GetArrayElement",
    "GetCollectionMember",
    "GetEnumValue",
    "GetMethodContext",
    "Item",
    "Next",
    "ResolveItemArray",
    "ResolveMethod",
    "ResolveVariable",
    "get_AbortMethods",
    "get_AsCollection",
    "get_AsItem",
    "get_AsItemArray",
    "get_AsMethod",
    "get_AsVariable",
    "get_Classes",
    "get_Elements",
    "get_ErrorLog",
    "get_IndexedArray",
    "get_Item",
    "get_Items",
    "get_Members",
    "get_OutputClasses",
    "get_Reference",
    "get_RefreshItems",
    "get_Reply",
    "get_Request",
    "get_ResponseCodes",
    "get_StatusClasses",
    "get_Transactions",
    "get_TriggerItems",
    "get_Type",
    "get_ValidValues",
    "get__NewEnum",
};

// Every other member of the host's interfaces (host/model.h) and of the enumerators it hands
// out.
constexpr std::string_view kOtherMembers[] = {
    "Abort",
    "Acknowledge",
    "Add",
    "AddAbortMethod",
    "AddBitEnumValue",
    "AddEnumValue",
    "AssignDouble",
    "AssignFloat",
    "AssignInteger",
    "DelayFor",
    "DisplayResponseStatus",
    "DisplayStatusBit",
    "GetByte",
    "GetDeviceVariableValue",
    "GetFloatValue",
    "GetIntegerValue",
    "GetLocalFloatValue",
    "GetMoreStatus",
    "GetVariableId",
    "Init",
    "LocalizeText",
    "ProcessAbort",
    "RemoveAbortMethod",
    "ReportError",
    "Reset",
    "SelectFromList",
    "SendCommand",
    "SendCommandTransaction",
    "SendCommandWithStatus",
    "SetAllResponseCodesAction",
    "SetByte",
    "SetClass",
    "SetCommStatusAction",
    "SetDeviceStatusAction",
    "SetFlag",
    "SetHandling",
    "SetLocals",
    "SetMaxValue",
    "SetMinValue",
    "SetNoDeviceAction",
    "SetOption",
    "SetResponseCodeAction",
    "Skip",
    "get_Aborted",
    "get_Count",
    "get_Description",
    "get_Index",
    "get_Kind",
    "get_Name",
    "get_Value",
    "put_ArithmeticOption",
    "put_Code",
    "put_ConstantUnit",
    "put_ConstantValue",
    "put_Description",
    "put_DisplayFormat",
    "put_EditFormat",
    "put_Help",
    "put_Index",
    "put_IsIndex",
    "put_IsInfo",
    "put_Kind",
    "put_Label",
    "put_Mask",
    "put_MaxBitValue",
    "put_MaxEnumValue",
    "put_Name",
    "put_Number",
    "put_Operation",
    "put_Reference",
    "put_ScalingFactor",
    "put_Size",
    "put_Type",
    "put_TypeCode",
    "put_Validity",
    "put_Value",
    "putref_Actions",
    "putref_EditActions",
    "putref_Elements",
    "putref_FunctionalClass",
    "putref_IndexedArray",
    "putref_Items",
    "putref_Members",
    "putref_OutputClasses",
    "putref_Reference",
    "putref_RefreshItems",
    "putref_Reply",
    "putref_Request",
    "putref_ResponseCodes",
    "putref_StatusClasses",
    "putref_TriggerItems",
    "putref_Type",
    "putref_UnitVariable",
    "putref_ValidValues",
};

// Tells whether a text from a planned fault names a call that the host's objects can log, and
// whether that call hands an object back. Two fixed lists hold the bare member names, split by
// that second question, and a creation is recognised by its prefix and checked against the table
// of creatable classes instead. Matching is by whole name with case, so the order within a list
// does not affect the answer. A member added to a host interface has to be entered in the list
// that fits it, or both questions are answered with false.
bool In(std::string_view name, const auto& list) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// A creation as the call log writes it: "create HartMethodLocal".
constexpr std::string_view kCreate = "create ";

}  // namespace

// Expects the member without its interface: "SendCommand" is known, while
// "IHartKernel.SendCommand" is not, since nothing is stripped here.
bool IsHostMember(std::string_view call) {
  // Cuts off the seven characters of the prefix, so "create HartMenu" asks about "HartMenu". The
  // prefix alone leaves an empty name, which is no class and gives false.
  if (call.starts_with(kCreate)) return detail::IsHostClass(call.substr(kCreate.size()));
  return In(call, kObjectMembers) || In(call, kOtherMembers);
}

// False has two meanings: "get_Name" is a known member that returns no object, and a misspelt name
// is not known at all. Ask IsHostMember to tell them apart.
bool HandsBackObject(std::string_view call) {
  // A creation that succeeds yields a record, so for creations this gives the same answer as
  // IsHostMember.
  if (call.starts_with(kCreate)) return detail::IsHostClass(call.substr(kCreate.size()));
  // Consults the first list alone, which is why a member that returns an object must not be filed
  // in the other: it would still count as known, but be taken for one that returns none.
  return In(call, kObjectMembers);
}

}  // namespace refhost
