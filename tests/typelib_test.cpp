// The component's type library: its binary form, what it describes, and the late binding of
// both dual interfaces that it drives.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "host/component_ids.h"
#include "platform/late_binding.h"
#include "platform/resources.h"
#include "refhost/identity.h"
#include "resources/type_library.h"

namespace {

using namespace platform;
using testing_support::Module;

// Reads the type library embedded in the built module, as opposed to the description compiled into
// the test. It returns a value, so it can only use EXPECT: after a failure it goes on and hands
// back whatever `lib` then holds, and the caller's comparison fails as well.
TypeLibDesc ModuleTypeLibrary() {
  std::span<const std::uint8_t> bytes;
  EXPECT_EQ(FindResource(refhost::ModuleOf(Module()), "TYPELIB", 1, LANG_NEUTRAL, &bytes), S_OK);
  TypeLibDesc lib;
  EXPECT_EQ(ReadTypeLib(bytes, &lib), S_OK);
  return lib;
}

// Two comparisons against one description: first a round trip in memory through WriteTypeLib and
// ReadTypeLib, then the resource in the module. If the first holds and the second fails, the
// embedded bytes differ from what the description says, and the reader and writer still agree with
// each other.
TEST(TypeLibrary, ResourceReadsBackAsTheDescription) {
  TypeLibDesc described = resources::ComponentTypeLibrary();
  std::vector<std::uint8_t> bytes = WriteTypeLib(described);
  TypeLibDesc read;
  ASSERT_EQ(ReadTypeLib(bytes, &read), S_OK);
  EXPECT_EQ(read, described);
  EXPECT_EQ(ModuleTypeLibrary(), described);
}

TEST(TypeLibrary, DamagedFormsAreRefused) {
  std::vector<std::uint8_t> bytes = WriteTypeLib(resources::ComponentTypeLibrary());
  TypeLibDesc read;
  // Tries every proper prefix, from no bytes up to one byte short of the whole. Either code is
  // accepted because a cut may fall before the reader can recognise the format or after it. ASSERT
  // stops at the first bad length and prints it.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    HRESULT hr = ReadTypeLib(std::span(bytes).first(size), &read);
    ASSERT_TRUE(hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT) << size;
  }
  // A complete form with one byte too many must be refused too, so the reader has to account for
  // the whole input and not stop at the last record it needs.
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_EQ(ReadTypeLib(longer, &read), TYPE_E_INVDATAREAD);
  std::vector<std::uint8_t> other = bytes;
  other[4] = 2;  // format version
  EXPECT_EQ(ReadTypeLib(other, &read), TYPE_E_UNSUPFORMAT);
}

// Reads the library through its interfaces and through the plain description, and holds both
// against one table. The order of the table matters, since the loop below pairs row i with type
// index i.
TEST(TypeLibrary, DescribesTheLibraryAndItsFourTypesInOrder) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibFromModule(refhost::ModuleOf(Module()), lib.put()), S_OK);
  LibAttr attr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr.guid, host::LIBID_Component);
  EXPECT_EQ(attr.major, 1);
  EXPECT_EQ(attr.minor, 0);
  EXPECT_EQ(attr.lcid, 1033u);
  EXPECT_EQ(attr.syskind, SYS_WIN32);
  std::string name;
  // Index -1 asks for the documentation of the library itself and not of one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, &name), S_OK);
  EXPECT_EQ(name, "ZUZEVER26190401");

  TypeLibDesc desc;
  ASSERT_EQ(lib->GetDescription(&desc), S_OK);
  EXPECT_EQ(desc.helpfile, "");
  EXPECT_EQ(desc.docstring, "");
  ASSERT_EQ(desc.imports.size(), 2u);
  EXPECT_EQ(desc.imports[0].file, "stdole2.tlb");
  EXPECT_EQ(desc.imports[1].file, "DIREdazEvuza.dll");

  struct Expected {
    const char* name;
    TypeKind kind;
    Guid guid;
    std::uint16_t flags;
    std::vector<ImplTypeDesc> impls;
  };
  // The flags shared by the two dispatch interfaces. The two coclasses carry only
  // TYPEFLAG_FCANCREATE, and mark the first of their interfaces as the default one.
  constexpr std::uint16_t kDefault = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE |
                                     TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
  const Expected expected[] = {
      {"_KernelInformation",
       TypeKind::Dispatch,
       host::_KernelInformation::iid,
       kDefault,
       {{"IDispatch", 0}}},
      {"KernelInformation",
       TypeKind::CoClass,
       host::CLSID_KernelInformation,
       TYPEFLAG_FCANCREATE,
       {{"_KernelInformation", IMPLTYPEFLAG_FDEFAULT}, {"IKernelInformation", 0}}},
      {"_DDDataModel", TypeKind::Dispatch, host::_DDDataModel::iid, kDefault, {{"IDispatch", 0}}},
      {"DDDataModel",
       TypeKind::CoClass,
       host::CLSID_DDDataModel,
       TYPEFLAG_FCANCREATE,
       {{"_DDDataModel", IMPLTYPEFLAG_FDEFAULT}, {"IDDDataModel", 0}}},
  };
  std::uint32_t count = 0;
  ASSERT_EQ(lib->GetTypeInfoCount(&count), S_OK);
  // Must be fatal: the loop runs to `count` and indexes `expected` with it, so a larger count
  // would read past the table.
  ASSERT_EQ(count, std::size(expected));
  for (std::uint32_t i = 0; i < count; ++i) {
    const Expected& e = expected[i];
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, info.put()), S_OK);
    TypeAttr type;
    ASSERT_EQ(info->GetTypeAttr(&type), S_OK);
    // DISPID_UNKNOWN is -1, which here stands for the type itself and not for one of its members.
    ASSERT_EQ(info->GetDocumentation(DISPID_UNKNOWN, &name), S_OK);
    EXPECT_EQ(name, e.name);
    EXPECT_EQ(type.kind, e.kind) << e.name;
    EXPECT_EQ(type.guid, e.guid) << e.name;
    EXPECT_EQ(type.flags, e.flags) << e.name;
    EXPECT_EQ(type.major, 1) << e.name;
    EXPECT_EQ(type.minor, 0) << e.name;
    EXPECT_EQ(type.funcs, 0u) << e.name << " has no members of its own";
    EXPECT_EQ(desc.types.at(i).impls, e.impls) << e.name;
    // Follows every reference from a type to what it implements. IDispatch comes from outside the
    // four types, so this also shows that references beyond them can be resolved.
    for (std::uint32_t k = 0; k < type.impls; ++k) {
      ComPtr<ITypeInfo> implemented;
      EXPECT_EQ(info->GetRefTypeInfoOfImplType(k, implemented.put()), S_OK)
          << e.name << " refers to a type the library cannot find";
    }
  }
  // The four types have the indices 0 to 3, so 4 is the first index out of range.
  EXPECT_EQ(lib->GetTypeInfo(4, ComPtr<ITypeInfo>().put()), TYPE_E_ELEMENTNOTFOUND);
}

// Collects names by function index, so the result shows the order of the interface as well as its
// content; the callers compare whole lists. As a function with a return value it reports failures
// through EXPECT and carries on.
std::vector<std::string> MemberNames(ITypeInfo* info) {
  TypeAttr attr;
  EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < attr.funcs; ++i) {
    FuncDesc f;
    EXPECT_EQ(info->GetFuncDesc(i, &f), S_OK);
    names.push_back(f.name);
  }
  return names;
}

// The two interfaces are not among the four types listed by index above, so they are fetched by
// GUID. The order of the names is part of the check: the indices 19 and 6 used further down, and
// the member ids in the name lookup test, count along these lists.
TEST(TypeLibrary, HostInterfacesListTheirMembersInInterfaceOrder) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibFromModule(refhost::ModuleOf(Module()), lib.put()), S_OK);
  ComPtr<ITypeInfo> kernel, model;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(host::IKernelInformation::iid, kernel.put()), S_OK);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(host::IDDDataModel::iid, model.put()), S_OK);
  EXPECT_EQ(MemberNames(kernel.get()),
            (std::vector<std::string>{"ManufacturerIcon", "ManufacturerName", "DeviceIcon",
                                      "DeviceName", "DeviceDescription", "ExternalHelpFile",
                                      "StdMenuEntry", "ExtMenuEntry", "GetExtMenuDescription",
                                      "ServerPath", "ServerName", "GetLocalVersion"}));
  EXPECT_EQ(MemberNames(model.get()), (std::vector<std::string>{"GetCompilerAttrs",
                                                                "InitVariables",
                                                                "InitCommands",
                                                                "InitCollections",
                                                                "InitMenus",
                                                                "InitEditDisplays",
                                                                "InitMethods",
                                                                "InitRelations",
                                                                "InitArrays",
                                                                "ComputeArrayAttrs",
                                                                "ComputeCmdAttrs",
                                                                "ComputeCollectionAttrs",
                                                                "ComputeEditDisplayAttrs",
                                                                "ComputeMenuAttrs",
                                                                "ComputeMethodAttrs",
                                                                "ComputeRefreshSpecifier",
                                                                "ComputeUnitSpecifier",
                                                                "ComputeVarAttrs",
                                                                "ComputeWriteAsOneSpecifier",
                                                                "ExecuteMethodBody",
                                                                "ComputeMethodValidity",
                                                                "ComputeVarType",
                                                                "ComputeVarValidity"}));

  FuncDesc execute;
  // Index 19 is ExecuteMethodBody, counting GetCompilerAttrs as 0. It was chosen for its mix of
  // parameters: objects by value, a text and a flag by reference, and Obj, which is the only one
  // marked both in and out.
  ASSERT_EQ(model->GetFuncDesc(19, &execute), S_OK);
  EXPECT_EQ(execute.invkind, INVOKE_FUNC);
  const ParamDesc expected[] = {
      {"Kernel", VT_UNKNOWN, "IHartKernel", PARAMFLAG_FIN},
      {"ComponentModel", VT_UNKNOWN, "IHartComponentModel", PARAMFLAG_FIN},
      {"Name", VT_BSTR | VT_BYREF, "", PARAMFLAG_FIN},
      {"Obj", VT_UNKNOWN | VT_BYREF, "IHartItem", PARAMFLAG_FIN | PARAMFLAG_FOUT},
      {"InAbort", VT_BOOL | VT_BYREF, "", PARAMFLAG_FIN},
  };
  EXPECT_EQ(execute.params, std::vector<ParamDesc>(std::begin(expected), std::end(expected)));

  FuncDesc menu;
  // Index 6 is StdMenuEntry, counting ManufacturerIcon as 0. As a property with an argument it has
  // two parameters: MenuId, and the returned value, which is described as a trailing out
  // parameter.
  ASSERT_EQ(kernel->GetFuncDesc(6, &menu), S_OK);
  EXPECT_EQ(menu.invkind, INVOKE_PROPERTYGET);
  ASSERT_EQ(menu.params.size(), 2u);
  EXPECT_EQ(menu.params[0], (ParamDesc{"MenuId", VT_I4, "", PARAMFLAG_FIN}));
  EXPECT_EQ(menu.params[1].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
}

// ---- late binding --------------------------------------------------------------------------

// Throws when the component cannot make one.
ComPtr<IDispatch> KernelDispatch() {
  // The throw ends a test at once even though this helper returns a value, where ASSERT cannot be
  // used; GoogleTest reports the exception as a failure. `info` drops its reference on return, so
  // the caller's pointer holds the object alone.
  ComPtr<host::IKernelInformation> info;
  const HRESULT hr = refhost::CreateKernelInformation(Module(), &info);
  if (FAILED(hr) || !info)
    throw std::runtime_error("cannot create KernelInformation: " + DescribeResult(hr));
  return ComPtr<IDispatch>(info.get());
}

// Records a failed lookup but still returns, with whatever id the lookup left. 1033 is the locale
// id for US English, the same one the library declares.
std::int32_t IdOf(IDispatch* object, const std::string& name) {
  std::int32_t id = 0;
  EXPECT_EQ(object->GetIDsOfNames(&name, 1, 1033, &id), S_OK) << name;
  return id;
}

// Looks the name up and invokes it in one step, as a scripting client would. The default flags
// allow both a method call and a property read, so one helper serves both kinds of member. If the
// lookup fails, its code is returned and `result` is not touched. `args` is this function's own
// copy, so anything written into it stays here.
HRESULT CallByName(IDispatch* object, const std::string& name, std::vector<Variant> args,
                   Variant* result, std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
  std::int32_t id = DISPID_UNKNOWN;
  if (HRESULT hr = object->GetIDsOfNames(&name, 1, 1033, &id); FAILED(hr)) return hr;
  return object->Invoke(id, 1033, flags, args, result);
}

TEST(LateBinding, DescribesTheInterfaceItServes) {
  ComPtr<IDispatch> object = KernelDispatch();
  std::uint32_t count = 0;
  ASSERT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(object->GetTypeInfo(0, 1033, info.put()), S_OK);
  TypeAttr attr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr.guid, host::IKernelInformation::iid);
  // The twelve functions are the twelve names listed for IKernelInformation above.
  EXPECT_EQ(attr.funcs, 12u);
  // One type info is announced, so index 0 is the only valid one.
  EXPECT_EQ(object->GetTypeInfo(1, 1033, info.put()), DISP_E_BADINDEX);
}

TEST(LateBinding, EveryKernelInformationMemberAnswersByName) {
  struct Case {
    const char* name;
    std::vector<Variant> args;
    Variant answer;  // empty: an object is expected
  };
  // The StdMenuEntry rows pass the menu id as I2, I4, R8 and UI1, which must all be converted to
  // the 32-bit integer the member takes. The row in lower case shows that names match without
  // regard to case, and id 12 that an id without an entry gives an empty text and no error.
  const Case cases[] = {
      {"ManufacturerName", {}, Variant::Str("KORVANTH")},
      {"DeviceName", {}, Variant::Str("7720T V04.01")},
      {"DeviceDescription", {}, Variant::Str("Temperature()")},
      {"ExternalHelpFile", {}, Variant::Str("")},
      {"StdMenuEntry", {Variant::I2(3)}, Variant::Str("root_menu")},
      {"StdMenuEntry", {Variant::I4(1)}, Variant::Str("upload_variables")},
      {"StdMenuEntry", {Variant::R8(6.0)}, Variant::Str("__KXB__status_display")},
      {"StdMenuEntry", {Variant::I4(12)}, Variant::Str("")},
      {"ExtMenuEntry", {Variant::I4(0)}, Variant::Str("")},
      {"ServerName", {}, Variant::Str("ZUZEVER26190401.dll")},
      {"GetLocalVersion", {}, Variant::Str(" 1.4.138.1")},
      {"stdmenuentry", {Variant::UI1(2)}, Variant::Str("upload_variables")},
      {"ManufacturerIcon", {}, Variant()},
      {"DeviceIcon", {}, Variant()},
  };
  ComPtr<IDispatch> object = KernelDispatch();
  for (const Case& c : cases) {
    // Starts with a value in it, so a call that succeeds without writing its answer cannot pass.
    Variant result = Variant::Str("left over");
    ASSERT_EQ(CallByName(object.get(), c.name, c.args, &result), S_OK) << c.name;
    if (!c.answer.IsEmpty()) {
      EXPECT_EQ(result, c.answer) << c.name;
      continue;
    }
    // The rows without an expected answer are the two icons. They come back as plain objects,
    // which must then offer IPicture.
    ASSERT_EQ(result.type(), VarType::Unknown) << c.name;
    ComPtr<IPicture> picture;
    EXPECT_EQ(result.AsObject().As(&picture), S_OK) << c.name;
  }
  Variant result;
  // Called strictly as a method, without the property flag. It takes four numbers and has nothing
  // to return, hence the empty result.
  EXPECT_EQ(CallByName(object.get(), "GetExtMenuDescription",
                       {Variant::I4(1), Variant::I4(2), Variant::I4(3), Variant::I4(4)}, &result,
                       DISPATCH_METHOD),
            S_OK);
  EXPECT_TRUE(result.IsEmpty());
  std::string path;
  ASSERT_EQ(CallByName(object.get(), "ServerPath", {}, &result), S_OK);
  // lexically_normal tidies the configured path as text only, removing parts such as "a/../", so
  // that both sides have the same spelling.
  EXPECT_EQ(result.AsStr(), std::filesystem::path(DD_BIN_DIR).lexically_normal().string());
  // After all these calls the test's pointer must be the only reference left; a higher count would
  // mean that a call or an answer kept the object alive.
  EXPECT_EQ(RefCountOf(object.get()), 1u);
}

TEST(LateBinding, WrongCallsGiveTheDispatchErrorCodes) {
  ComPtr<IDispatch> object = KernelDispatch();
  const std::int32_t menu = IdOf(object.get(), "StdMenuEntry");
  const std::int32_t describe = IdOf(object.get(), "GetExtMenuDescription");
  struct Case {
    const char* what;
    std::int32_t id;
    std::uint16_t flags;
    std::vector<Variant> args;
    HRESULT hr;
  };
  // Each row breaks one thing about an otherwise valid call. 1e12 is a number, so it passes the
  // type check, but it exceeds 2147483647 and is an overflow and not a mismatch. A put on a
  // read-only property and a property read of a method both count as a member that does not exist,
  // although the id is known.
  const Case cases[] = {
      {"no argument", menu, DISPATCH_PROPERTYGET, {}, DISP_E_BADPARAMCOUNT},
      {"two arguments",
       menu,
       DISPATCH_PROPERTYGET,
       {Variant::I4(1), Variant::I4(2)},
       DISP_E_BADPARAMCOUNT},
      {"a text for a number", menu, DISPATCH_PROPERTYGET, {Variant::Str("3")}, DISP_E_TYPEMISMATCH},
      {"an object for a number",
       menu,
       DISPATCH_PROPERTYGET,
       {Variant::Object(ComPtr<IUnknown>(object.get()))},
       DISP_E_TYPEMISMATCH},
      {"a number beyond 32 bits", menu, DISPATCH_PROPERTYGET, {Variant::R8(1e12)}, DISP_E_OVERFLOW},
      {"a property put", menu, DISPATCH_PROPERTYPUT, {Variant::I4(3)}, DISP_E_MEMBERNOTFOUND},
      {"a method called as property",
       describe,
       DISPATCH_PROPERTYGET,
       {Variant::I4(1), Variant::I4(2), Variant::I4(3), Variant::I4(4)},
       DISP_E_MEMBERNOTFOUND},
      {"an unknown member id", 12345, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
  };
  for (const Case& c : cases) {
    // The table is const while Invoke may write to its arguments, so each call gets a copy.
    std::vector<Variant> args = c.args;
    Variant result = Variant::Str("left over");
    EXPECT_EQ(object->Invoke(c.id, 1033, c.flags, args, &result), c.hr) << c.what;
    // The old text must be gone although the call failed: a caller may not be left with a stale
    // answer.
    EXPECT_TRUE(result.IsEmpty()) << c.what;
  }
}

TEST(LateBinding, NamesAreLookedUpWithTheirParameters) {
  ComPtr<IDispatch> object = KernelDispatch();
  // The first name is the member, and the names after it are its parameters. "menuid" again
  // differs in case from the declared MenuId.
  const std::string known[] = {"StdMenuEntry", "menuid"};
  std::int32_t ids[2] = {0, 0};
  ASSERT_EQ(object->GetIDsOfNames(known, 2, 1033, ids), S_OK);
  // StdMenuEntry has index 6 in the interface, so its id is six above the first. A parameter's id
  // is its position, which makes the first one 0.
  EXPECT_EQ(ids[0], resources::typelib::kFirstMemberId + 6);
  EXPECT_EQ(ids[1], 0);

  const std::string unknown_parameter[] = {"StdMenuEntry", "Index"};
  EXPECT_EQ(object->GetIDsOfNames(unknown_parameter, 2, 1033, ids), DISP_E_UNKNOWNNAME);
  // One unknown name fails the whole call, yet the known member keeps its id and only the unknown
  // parameter is marked.
  EXPECT_EQ(ids[0], resources::typelib::kFirstMemberId + 6);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  const std::string unknown = "StdMenuEntries";
  EXPECT_EQ(object->GetIDsOfNames(&unknown, 1, 1033, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

ComPtr<IDispatch> ModelDispatch() {
  // `model` is released on return, so the pointer handed back has to hold a reference of its own.
  ComPtr<host::IDDDataModel> model = testing_support::NewModel();
  return ComPtr<IDispatch>(static_cast<IDispatch*>(model.get()));
}

TEST(LateBinding, DataModelMembersAnswerByName) {
  ComPtr<IDispatch> object = ModelDispatch();
  Variant result;
  ASSERT_EQ(CallByName(object.get(), "GetCompilerAttrs", {}, &result), S_OK);
  ComPtr<IKeyedCollection> attrs;
  ASSERT_EQ(result.AsObject().As(&attrs), S_OK);
  // Starts at -1 so that a count of 0 must really have been written.
  std::int32_t count = -1;
  EXPECT_EQ(attrs->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  // A name that matches no item: Obj comes back as it was, as the answer too.
  std::vector<Variant> args = {Variant(), Variant(), Variant::Str("no_such_variable"), Variant()};
  std::int32_t id = IdOf(object.get(), "ComputeVarAttrs");
  // Arguments stand in declared order: Kernel, ComponentModel, Name, Obj. Invoke is called
  // directly because the test looks at `args` afterwards.
  ASSERT_EQ(object->Invoke(id, 1033, DISPATCH_METHOD, args, &result), S_OK);
  // The empty Obj comes back as an object value that holds no object, which is different from an
  // empty Variant.
  EXPECT_EQ(result.type(), VarType::Unknown);
  EXPECT_FALSE(result.AsObject());
  EXPECT_EQ(args[2], Variant::Str("no_such_variable"));

  args = {Variant(), Variant(), Variant::Str("no_such_method"), Variant(), Variant::Bool(false)};
  EXPECT_EQ(CallByName(object.get(), "ExecuteMethodBody", args, &result), S_OK);
  EXPECT_EQ(args[4], Variant::Bool(false));
  args = {Variant(), Variant(), Variant()};
  EXPECT_EQ(CallByName(object.get(), "InitEditDisplays", args, &result), S_OK);
}

TEST(LateBinding, DataModelArgumentsOfTheWrongTypeAreRefused) {
  ComPtr<IDispatch> object = ModelDispatch();
  ComPtr<IKeyedCollection> collection;
  ASSERT_EQ(CreateKeyedCollection(collection.put()), S_OK);
  // A real object with the wrong interface: it passes as IUnknown and can be refused only when the
  // kernel interface is asked for.
  Variant not_a_kernel = Variant::Object(ComPtr<IUnknown>(collection.get()));
  struct Case {
    const char* what;
    const char* member;
    std::vector<Variant> args;
  };
  // MenuId accepted several number types, but here nothing is converted: the I4 value 0 is not
  // taken for a Bool, nor a number for a text.
  const Case cases[] = {
      {"a number as Name", "ComputeVarAttrs", {Variant(), Variant(), Variant::I4(1), Variant()}},
      {"a text as Obj",
       "ComputeVarAttrs",
       {Variant(), Variant(), Variant::Str("x"), Variant::Str("obj")}},
      {"an object that is no kernel",
       "ComputeVarAttrs",
       {not_a_kernel, Variant(), Variant::Str("x"), Variant()}},
      {"a number as InAbort",
       "ExecuteMethodBody",
       {Variant(), Variant(), Variant::Str("x"), Variant(), Variant::I4(0)}},
  };
  // `not_a_kernel` and the copies in the table hold references of their own, so the count is
  // compared with this starting value and not with 1.
  const std::uint32_t references = RefCountOf(collection.get());
  for (const Case& c : cases) {
    Variant result;
    EXPECT_EQ(CallByName(object.get(), c.member, c.args, &result), DISP_E_TYPEMISMATCH) << c.what;
  }
  EXPECT_EQ(RefCountOf(collection.get()), references) << "a refused call kept a reference";
  Variant result;
  // Three arguments where ComputeVarAttrs takes four: none is filled in by default.
  EXPECT_EQ(CallByName(object.get(), "ComputeVarAttrs", {Variant(), Variant(), Variant::Str("x")},
                       &result),
            DISP_E_BADPARAMCOUNT);
}

// Late binding with the host's own objects: Kernel and ComponentModel by value, Obj as the
// caller's variable, written back; nothing is kept once the host is gone.
TEST(LateBinding, DataModelTakesHostObjectsAndWritesObjBack) {
  // Declared outside the inner block, so that the host and every local pointer are gone before the
  // objects are counted at the end.
  const testing_support::LiveObjectsAtStart live;
  {
    refhost::Host host(testing_support::NewModel());
    ASSERT_EQ(host.InitAll(), S_OK);
    ComPtr<host::IHartVariable> variable;
    ASSERT_EQ(host.Find("sensor_1_type").As(&variable), S_OK);
    ComPtr<IDispatch> object(static_cast<IDispatch*>(host.Model().get()));
    const std::string names[] = {"ComputeVarAttrs", "ComputeVarType"};
    for (const std::string& name : names) {
      // Built anew for each member, since the call may write to Obj. The name matches no item, so
      // Obj must come through unchanged.
      std::vector<Variant> args = {Variant::Object(ComPtr<IUnknown>(host.Kernel().get())),
                                   Variant::Object(ComPtr<IUnknown>(host.ComponentModel().get())),
                                   Variant::Str("no_such_variable"),
                                   Variant::Object(ComPtr<IUnknown>(variable.get()))};
      Variant result;
      ASSERT_EQ(object->Invoke(IdOf(object.get(), name), 1033, DISPATCH_METHOD, args, &result),
                S_OK)
          << name;
      ComPtr<host::IHartVariable> answer, obj;
      ASSERT_EQ(result.AsObject().As(&answer), S_OK) << name;
      ASSERT_EQ(args[3].AsObject().As(&obj), S_OK) << name;
      // The answer and the written-back argument must both be the very object that went in, not a
      // copy or a wrapper around it.
      EXPECT_EQ(answer.get(), variable.get()) << name;
      EXPECT_EQ(obj.get(), variable.get()) << name;
    }
  }
  EXPECT_EQ(live.Added(), 0) << "host objects leaked";
}

}  // namespace
