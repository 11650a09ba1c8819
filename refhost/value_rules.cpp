// Numbers as the reference host takes them, from the text they were written with, and the
// spellings of the floats that JSON cannot write.
#include "refhost/value_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace refhost::detail {

using platform::Variant;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The digits from `at` on; `at` moves past them.
std::string_view Digits(std::string_view text, std::size_t* at) {
  const std::size_t from = *at;
  while (*at < text.size() && IsDigit(text[*at])) ++*at;
  return text.substr(from, *at - from);
}

enum class Decimal { Number, OutOfRange, NotANumber };

// A finite decimal number, nothing before or after it (no hexadecimal, no inf or nan). Beyond
// the double range, or so small that it would become 0, it is out of range.
Decimal DecimalOf(std::string_view text, double* out) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  const bool whole = end == text.data() + text.size();
  if (whole && ec == std::errc::result_out_of_range) return Decimal::OutOfRange;
  if (!whole || ec != std::errc() || !std::isfinite(*out)) return Decimal::NotANumber;
  return Decimal::Number;
}

// An optional sign followed by decimal digits only: the form of a number that, without a
// type, is read as a whole number.
bool IsSignedDigits(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A double as a single-precision value. A finite one survives when it rounds to a float that
// is finite and, unless it is 0, a normal number: beyond the single range, or so small that it
// becomes 0 or a subnormal float (which keeps fewer digits), it does not. NaN and the
// infinities are taken as they are. The conversion rounds to the nearest float, as IEEE 754
// does, so a double from halfway between the largest float and 2^128 on becomes infinite.
bool ToSingle(double value, float* out) {
  static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);
  const auto single = static_cast<float>(value);
  if (value != 0 && std::isfinite(value) && std::fpclassify(single) != FP_NORMAL) return false;
  *out = single;
  return true;
}

// The whole number `text` as a T, made a variant by `make`.
template <class T>
NumberRead TakeWhole(std::string_view text, Variant (*make)(T), Variant* out) {
  T value{};
  switch (WholeOf(text, &value)) {
    case Whole::Fits:
      *out = make(value);
      return NumberRead::Taken;
    case Whole::OutOfRange:
      return NumberRead::OutOfRange;
    default:
      return NumberRead::NotWhole;
  }
}

}  // namespace

Whole WholeValue(std::string_view text, std::int64_t* out) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::string_view whole = Digits(text, &at);
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') fraction = Digits(text, &++at);
  if (whole.empty() && fraction.empty()) return Whole::NotWhole;
  // The exponent, held within a bound far beyond any number a text can spell out.
  constexpr std::int64_t kBound = std::int64_t{1} << 50;
  std::int64_t exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const bool below = ++at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::string_view digits = Digits(text, &at);
    if (digits.empty()) return Whole::NotWhole;
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), kBound);
    if (below) exponent = -exponent;
  }
  if (at != text.size()) return Whole::NotWhole;
  // The digits as one run, the point dropped: the value is that run times 10^scale.
  auto digit = [&](std::size_t i) {
    return i < whole.size() ? whole[i] : fraction[i - whole.size()];
  };
  const std::size_t count = whole.size() + fraction.size();
  std::size_t first = 0, last = count;
  while (first < count && digit(first) == '0') ++first;
  if (first == count) return *out = 0, Whole::Fits;
  while (digit(last - 1) == '0') --last;
  // The zeros dropped at the end raise the scale by as many.
  const std::int64_t scale = exponent - static_cast<std::int64_t>(fraction.size()) +
                             static_cast<std::int64_t>(count - last);
  if (scale < 0) return Whole::NotWhole;
  // 19 digits at most: below 10^19, which an unsigned 64-bit number holds.
  if (static_cast<std::int64_t>(last - first) + scale > 19) return Whole::OutOfRange;
  std::uint64_t magnitude = 0;
  for (std::size_t i = first; i < last; ++i)
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit(i) - '0');
  for (std::int64_t i = 0; i < scale; ++i) magnitude *= 10;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > kMax + (negative ? 1 : 0)) return Whole::OutOfRange;
  *out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return Whole::Fits;
}

bool IsNumberType(std::string_view type) {
  return type == "I2" || type == "I4" || type == "UI1" || type == "R4" || type == "R8";
}

NumberRead ReadNumber(std::string_view type, std::string_view text, Variant* out) {
  if (type == "I2") return TakeWhole<std::int16_t>(text, &Variant::I2, out);
  if (type == "I4") return TakeWhole<std::int32_t>(text, &Variant::I4, out);
  if (type == "UI1") return TakeWhole<std::uint8_t>(text, &Variant::UI1, out);
  if (type.empty() && IsSignedDigits(text)) {
    const NumberRead found = TakeWhole<std::int32_t>(text, &Variant::I4, out);
    if (found == NumberRead::Taken && std::in_range<std::int16_t>(out->AsI4()))
      *out = Variant::I2(static_cast<std::int16_t>(out->AsI4()));
    return found;
  }
  double d = 0;
  switch (DecimalOf(text, &d)) {
    case Decimal::NotANumber:
      return NumberRead::NotANumber;
    case Decimal::OutOfRange:
      return type == "R4" ? NumberRead::NotSingle : NumberRead::OutOfRange;
    case Decimal::Number:
      break;
  }
  if (type != "R4") return *out = Variant::R8(d), NumberRead::Taken;
  float f = 0;
  if (!ToSingle(d, &f)) return NumberRead::NotSingle;
  return *out = Variant::R4(f), NumberRead::Taken;
}

std::string NumberRefusal(NumberRead found, std::string_view type, std::string_view text) {
  // The subtype the number was read as: the one named, else the one its form makes it.
  const std::string as = !type.empty() ? std::string(type) : IsSignedDigits(text) ? "I4" : "R8";
  switch (found) {
    case NumberRead::NotANumber:
      return as + " takes a decimal number";
    case NumberRead::NotWhole:
      return as + " takes a whole number";
    case NumberRead::OutOfRange:
      return "out of range for " + as;
    case NumberRead::NotSingle:
      return "not representable as R4";
    case NumberRead::Taken:
      break;
  }
  return {};
}

bool NumberAs(std::string_view type, std::string_view text, Variant* out, std::string* why) {
  const NumberRead found = ReadNumber(type, text, out);
  return found == NumberRead::Taken || Refuse(why, NumberRefusal(found, type, text));
}

const char* NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

bool NonFiniteValue(std::string_view text, double* out) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (text == "NaN") return *out = std::numeric_limits<double>::quiet_NaN(), true;
  if (text == "Infinity") return *out = kInfinity, true;
  if (text == "-Infinity") return *out = -kInfinity, true;
  return false;
}

}  // namespace refhost::detail
