// Result codes of the component platform. Zero is success, negative values are failures.
#pragma once
#include <cstdint>
#include <string>

using HRESULT = std::int32_t;

namespace platform {
// Keeps the bit pattern while changing the sign: 0x80004005 is too large for a positive HRESULT
// and becomes -2147467259. A set top bit thus makes a code negative, which is what FAILED tests.
constexpr HRESULT Code(std::uint32_t bits) {
  return static_cast<HRESULT>(bits);
}
}  // namespace platform

inline constexpr HRESULT S_OK = 0;
// A success as well: SUCCEEDED accepts it, while a comparison with S_OK does not.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = platform::Code(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = platform::Code(0x80004002u);
inline constexpr HRESULT E_POINTER = platform::Code(0x80004003u);
inline constexpr HRESULT E_ABORT = platform::Code(0x80004004u);
inline constexpr HRESULT E_FAIL = platform::Code(0x80004005u);
// LateBinding::Invoke returns this when the type library and the bindings disagree about a member.
inline constexpr HRESULT E_UNEXPECTED = platform::Code(0x8000FFFFu);
// Codes starting with 0x8007 carry a Windows system error number in their low 16 bits, here 5.
inline constexpr HRESULT E_ACCESSDENIED = platform::Code(0x80070005u);
inline constexpr HRESULT E_HANDLE = platform::Code(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = platform::Code(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = platform::Code(0x80070057u);
// Codes starting with 0x8004 belong to the interface that returns them, so the same value may mean
// something else elsewhere.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = platform::Code(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = platform::Code(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = platform::Code(0x80040154u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = platform::Code(0x80040151u);
inline constexpr HRESULT REGDB_E_READREGDB = platform::Code(0x80040150u);
inline constexpr HRESULT SELFREG_E_CLASS = platform::Code(0x80040201u);
inline constexpr HRESULT SELFREG_E_TYPELIB = platform::Code(0x80040200u);
// Each value must stay distinct from the others in this list, as DescribeResult names a code by
// the first table row that equals it.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = platform::Code(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = platform::Code(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = platform::Code(0x80020004u);
// Late binding also returns this for an object argument that does not offer the interface its
// parameter asks for.
inline constexpr HRESULT DISP_E_TYPEMISMATCH = platform::Code(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = platform::Code(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = platform::Code(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = platform::Code(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = platform::Code(0x8002000Au);
// LateBinding::GetTypeInfo returns this for every index but 0.
inline constexpr HRESULT DISP_E_BADINDEX = platform::Code(0x8002000Bu);
inline constexpr HRESULT DISP_E_DIVBYZERO = platform::Code(0x80020012u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = platform::Code(0x8002000Eu);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = platform::Code(0x8002802Bu);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = platform::Code(0x8002801Du);
inline constexpr HRESULT TYPE_E_INVDATAREAD = platform::Code(0x80028018u);
inline constexpr HRESULT TYPE_E_UNSUPFORMAT = platform::Code(0x80028019u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = platform::Code(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = platform::Code(0x800401F9u);
// Again a system error number in the low half: 0x0714 is 1812.
inline constexpr HRESULT E_RESOURCE_DATA_NOT_FOUND = platform::Code(0x80070714u);
inline constexpr HRESULT E_RESOURCE_TYPE_NOT_FOUND = platform::Code(0x80070715u);
inline constexpr HRESULT E_RESOURCE_NAME_NOT_FOUND = platform::Code(0x80070716u);
inline constexpr HRESULT E_RESOURCE_LANG_NOT_FOUND = platform::Code(0x80070717u);

// Tests the sign alone, so positive codes count as successes too. For any code exactly one of
// SUCCEEDED and FAILED holds.
inline constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

namespace platform {
// "0x80004003 E_POINTER" for the codes this layer knows, the hex value otherwise.
std::string DescribeResult(HRESULT hr);
// Accepts a symbolic name ("E_FAIL") or a number ("0x80004005", "-2147467259").
bool ParseResult(const std::string& text, HRESULT* out);
}  // namespace platform
