// The component's type library: the library, its four types in order, and the types it
// imports with the members of both host interfaces in interface order. Built at compile time
// into the module's "TYPELIB" resource.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/component_ids.h"
#include "host/datamodel.h"
#include "host/kernel_information.h"
#include "platform/picture.h"
#include "platform/typelib.h"

namespace resources {

namespace typelib {
using namespace platform;

// Member ids of a dual interface's own members, as interface compilers number them.
inline constexpr std::int32_t kFirstMemberId = 0x60020000;

// The type name stays empty for plain values such as VT_I4 and is given only where the parameter
// is an interface pointer, as in In("Kernel", VT_UNKNOWN, "IHartKernel").
constexpr ParamDesc In(std::string_view name, std::uint16_t vt, std::string_view type = {}) {
  return {std::string(name), vt, std::string(type), PARAMFLAG_FIN};
}
// An object variable passed by reference, which the member may replace.
constexpr ParamDesc InOut(std::string_view name, std::string_view type) {
  // Both direction flags are set because the caller's object goes in and may come back as another
  // one.
  return {std::string(name), VT_UNKNOWN | VT_BYREF, std::string(type),
          PARAMFLAG_FIN | PARAMFLAG_FOUT};
}
// Callers pass the type of the value itself and VT_BYREF is added here, so Answer(VT_BSTR)
// describes a pointer to a string. The cast is needed because the OR yields an int, which the
// braces would refuse to narrow.
constexpr ParamDesc Answer(std::uint16_t vt, std::string_view type = {}) {
  return {"result", static_cast<std::uint16_t>(vt | VT_BYREF), std::string(type),
          PARAMFLAG_FOUT | PARAMFLAG_FRETVAL};
}

// Numbers the members in order.
constexpr std::vector<FuncDesc> Numbered(std::vector<FuncDesc> funcs) {
  // The id follows from the position alone: the first member gets 0x60020000, the third
  // 0x60020002. Inserting or moving a member therefore renumbers the ones after it, so the lists
  // must keep the order of the interface.
  for (std::size_t i = 0; i < funcs.size(); ++i)
    funcs[i].memid = kFirstMemberId + static_cast<std::int32_t>(i);
  return funcs;
}

constexpr FuncDesc Property(std::string_view name, const std::vector<ParamDesc>& params) {
  // The member id 0 is a placeholder that Numbered overwrites, so a description must pass through
  // it before it enters an interface.
  return {std::string(name), 0, INVOKE_PROPERTYGET, params};
}
constexpr FuncDesc Method(std::string_view name, const std::vector<ParamDesc>& params) {
  return {std::string(name), 0, INVOKE_FUNC, params};
}

// Twelve members, so the ids run from 0x60020000 to 0x6002000B. GetLocalVersion is a property read
// in spite of its verb, while GetExtMenuDescription is a true method and has no answer parameter.
constexpr std::vector<FuncDesc> KernelInformationMembers() {
  return Numbered({
      Property("ManufacturerIcon", {Answer(VT_UNKNOWN, "IPicture")}),
      Property("ManufacturerName", {Answer(VT_BSTR)}),
      Property("DeviceIcon", {Answer(VT_UNKNOWN, "IPicture")}),
      Property("DeviceName", {Answer(VT_BSTR)}),
      Property("DeviceDescription", {Answer(VT_BSTR)}),
      Property("ExternalHelpFile", {Answer(VT_BSTR)}),
      Property("StdMenuEntry", {In("MenuId", VT_I4), Answer(VT_BSTR)}),
      Property("ExtMenuEntry", {In("Index", VT_I4), Answer(VT_BSTR)}),
      Method("GetExtMenuDescription", {In("Index", VT_I4), In("ApplicationID", VT_I4),
                                       In("Name", VT_I4), In("Description", VT_I4)}),
      Property("ServerPath", {Answer(VT_BSTR)}),
      Property("ServerName", {Answer(VT_BSTR)}),
      Property("GetLocalVersion", {Answer(VT_BSTR)}),
  });
}

// The Init members share this signature and have no answer parameter; what they produce goes into
// the two lists and the component model passed in.
constexpr FuncDesc Catalogue(std::string_view name) {
  return Method(name, {In("ComponentModel", VT_UNKNOWN, "IHartComponentModel"),
                       In("CommandList", VT_UNKNOWN, "IHartReferenceList"),
                       In("RelationList", VT_UNKNOWN, "IHartReferenceList")});
}
// Kernel, ComponentModel, Name (a string passed by reference, never written), Obj, then
// either the answer or InAbort.
constexpr FuncDesc Evaluation(std::string_view name, std::string_view obj, const ParamDesc& last) {
  // The last parameter comes ready made because it differs in direction: ExecuteMethodBody passes
  // an In, the other members an Answer.
  return Method(name, {In("Kernel", VT_UNKNOWN, "IHartKernel"),
                       In("ComponentModel", VT_UNKNOWN, "IHartComponentModel"),
                       In("Name", VT_BSTR | VT_BYREF), InOut("Obj", obj), last});
}
// The answer has the same interface as Obj, so one type name serves both. The validity members
// answer VT_BOOL instead and call Evaluation directly.
constexpr FuncDesc Evaluating(std::string_view name, std::string_view type) {
  return Evaluation(name, type, Answer(VT_UNKNOWN, type));
}

// Twenty-three members: GetCompilerAttrs has id 0x60020000, the eight Init members follow from
// 0x60020001, ComputeArrayAttrs has 0x60020009 and ComputeVarValidity ends the list at 0x60020016.
constexpr std::vector<FuncDesc> DataModelMembers() {
  return Numbered({
      Method("GetCompilerAttrs", {Answer(VT_DISPATCH, "IKeyedCollection")}),
      Catalogue("InitVariables"),
      Catalogue("InitCommands"),
      Catalogue("InitCollections"),
      Catalogue("InitMenus"),
      Catalogue("InitEditDisplays"),
      Catalogue("InitMethods"),
      Catalogue("InitRelations"),
      Catalogue("InitArrays"),
      Evaluating("ComputeArrayAttrs", "IHartItemArray"),
      Evaluating("ComputeCmdAttrs", "IHartCommand"),
      Evaluating("ComputeCollectionAttrs", "IHartCollection"),
      Evaluating("ComputeEditDisplayAttrs", "IHartEditDisplay"),
      Evaluating("ComputeMenuAttrs", "IHartMenu"),
      Evaluating("ComputeMethodAttrs", "IHartMethod"),
      Evaluating("ComputeRefreshSpecifier", "IHartRefreshRelation"),
      Evaluating("ComputeUnitSpecifier", "IHartUnitRelation"),
      Evaluating("ComputeVarAttrs", "IHartVariable"),
      Evaluating("ComputeWriteAsOneSpecifier", "IHartWriteAsOneRelation"),
      Evaluation("ExecuteMethodBody", "IHartItem", In("InAbort", VT_BOOL | VT_BYREF)),
      Evaluation("ComputeMethodValidity", "IHartMethod", Answer(VT_BOOL)),
      Evaluating("ComputeVarType", "IHartVariable"),
      Evaluation("ComputeVarValidity", "IHartVariable", Answer(VT_BOOL)),
  });
}

inline constexpr std::uint16_t kDualFlags =
    TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// A class's hidden default interface: dual, not extensible, without members.
constexpr TypeDesc DefaultInterface(const Guid& iid, std::string_view name) {
  // The empty last list means no members of its own; what a caller can reach through it is the
  // inherited IDispatch.
  return {TypeKind::Dispatch,
          iid,
          std::string(name),
          1,
          0,
          TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | kDualFlags,
          {{"IDispatch", 0}},
          {}};
}
constexpr TypeDesc Class(const Guid& clsid, std::string_view name,
                         std::string_view default_interface, std::string_view host_interface) {
  // The interfaces are referred to by name, so both names must match a type described in this
  // library or in its imports. The default flag belongs to the class's own empty interface; the
  // host's interface comes second without it.
  return {
      TypeKind::CoClass,
      clsid,
      std::string(name),
      1,
      0,
      TYPEFLAG_FCANCREATE,
      {{std::string(default_interface), IMPLTYPEFLAG_FDEFAULT}, {std::string(host_interface), 0}},
      {}};
}
constexpr TypeDesc HostInterface(const Guid& iid, std::string_view name,
                                 const std::vector<FuncDesc>& funcs) {
  return {TypeKind::Dispatch, iid, std::string(name), 1, 0, kDualFlags, {{"IDispatch", 0}}, funcs};
}

}  // namespace typelib

constexpr platform::TypeLibDesc ComponentTypeLibrary() {
  using namespace typelib;
  TypeLibDesc lib;
  lib.libid = host::LIBID_Component;
  lib.name = "ZUZEVER26190401";
  lib.major = 1;
  lib.minor = 0;
  lib.lcid = 1033;
  lib.syskind = SYS_WIN32;
  // The imported types are described here so that the references by name have something to point
  // to. The two standard interfaces carry no member lists, whereas the host's interfaces carry
  // theirs in full.
  lib.imports = {
      {"stdole2.tlb",
       {0x00020430, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
       2,
       0,
       {{TypeKind::Interface, IDispatch::iid, "IDispatch", 0, 0, 0, {}, {}},
        {TypeKind::Interface, IPicture::iid, "IPicture", 0, 0, 0, {}, {}}}},
      {"DIREdazEvuza.dll",
       host::LIBID_HostLibrary,
       1,
       0,
       {HostInterface(host::IKernelInformation::iid, "IKernelInformation",
                      KernelInformationMembers()),
        HostInterface(host::IDDDataModel::iid, "IDDDataModel", DataModelMembers())}},
  };
  // Each class follows its default interface, and the pairs keep this order. The host interfaces
  // are absent because they belong to the imported library.
  lib.types = {
      DefaultInterface(host::_KernelInformation::iid, "_KernelInformation"),
      Class(host::CLSID_KernelInformation, "KernelInformation", "_KernelInformation",
            "IKernelInformation"),
      DefaultInterface(host::_DDDataModel::iid, "_DDDataModel"),
      Class(host::CLSID_DDDataModel, "DDDataModel", "_DDDataModel", "IDDDataModel"),
  };
  return lib;
}

}  // namespace resources
