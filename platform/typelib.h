// Type libraries: a machine-readable description of a module's classes and interfaces, stored
// as a module resource ("TYPELIB" 1) in the binary form below, read back by the platform and
// offered to hosts as ITypeLib / ITypeInfo objects.
//
// Binary form (all numbers little-endian; a string is a u16 byte count and UTF-8 bytes; an id
// is one 32-bit and two 16-bit fields, then eight bytes):
//   "DDTL", u16 format version (1), u16 0
//   library: id, name, u16 major, u16 minor, u32 locale, u16 system kind, u16 flags,
//            help file, doc string
//   u16 import count, per import: file name, library id, u16 major, u16 minor, types
//   types
// where "types" is a u16 count and per type:
//   u8 kind, u8 0, id, name, u16 major, u16 minor, u16 type flags,
//   u16 implemented-interface count, per interface: name, u16 implementation flags,
//   u16 member count, per member: name, i32 member id, u16 invoke kind,
//     u16 parameter count, per parameter: name, u16 variant type (VT_BYREF for a parameter
//     passed by reference), interface name (empty for plain types), u16 parameter flags.
// Every member returns a result code; a parameter flagged PARAMFLAG_FRETVAL is its answer.
// An implemented interface or a base is named; it is found among the library's own types,
// then among the types that the imports describe.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/binary.h"
#include "platform/unknown.h"

namespace platform {

// Variant types of parameters.
inline constexpr std::uint16_t VT_I2 = 2;
inline constexpr std::uint16_t VT_I4 = 3;
inline constexpr std::uint16_t VT_BSTR = 8;
inline constexpr std::uint16_t VT_DISPATCH = 9;
inline constexpr std::uint16_t VT_BOOL = 11;
inline constexpr std::uint16_t VT_UNKNOWN = 13;
inline constexpr std::uint16_t VT_BYREF = 0x4000;

enum class TypeKind : std::uint8_t { Interface = 3, Dispatch = 4, CoClass = 5 };

inline constexpr std::uint16_t TYPEFLAG_FCANCREATE = 0x2;
inline constexpr std::uint16_t TYPEFLAG_FHIDDEN = 0x10;
inline constexpr std::uint16_t TYPEFLAG_FDUAL = 0x40;
inline constexpr std::uint16_t TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr std::uint16_t TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr std::uint16_t TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr std::uint16_t IMPLTYPEFLAG_FDEFAULT = 0x1;

inline constexpr std::uint16_t PARAMFLAG_FIN = 0x1;
inline constexpr std::uint16_t PARAMFLAG_FOUT = 0x2;
inline constexpr std::uint16_t PARAMFLAG_FRETVAL = 0x8;

inline constexpr std::uint16_t INVOKE_FUNC = 1;
inline constexpr std::uint16_t INVOKE_PROPERTYGET = 2;

inline constexpr std::uint16_t SYS_WIN32 = 1;

inline constexpr std::int32_t DISPID_UNKNOWN = -1;

struct ParamDesc {
  std::string name;
  std::uint16_t vt = 0;
  std::string type_name;  // interface of an object parameter
  std::uint16_t flags = 0;
  constexpr bool operator==(const ParamDesc&) const = default;
};

struct FuncDesc {
  std::string name;
  std::int32_t memid = 0;
  std::uint16_t invkind = INVOKE_FUNC;
  std::vector<ParamDesc> params;
  constexpr bool operator==(const FuncDesc&) const = default;
};

struct ImplTypeDesc {
  std::string name;
  std::uint16_t flags = 0;
  constexpr bool operator==(const ImplTypeDesc&) const = default;
};

struct TypeDesc {
  TypeKind kind = TypeKind::Interface;
  Guid guid;
  std::string name;
  std::uint16_t major = 0, minor = 0;
  std::uint16_t flags = 0;
  std::vector<ImplTypeDesc> impls;  // a coclass's interfaces, or an interface's base
  std::vector<FuncDesc> funcs;
  constexpr bool operator==(const TypeDesc&) const = default;
};

struct ImportDesc {
  std::string file;
  Guid libid;
  std::uint16_t major = 0, minor = 0;
  std::vector<TypeDesc> types;  // the imported types this library refers to
  constexpr bool operator==(const ImportDesc&) const = default;
};

struct TypeLibDesc {
  Guid libid;
  std::string name;
  std::uint16_t major = 0, minor = 0;
  std::uint32_t lcid = 0;
  std::uint16_t syskind = SYS_WIN32;
  std::uint16_t flags = 0;
  std::string helpfile, docstring;
  std::vector<ImportDesc> imports;
  std::vector<TypeDesc> types;
  constexpr bool operator==(const TypeLibDesc&) const = default;
};

namespace typelib_detail {
constexpr void String(ByteWriter& w, const std::string& s) {
  w.U16(static_cast<std::uint16_t>(s.size()));
  w.Text(s);
}
constexpr void Types(ByteWriter& w, const std::vector<TypeDesc>& types) {
  w.U16(static_cast<std::uint16_t>(types.size()));
  for (const TypeDesc& t : types) {
    w.U8(static_cast<std::uint8_t>(t.kind));
    w.U8(0);
    w.Id(t.guid);
    String(w, t.name);
    w.U16(t.major);
    w.U16(t.minor);
    w.U16(t.flags);
    w.U16(static_cast<std::uint16_t>(t.impls.size()));
    for (const ImplTypeDesc& i : t.impls) {
      String(w, i.name);
      w.U16(i.flags);
    }
    w.U16(static_cast<std::uint16_t>(t.funcs.size()));
    for (const FuncDesc& f : t.funcs) {
      String(w, f.name);
      w.I32(f.memid);
      w.U16(f.invkind);
      w.U16(static_cast<std::uint16_t>(f.params.size()));
      for (const ParamDesc& p : f.params) {
        String(w, p.name);
        w.U16(p.vt);
        String(w, p.type_name);
        w.U16(p.flags);
      }
    }
  }
}
}  // namespace typelib_detail

// The binary form of a type library (works at compile time).
constexpr std::vector<std::uint8_t> WriteTypeLib(const TypeLibDesc& lib) {
  using typelib_detail::String;
  ByteWriter w;
  w.Text("DDTL");
  w.U16(1);
  w.U16(0);
  w.Id(lib.libid);
  String(w, lib.name);
  w.U16(lib.major);
  w.U16(lib.minor);
  w.U32(lib.lcid);
  w.U16(lib.syskind);
  w.U16(lib.flags);
  String(w, lib.helpfile);
  String(w, lib.docstring);
  w.U16(static_cast<std::uint16_t>(lib.imports.size()));
  for (const ImportDesc& i : lib.imports) {
    String(w, i.file);
    w.Id(i.libid);
    w.U16(i.major);
    w.U16(i.minor);
    typelib_detail::Types(w, i.types);
  }
  typelib_detail::Types(w, lib.types);
  return std::move(w).Result();
}

// Reads the binary form back; TYPE_E_UNSUPFORMAT for another format or version,
// TYPE_E_INVDATAREAD for truncated or trailing data.
HRESULT ReadTypeLib(std::span<const std::uint8_t> bytes, TypeLibDesc* out);

struct ITypeLib;

// The summary of a type.
struct TypeAttr {
  Guid guid;
  TypeKind kind = TypeKind::Interface;
  std::uint16_t flags = 0;
  std::uint16_t major = 0, minor = 0;
  std::uint32_t funcs = 0;  // members
  std::uint32_t impls = 0;  // implemented interfaces or bases
};

// One type of a library, or a type that the library imports.
struct ITypeInfo : IUnknown {
  static constexpr Guid iid{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  using Base = IUnknown;
  virtual HRESULT GetTypeAttr(TypeAttr* out) = 0;
  virtual HRESULT GetFuncDesc(std::uint32_t index, FuncDesc* out) = 0;
  // memid -1: the type's own name.
  virtual HRESULT GetDocumentation(std::int32_t memid, std::string* name) = 0;
  // A member name, then parameter names; names compare without regard to case.
  virtual HRESULT GetIDsOfNames(const std::string* names, std::uint32_t count,
                                std::int32_t* ids) = 0;
  virtual HRESULT GetImplTypeFlags(std::uint32_t index, std::uint16_t* out) = 0;
  // The type of an implemented interface (or of the base), resolved by name.
  virtual HRESULT GetRefTypeInfoOfImplType(std::uint32_t index, ITypeInfo** out) = 0;
  // The library that describes the type.
  virtual HRESULT GetContainingTypeLib(ITypeLib** out) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct LibAttr {
  Guid guid;
  std::uint32_t lcid = 0;
  std::uint16_t syskind = 0;
  std::uint16_t major = 0, minor = 0;
  std::uint16_t flags = 0;
};

struct ITypeLib : IUnknown {
  static constexpr Guid iid{0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  using Base = IUnknown;
  virtual HRESULT GetTypeInfoCount(std::uint32_t* out) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** out) = 0;
  // Searches the library's own types, then the imported ones.
  virtual HRESULT GetTypeInfoOfGuid(const Guid& guid, ITypeInfo** out) = 0;
  virtual HRESULT GetLibAttr(LibAttr* out) = 0;
  // index -1: the library's name.
  virtual HRESULT GetDocumentation(std::int32_t index, std::string* name) = 0;
  // The whole description, as read.
  virtual HRESULT GetDescription(TypeLibDesc* out) = 0;

 protected:
  ~ITypeLib() = default;
};

// Wraps a description in a library object.
HRESULT CreateTypeLib(TypeLibDesc desc, ITypeLib** out);
// Reads the type library resource ("TYPELIB" 1) of a module.
HRESULT LoadTypeLibFromModule(const void* module, ITypeLib** out);

}  // namespace platform
