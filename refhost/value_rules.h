// What a value given to the reference host (a --set value, a script's value or answer) must be
// to be taken, shared by the command-line and the script forms, and the words a refusal uses.
// A number is read from the text it was written with, whichever form it came in, and a number
// that cannot be kept as it is written is refused: one beyond its type's range, one that would
// become 0 or lose its fraction, one a single-precision value cannot hold.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/variant.h"

namespace refhost::detail {

inline constexpr const char* kOutOfRange = "out of range";
inline constexpr const char* kNotSingle = "not representable as R4";
inline constexpr const char* kUnclosedQuote = "unclosed quote";

// Records why a value is refused (where the caller wants to know) and answers false.
inline bool Refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// "out of range for I4" and the like.
inline std::string OutOfRangeFor(const std::string& type) {
  return std::string(kOutOfRange) + " for " + type;
}

// A double as a single-precision value. A finite one survives when it rounds to a float that
// is finite and, unless it is 0, a normal number: beyond the single range, or so small that it
// becomes 0 or a subnormal float (which keeps fewer digits), it does not. NaN and the
// infinities are taken as they are.
inline bool ToSingle(double value, float* out) {
  // The largest double that still rounds to the largest float: half a unit below 2^128.
  constexpr double kRoundsToMax = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
  if (std::isfinite(value) && std::fabs(value) >= kRoundsToMax) return false;
  const auto single = static_cast<float>(value);
  if (value != 0 && std::isfinite(value) && std::fpclassify(single) != FP_NORMAL) return false;
  *out = single;
  return true;
}

// An optional sign followed by decimal digits only: the form of a whole number without a type.
bool IsWholeNumber(std::string_view text);

enum class Whole { Fits, NotWhole, OutOfRange };

// The value of a number whose text is an optional sign, digits with an optional fraction and an
// optional exponent ("-32768", "2.0", "1e2", "2.55e2"), when that value is whole. NotWhole when
// the text is no such number or its value has a fraction, however small ("1.5", "1e-400",
// "0.99999999999999999999"); OutOfRange beyond 64 bits.
Whole WholeValue(std::string_view text, std::int64_t* out);

// The same within T's range.
template <class T>
Whole WholeOf(std::string_view text, T* out) {
  std::int64_t value = 0;
  const Whole whole = WholeValue(text, &value);
  if (whole != Whole::Fits) return whole;
  if (!std::in_range<T>(value)) return Whole::OutOfRange;
  *out = static_cast<T>(value);
  return Whole::Fits;
}

// The subtypes a number is read as: I2, I4, UI1, R4 and R8.
bool IsNumberType(std::string_view type);

// A number written as `text`, read as the subtype `type` names (one IsNumberType takes), or
// without one (`type` empty) by its form: digits alone are an I2 where they fit, else an I4 (a
// whole number is never a float: one beyond 32 bits is refused), any other number an R8. A
// float that would become 0 or infinite is refused, as is one R4 cannot keep. False, and in
// *why the reason: "out of range for I4", "I2 takes a whole number", "not representable as R4",
// "R8 takes a decimal number" (a text that is no number).
bool NumberAs(std::string_view type, std::string_view text, platform::Variant* out,
              std::string* why);

}  // namespace refhost::detail
