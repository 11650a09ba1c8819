/*
 * Turns the binary type library stored in a module into objects that a host can query. The bytes
 * are first parsed into a plain description tree, which a library object then takes over and keeps
 * unchanged. Type objects are made on request and hold only a pointer into that tree, together
 * with a reference to the library that keeps it alive. Look-ups by id or by name go through one
 * search, over the library's own types and then the imported ones.
 */
#include "platform/typelib.h"

#include "platform/resources.h"

namespace platform {
namespace {

// The length is read first and says how many bytes follow: 03 00 41 64 64 gives "Add".
std::string ReadString(ByteReader& r) {
  return r.Text(r.U16());
}

// Reads the fields in the order typelib_detail::Types writes them. Each loop also stops once the
// reader has failed, so a large count in truncated data does not go on adding empty entries. What
// was read up to then stays in *types, and ReadTypeLib drops it when it checks the reader at the
// end.
void ReadTypes(ByteReader& r, std::vector<TypeDesc>* types) {
  std::uint16_t count = r.U16();
  for (std::uint16_t i = 0; i < count && r.Ok(); ++i) {
    TypeDesc t;
    t.kind = static_cast<TypeKind>(r.U8());
    // The byte that the writer sets to 0 after the kind; it must be consumed to keep the id
    // aligned with the reader.
    r.U8();
    t.guid = r.Id();
    t.name = ReadString(r);
    t.major = r.U16();
    t.minor = r.U16();
    t.flags = r.U16();
    std::uint16_t impls = r.U16();
    for (std::uint16_t k = 0; k < impls && r.Ok(); ++k) {
      ImplTypeDesc impl;
      impl.name = ReadString(r);
      impl.flags = r.U16();
      t.impls.push_back(std::move(impl));
    }
    std::uint16_t funcs = r.U16();
    for (std::uint16_t k = 0; k < funcs && r.Ok(); ++k) {
      FuncDesc f;
      f.name = ReadString(r);
      f.memid = r.I32();
      f.invkind = r.U16();
      std::uint16_t params = r.U16();
      for (std::uint16_t p = 0; p < params && r.Ok(); ++p) {
        ParamDesc param;
        param.name = ReadString(r);
        param.vt = r.U16();
        param.type_name = ReadString(r);
        param.flags = r.U16();
        f.params.push_back(std::move(param));
      }
      t.funcs.push_back(std::move(f));
    }
    types->push_back(std::move(t));
  }
}

// Folds only the ASCII letters; the bytes of other UTF-8 characters must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Declared ahead because each class uses the other: the TypeInfo methods that need TypeLib
// complete are defined below it.
class TypeLib;

// A view of one type. `type_` points into the description that `lib_` owns, so it stays valid as
// long as this object holds its reference.
class TypeInfo : public Implements<TypeInfo, ITypeInfo> {
 public:
  TypeInfo(ComPtr<TypeLib> lib, const TypeDesc* type) : lib_(std::move(lib)), type_(type) {}
  HRESULT GetTypeAttr(TypeAttr* out) override {
    if (!out) return E_POINTER;
    *out = {type_->guid,
            type_->kind,
            type_->flags,
            type_->major,
            type_->minor,
            static_cast<std::uint32_t>(type_->funcs.size()),
            static_cast<std::uint32_t>(type_->impls.size())};
    return S_OK;
  }
  // `index` is the member's position in the type, not its member id.
  HRESULT GetFuncDesc(std::uint32_t index, FuncDesc* out) override {
    if (!out) return E_POINTER;
    if (index >= type_->funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = type_->funcs[index];
    return S_OK;
  }
  HRESULT GetDocumentation(std::int32_t memid, std::string* name) override {
    if (!name) return E_POINTER;
    if (memid == DISPID_UNKNOWN) return *name = type_->name, S_OK;
    for (const FuncDesc& f : type_->funcs)
      if (f.memid == memid) return *name = f.name, S_OK;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The first name selects the member and gives its memid; the others give positions in that
  // member's parameter list. For a member Add with memid 5 and parameters a and b, the names
  // "add", "B" give 5, 1.
  HRESULT GetIDsOfNames(const std::string* names, std::uint32_t count, std::int32_t* ids) override {
    if ((!names || !ids) && count) return E_POINTER;
    // Filled before any search, so an unknown member leaves every id at -1, and the loop below can
    // tell a parameter it did not find.
    for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    const FuncDesc* func = nullptr;
    for (const FuncDesc& f : type_->funcs)
      if (SameName(f.name, names[0])) {
        func = &f;
        break;
      }
    if (!func) return DISP_E_UNKNOWNNAME;
    ids[0] = func->memid;
    HRESULT hr = S_OK;
    for (std::uint32_t i = 1; i < count; ++i) {
      for (std::size_t p = 0; p < func->params.size(); ++p)
        if (SameName(func->params[p].name, names[i])) ids[i] = static_cast<std::int32_t>(p);
      // An unknown parameter fails the call but does not end it: the remaining names are still
      // resolved.
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT GetImplTypeFlags(std::uint32_t index, std::uint16_t* out) override {
    if (!out) return E_POINTER;
    if (index >= type_->impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = type_->impls[index].flags;
    return S_OK;
  }
  HRESULT GetRefTypeInfoOfImplType(std::uint32_t index, ITypeInfo** out) override;
  HRESULT GetContainingTypeLib(ITypeLib** out) override;

 private:
  ComPtr<TypeLib> lib_;
  const TypeDesc* type_;
};

// Owns the description. The type objects point into its vectors, so `desc_` must not be changed
// after construction.
class TypeLib : public Implements<TypeLib, ITypeLib> {
 public:
  explicit TypeLib(TypeLibDesc desc) : desc_(std::move(desc)) {}
  HRESULT GetTypeInfoCount(std::uint32_t* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<std::uint32_t>(desc_.types.size());
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= desc_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    return Wrap(&desc_.types[index], out);
  }
  HRESULT GetTypeInfoOfGuid(const Guid& guid, ITypeInfo** out) override {
    return Find([&](const TypeDesc& t) { return t.guid == guid; }, out);
  }
  HRESULT GetLibAttr(LibAttr* out) override {
    if (!out) return E_POINTER;
    *out = {desc_.libid, desc_.lcid, desc_.syskind, desc_.major, desc_.minor, desc_.flags};
    return S_OK;
  }
  HRESULT GetDocumentation(std::int32_t index, std::string* name) override {
    if (!name) return E_POINTER;
    if (index == -1) return *name = desc_.name, S_OK;
    if (index < 0 || static_cast<std::size_t>(index) >= desc_.types.size())
      return TYPE_E_ELEMENTNOTFOUND;
    *name = desc_.types[static_cast<std::size_t>(index)].name;
    return S_OK;
  }
  HRESULT GetDescription(TypeLibDesc* out) override {
    if (!out) return E_POINTER;
    *out = desc_;
    return S_OK;
  }
  // Compares with case, unlike GetIDsOfNames.
  HRESULT FindByName(const std::string& name, ITypeInfo** out) {
    return Find([&](const TypeDesc& t) { return t.name == name; }, out);
  }

 private:
  // The new object refers to this library even for an imported type, and detach passes its
  // reference to the caller.
  HRESULT Wrap(const TypeDesc* type, ITypeInfo** out) {
    *out = MakeObject<TypeInfo>(ComPtr<TypeLib>(this), type).detach();
    return S_OK;
  }
  // The first match wins, so a type of the library's own hides an imported one with the same name
  // or id.
  template <class Match>
  HRESULT Find(Match match, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const TypeDesc& t : desc_.types)
      if (match(t)) return Wrap(&t, out);
    for (const ImportDesc& i : desc_.imports)
      for (const TypeDesc& t : i.types)
        if (match(t)) return Wrap(&t, out);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  TypeLibDesc desc_;
};

HRESULT TypeInfo::GetRefTypeInfoOfImplType(std::uint32_t index, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (index >= type_->impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  return lib_->FindByName(type_->impls[index].name, out);
}

// For an imported type this is the importing library, whose description holds it. The caller gets
// a reference of its own.
HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** out) {
  if (!out) return E_POINTER;
  ITypeLib* lib = lib_.get();
  lib->AddRef();
  *out = lib;
  return S_OK;
}

}  // namespace

// Builds the result in a local, so *out is left untouched unless the whole input was read.
HRESULT ReadTypeLib(std::span<const std::uint8_t> bytes, TypeLibDesc* out) {
  if (!out) return E_POINTER;
  ByteReader r(bytes);
  if (r.Text(4) != "DDTL" || r.U16() != 1 || r.U16() != 0 || !r.Ok()) return TYPE_E_UNSUPFORMAT;
  TypeLibDesc lib;
  lib.libid = r.Id();
  lib.name = ReadString(r);
  lib.major = r.U16();
  lib.minor = r.U16();
  lib.lcid = r.U32();
  lib.syskind = r.U16();
  lib.flags = r.U16();
  lib.helpfile = ReadString(r);
  lib.docstring = ReadString(r);
  std::uint16_t imports = r.U16();
  for (std::uint16_t i = 0; i < imports && r.Ok(); ++i) {
    ImportDesc import;
    import.file = ReadString(r);
    import.libid = r.Id();
    import.major = r.U16();
    import.minor = r.U16();
    ReadTypes(r, &import.types);
    lib.imports.push_back(std::move(import));
  }
  ReadTypes(r, &lib.types);
  // Catches a read that failed anywhere above, since the loops just stop on one, as well as bytes
  // left over after the last type.
  if (!r.Ok() || r.Left() != 0) return TYPE_E_INVDATAREAD;
  *out = std::move(lib);
  return S_OK;
}

HRESULT CreateTypeLib(TypeLibDesc desc, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = MakeObject<TypeLib>(std::move(desc)).detach();
  return S_OK;
}

// *out is null after any failure to find or parse the resource. The description holds its own
// copies of the strings, so the library object does not refer to the module's bytes.
HRESULT LoadTypeLibFromModule(const void* module, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::span<const std::uint8_t> bytes;
  if (HRESULT hr = FindResource(module, "TYPELIB", 1, LANG_NEUTRAL, &bytes); FAILED(hr)) return hr;
  TypeLibDesc desc;
  if (HRESULT hr = ReadTypeLib(bytes, &desc); FAILED(hr)) return hr;
  return CreateTypeLib(std::move(desc), out);
}

}  // namespace platform
