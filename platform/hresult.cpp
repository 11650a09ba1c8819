/*
 * Turns result codes and identifiers into text and back. DescribeResult and ParseResult search the
 * same table from opposite sides, by code and by name, and fall back to numbers. Guid::ToString
 * writes the braced form that Guid::Parse reads back. Both parsers write their output only on
 * success, so a caller's value survives bad text.
 */
#include "platform/hresult.h"

#include <cstdio>
#include <cstdlib>

#include "platform/guid.h"

namespace platform {
namespace {
struct Named {
  HRESULT hr;
  const char* name;
};
// A code missing here is described by its hex value alone, and its name is not parsed. Both
// searches stop at the first match.
constexpr Named kNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_ABORT, "E_ABORT"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_HANDLE, "E_HANDLE"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
    {DISP_E_DIVBYZERO, "DISP_E_DIVBYZERO"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
    {TYPE_E_ELEMENTNOTFOUND, "TYPE_E_ELEMENTNOTFOUND"},
    {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED"},
    {TYPE_E_INVDATAREAD, "TYPE_E_INVDATAREAD"},
    {TYPE_E_UNSUPFORMAT, "TYPE_E_UNSUPFORMAT"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {E_RESOURCE_DATA_NOT_FOUND, "E_RESOURCE_DATA_NOT_FOUND"},
    {E_RESOURCE_TYPE_NOT_FOUND, "E_RESOURCE_TYPE_NOT_FOUND"},
    {E_RESOURCE_NAME_NOT_FOUND, "E_RESOURCE_NAME_NOT_FOUND"},
    {E_RESOURCE_LANG_NOT_FOUND, "E_RESOURCE_LANG_NOT_FOUND"},
};
}  // namespace

std::string DescribeResult(HRESULT hr) {
  // "0x", eight digits and the terminator need 11 bytes.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  for (const Named& n : kNames)
    if (n.hr == hr) return std::string(hex) + " " + n.name;
  return hex;
}

// Names match exactly, case included. DescribeResult's text for a known code, "0x80004005 E_FAIL",
// is refused, because the number must reach the end of the text.
bool ParseResult(const std::string& text, HRESULT* out) {
  for (const Named& n : kNames)
    if (text == n.name) return *out = n.hr, true;
  // strtoll would read empty text as 0, with nothing left over, and so as S_OK.
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8.
  long long v = std::strtoll(text.c_str(), &end, 0);
  // Both spellings of a failure pass: -2147467259 and 2147500037 each become 0x80004005. Larger
  // numbers are clamped by strtoll to values still outside this range.
  if (*end != '\0' || v < -2147483648LL || v > 0xFFFFFFFFLL) return false;
  *out = static_cast<HRESULT>(static_cast<std::uint32_t>(v));
  return true;
}

std::string Guid::ToString() const {
  // The text takes 38 characters and a terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2,
                data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6],
                data4[7]);
  return buf;
}

bool Guid::Parse(std::string_view text, Guid* out) {
  // Braces come off only as a pair; with just one, the length stays 37 and is refused.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  auto hex = [&](std::size_t pos, std::size_t len, std::uint64_t* v) {
    *v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      char c = text[i];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return false;
      *v = *v * 16 + static_cast<unsigned>(d);
    }
    return true;
  };
  // The length check above keeps these positions within the text.
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  std::uint64_t a, b, c, d, e;
  if (!hex(0, 8, &a) || !hex(9, 4, &b) || !hex(14, 4, &c) || !hex(19, 4, &d) || !hex(24, 12, &e))
    return false;
  Guid g;
  g.data1 = static_cast<std::uint32_t>(a);
  g.data2 = static_cast<std::uint16_t>(b);
  g.data3 = static_cast<std::uint16_t>(c);
  // The fourth group fills two bytes, high one first: B31D gives B3, then 1D.
  g.data4[0] = static_cast<std::uint8_t>(d >> 8);
  g.data4[1] = static_cast<std::uint8_t>(d);
  // The last group goes in from its top byte: for 00DD010662DA, i = 0 shifts by 40 and gives 00, i
  // = 1 shifts by 32 and gives DD.
  for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<std::uint8_t>(e >> (8 * (5 - i)));
  *out = g;
  return true;
}

}  // namespace platform
