// What a value given to the reference host (a --set value, a script's value or answer) must be
// to be taken, shared by the command-line and the script forms, and the words a refusal uses.
#pragma once
#include <cmath>
#include <limits>
#include <string>
#include <utility>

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

}  // namespace refhost::detail
