// What a value given to the reference host (a --set value, a script's value or answer) must be
// to be taken, shared by the command-line form (values.cpp) and the script's (method_script.cpp).
// A number is read from the text it was written with, whichever form it came in, and a number
// that cannot be kept as it is written is refused: one beyond its type's range, one that would
// become 0 or lose its fraction, one a single-precision value cannot hold.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/variant.h"

namespace refhost::detail {

// Records why a value is refused (where the caller wants to know) and answers false.
inline bool Refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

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

// What reading a number found: a value taken, or why none was.
enum class NumberRead {
  Taken,
  NotANumber,  // the text is no decimal number (an R4 or R8 was asked for)
  NotWhole,    // a whole subtype was asked for, and the text is no number with a whole value
  OutOfRange,  // beyond the subtype's range, or so small that a double would make it 0
  NotSingle,   // an R4 that a single-precision value cannot keep
};

// A number written as `text`, read as the subtype `type` names (one IsNumberType takes), or
// without one (`type` empty) by its form: an optional sign and digits alone are an I2 where
// they fit, else an I4 (a whole number is never a float: one outside I4's range is out of range),
// any other number an R8. A float that would become 0 or infinite is refused, as is one R4
// cannot keep.
NumberRead ReadNumber(std::string_view type, std::string_view text, platform::Variant* out);

// Why ReadNumber did not take `text` as `type`, in the words a refusal gives: "out of range
// for I4", "I2 takes a whole number", "not representable as R4", "R8 takes a decimal number".
std::string NumberRefusal(NumberRead found, std::string_view type, std::string_view text);

// ReadNumber; false, and in *why the words of the refusal, when it takes no value.
bool NumberAs(std::string_view type, std::string_view text, platform::Variant* out,
              std::string* why);

// A float that JSON cannot write, as the typed form spells it: "NaN", "Infinity", "-Infinity";
// and the value such a spelling stands for (false for any other text).
const char* NonFiniteText(double value);
bool NonFiniteValue(std::string_view text, double* out);

}  // namespace refhost::detail
