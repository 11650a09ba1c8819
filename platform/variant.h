// The automation variant: a value with a subtype, as the host model passes values.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/unknown.h"

namespace platform {

enum class VarType : std::uint16_t {
  Empty = 0,
  I2 = 2,
  I4 = 3,
  R4 = 4,
  R8 = 5,
  BStr = 8,
  Dispatch = 9,
  Bool = 11,
  Unknown = 13,
  UI1 = 17,
  I4Array = 0x2003,  // an array of 32-bit integers (lower bound 0)
};

class Variant {
 public:
  Variant() = default;
  static Variant I2(std::int16_t v) { return Variant(Storage(std::in_place_index<1>, v)); }
  static Variant I4(std::int32_t v) { return Variant(Storage(std::in_place_index<2>, v)); }
  static Variant UI1(std::uint8_t v) { return Variant(Storage(std::in_place_index<3>, v)); }
  static Variant R4(float v) { return Variant(Storage(std::in_place_index<4>, v)); }
  static Variant R8(double v) { return Variant(Storage(std::in_place_index<5>, v)); }
  static Variant Bool(bool v) { return Variant(Storage(std::in_place_index<6>, v)); }
  static Variant Str(std::string v) {
    return Variant(Storage(std::in_place_index<7>, std::move(v)));
  }
  static Variant Object(ComPtr<IUnknown> v) {
    return Variant(Storage(std::in_place_index<8>, std::move(v)));
  }
  static Variant I4Array(std::vector<std::int32_t> v) {
    return Variant(Storage(std::in_place_index<9>, std::move(v)));
  }

  VarType type() const;
  bool IsEmpty() const { return v_.index() == 0; }
  bool IsNumeric() const;  // empty, integer, float or Boolean subtypes

  std::int16_t AsI2() const { return std::get<1>(v_); }
  std::int32_t AsI4() const { return std::get<2>(v_); }
  std::uint8_t AsUI1() const { return std::get<3>(v_); }
  float AsR4() const { return std::get<4>(v_); }
  double AsR8() const { return std::get<5>(v_); }
  bool AsBool() const { return std::get<6>(v_); }
  const std::string& AsStr() const { return std::get<7>(v_); }
  const ComPtr<IUnknown>& AsObject() const { return std::get<8>(v_); }
  const std::vector<std::int32_t>& AsI4Array() const { return std::get<9>(v_); }

  // Numeric value as the automation platform sees it: empty is 0, true is -1.
  // A string or object gives DISP_E_TYPEMISMATCH.
  HRESULT ToDouble(double* out) const;
  // Whole value; DISP_E_TYPEMISMATCH for strings and objects, DISP_E_OVERFLOW outside 32 bits.
  // Fractions round half to even, as the platform's conversion does.
  HRESULT ToInt32(std::int32_t* out) const;
  HRESULT ToInt16(std::int16_t* out) const;

  // Subtype and value equal (no conversion).
  friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

  // "I2:21", "BSTR:\"x\"", "EMPTY", "I4[]:[5,0]" ... for logs and messages.
  std::string ToString() const;

 private:
  using Storage =
      std::variant<std::monostate, std::int16_t, std::int32_t, std::uint8_t, float, double, bool,
                   std::string, ComPtr<IUnknown>, std::vector<std::int32_t>>;
  explicit Variant(Storage s) : v_(std::move(s)) {}
  Storage v_;
};

// Comparison with the automation platform's rules: numeric subtypes compare by value,
// empty counts as 0, two strings compare by their bytes; a string against a number or any
// object gives DISP_E_TYPEMISMATCH. *out is <0, 0 or >0.
HRESULT CompareVariants(const Variant& a, const Variant& b, int* out);

// Bitwise and of two numeric variants, as 32-bit integers.
HRESULT AndVariants(const Variant& a, const Variant& b, Variant* out);

}  // namespace platform
