#include "platform/variant.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace platform {

VarType Variant::type() const {
  switch (v_.index()) {
    case 1:
      return VarType::I2;
    case 2:
      return VarType::I4;
    case 3:
      return VarType::UI1;
    case 4:
      return VarType::R4;
    case 5:
      return VarType::R8;
    case 6:
      return VarType::Bool;
    case 7:
      return VarType::BStr;
    case 8:
      return VarType::Unknown;
    case 9:
      return VarType::I4Array;
    default:
      return VarType::Empty;
  }
}

bool Variant::IsNumeric() const {
  return v_.index() <= 6;
}

HRESULT Variant::ToDouble(double* out) const {
  switch (v_.index()) {
    case 0:
      *out = 0;
      return S_OK;
    case 1:
      *out = AsI2();
      return S_OK;
    case 2:
      *out = AsI4();
      return S_OK;
    case 3:
      *out = AsUI1();
      return S_OK;
    case 4:
      *out = AsR4();
      return S_OK;
    case 5:
      *out = AsR8();
      return S_OK;
    case 6:
      *out = AsBool() ? -1 : 0;
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT Variant::ToInt32(std::int32_t* out) const {
  double d = 0;
  if (HRESULT hr = ToDouble(&d); FAILED(hr)) return hr;
  // NaN would pass the range check below, since both comparisons are false for it, and the cast
  // would then be undefined.
  if (std::isnan(d)) return DISP_E_OVERFLOW;
  d = std::nearbyint(d);  // default rounding mode: half to even
  // Checked after rounding: 2147483647.4 becomes 2147483647 and fits, while 2147483647.5 becomes
  // 2147483648 and overflows.
  if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
    return DISP_E_OVERFLOW;
  *out = static_cast<std::int32_t>(d);
  return S_OK;
}

HRESULT Variant::ToInt16(std::int16_t* out) const {
  std::int32_t v = 0;
  if (HRESULT hr = ToInt32(&v); FAILED(hr)) return hr;
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    return DISP_E_OVERFLOW;
  *out = static_cast<std::int16_t>(v);
  return S_OK;
}

std::string Variant::ToString() const {
  std::ostringstream s;
  s.precision(9);
  switch (v_.index()) {
    case 0:
      return "EMPTY";
    case 1:
      s << "I2:" << AsI2();
      break;
    case 2:
      s << "I4:" << AsI4();
      break;
    case 3:
      // Without the cast the stream would print the byte as a character.
      s << "UI1:" << int(AsUI1());
      break;
    case 4:
      s << "R4:" << AsR4();
      break;
    case 5:
      s << "R8:" << AsR8();
      break;
    case 6:
      s << "BOOL:" << (AsBool() ? "true" : "false");
      break;
    case 7:
      s << "BSTR:\"" << AsStr() << '"';
      break;
    case 9: {
      s << "I4[]:[";
      const char* separator = "";
      // The exchange yields an empty separator once and a comma from then on, so 5 and 0 print as
      // [5,0].
      for (std::int32_t v : AsI4Array()) s << std::exchange(separator, ",") << v;
      s << ']';
      break;
    }
    default:
      s << (AsObject() ? "OBJECT" : "OBJECT:Nothing");
      break;
  }
  return s.str();
}

HRESULT CompareVariants(const Variant& a, const Variant& b, int* out) {
  if (!out) return E_POINTER;
  if (a.type() == VarType::BStr && b.type() == VarType::BStr) {
    int c = a.AsStr().compare(b.AsStr());
    *out = (c > 0) - (c < 0);
    return S_OK;
  }
  double x = 0, y = 0;
  if (HRESULT hr = a.ToDouble(&x); FAILED(hr)) return hr;
  if (HRESULT hr = b.ToDouble(&y); FAILED(hr)) return hr;
  *out = (x > y) - (x < y);
  return S_OK;
}

HRESULT AndVariants(const Variant& a, const Variant& b, Variant* out) {
  if (!out) return E_POINTER;
  std::int32_t x = 0, y = 0;
  // Fractions are rounded first and true counts as -1, all bits set: true and 6 give 6.
  if (HRESULT hr = a.ToInt32(&x); FAILED(hr)) return hr;
  if (HRESULT hr = b.ToInt32(&y); FAILED(hr)) return hr;
  *out = Variant::I4(x & y);
  return S_OK;
}

}  // namespace platform
