// Numbers as the reference host takes them, from the text they were written with.
#include "refhost/value_rules.h"

#include <algorithm>
#include <charconv>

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

bool TakeWhole(Whole whole, const std::string& type, std::string* why) {
  if (whole == Whole::OutOfRange) return Refuse(why, OutOfRangeFor(type));
  if (whole == Whole::NotWhole) return Refuse(why, type + " takes a whole number");
  return true;
}

}  // namespace

bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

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

bool NumberAs(std::string_view type, std::string_view text, Variant* out, std::string* why) {
  std::int16_t i2 = 0;
  std::int32_t i4 = 0;
  std::uint8_t ui1 = 0;
  if (type == "I2")
    return TakeWhole(WholeOf(text, &i2), "I2", why) && (*out = Variant::I2(i2), true);
  if (type == "I4")
    return TakeWhole(WholeOf(text, &i4), "I4", why) && (*out = Variant::I4(i4), true);
  if (type == "UI1")
    return TakeWhole(WholeOf(text, &ui1), "UI1", why) && (*out = Variant::UI1(ui1), true);
  if (type.empty() && IsWholeNumber(text)) {
    if (!TakeWhole(WholeOf(text, &i4), "I4", why)) return false;
    if (std::in_range<std::int16_t>(i4))
      return *out = Variant::I2(static_cast<std::int16_t>(i4)), true;
    return *out = Variant::I4(i4), true;
  }
  const std::string name = type.empty() ? "R8" : std::string(type);
  double d = 0;
  float f = 0;
  switch (DecimalOf(text, &d)) {
    case Decimal::NotANumber:
      return Refuse(why, name + " takes a decimal number");
    case Decimal::OutOfRange:
      return Refuse(why, name == "R4" ? kNotSingle : OutOfRangeFor(name));
    default:
      if (name == "R8") return *out = Variant::R8(d), true;
      if (!ToSingle(d, &f)) return Refuse(why, kNotSingle);
      return *out = Variant::R4(f), true;
  }
}

}  // namespace refhost::detail
