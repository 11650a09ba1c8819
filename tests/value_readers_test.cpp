// The two readers of a value, the command line's (--set NAME=VALUE) and the script's (JSON in
// `values`, `{"enter": X}` and `{"choose": N}`), read a number by one rule: each takes it as
// the same variant, or each refuses it for the same reason. A number that cannot be kept as it
// is written (it would become 0 or infinite, lose its fraction, or leave its type's range) is
// refused by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "refhost/method_run.h"
#include "refhost/refhost.h"

namespace {

using refhost::Variant;

// What a reader made of a value: the variant it took, or why it refused it.
struct Outcome {
  bool taken = false;
  Variant value;
  std::string why;
};

// A number as --set reads it: "TYPE:TEXT", or the text alone.
Outcome FromCommandLine(const std::string& type, const std::string& text) {
  Outcome o;
  o.taken = refhost::ParseValue(type.empty() ? text : type + ":" + text, &o.value, &o.why);
  return o;
}

// A script read from its text, the value at `place`; a refusal's reason without the place.
// Throws when the script was read but holds no value there.
template <class Pick>
Outcome FromScript(const std::string& script, const std::string& place, Pick pick) {
  refhost::MethodScript s;
  std::string error;
  Outcome o;
  o.taken = refhost::ReadMethodScript(script, &s, &error);
  if (o.taken) {
    o.value = pick(s);
  } else {
    EXPECT_EQ(error.rfind(place + ": ", 0), 0u) << error;
    o.why = error.substr(std::min(error.size(), place.size() + 2));
  }
  return o;
}

void ExpectSame(const Outcome& seen, const Outcome& expected, const std::string& reader) {
  SCOPED_TRACE(reader);
  EXPECT_EQ(seen.taken, expected.taken) << seen.why;
  EXPECT_EQ(seen.why, expected.why);
  if (seen.taken && expected.taken) {
    EXPECT_EQ(seen.value, expected.value);
    // The same text tells a negative zero from 0.
    EXPECT_EQ(seen.value.ToString(), expected.value.ToString());
  }
}

struct Row {
  std::string type;     // the subtype named: "I4", "R4" ...; empty for a plain number
  std::string text;     // the number as written, the same on the command line and in JSON
  Variant taken;        // the variant both take, unless refused
  std::string refused;  // why both refuse it
};

TEST(ValueReaders, BothTakeOrRefuseANumberAlike) {
  const Row rows[] = {
      // Plain numbers: digits alone are an I2 or an I4, any other number an R8.
      {"", "5", Variant::I2(5), ""},
      {"", "-0", Variant::I2(0), ""},
      {"", "40000", Variant::I4(40000), ""},
      {"", "2147483648", {}, "out of range for I4"},
      {"", "18446744073709551616", {}, "out of range for I4"},
      {"", "100000000000000000000", {}, "out of range for I4"},
      {"", "4.5", Variant::R8(4.5), ""},
      {"", "1e2", Variant::R8(100), ""},
      {"", "-0.0", Variant::R8(-0.0), ""},
      {"", "0e-400", Variant::R8(0), ""},
      {"", "1e-310", Variant::R8(1e-310), ""},  // a subnormal double keeps what it can
      {"", "1e-400", {}, "out of range for R8"},
      {"", "-1e-400", {}, "out of range for R8"},
      {"", "2e-324", {}, "out of range for R8"},
      {"", "1e400", {}, "out of range for R8"},
      // R8
      {"R8", "1e-310", Variant::R8(1e-310), ""},
      {"R8", "1180591620717411303424", Variant::R8(1180591620717411303424.0), ""},
      {"R8", "-0", Variant::R8(-0.0), ""},
      {"R8", "1e-330", {}, "out of range for R8"},
      {"R8", "-1e-400", {}, "out of range for R8"},
      {"R8", "1e400", {}, "out of range for R8"},
      // R4: a value a single-precision number keeps, and 0 written as 0.
      {"R4", "4.5", Variant::R4(4.5f), ""},
      {"R4", "3.4028235e38", Variant::R4(3.4028235e38f), ""},
      {"R4", "3.4028236e38", {}, "not representable as R4"},
      {"R4", "1.1754944e-38", Variant::R4(1.1754944e-38f), ""},
      {"R4", "-0.0", Variant::R4(-0.0f), ""},
      {"R4", "-0", Variant::R4(-0.0f), ""},
      {"R4", "0", Variant::R4(0.0f), ""},
      {"R4", "1e-400", {}, "not representable as R4"},
      {"R4", "-1e-400", {}, "not representable as R4"},
      {"R4", "1e-40", {}, "not representable as R4"},
      {"R4", "1e39", {}, "not representable as R4"},
      {"R4", "1e400", {}, "not representable as R4"},
      // Whole types: a number whose value is whole, however it is written.
      {"I4", "7", Variant::I4(7), ""},
      {"I4", "1e2", Variant::I4(100), ""},
      {"I4", "2.0", Variant::I4(2), ""},
      {"I4", "-0.0", Variant::I4(0), ""},
      {"I4", "-2147483648", Variant::I4(std::numeric_limits<std::int32_t>::min()), ""},
      {"I4", "1.5", {}, "I4 takes a whole number"},
      {"I4", "1e-400", {}, "I4 takes a whole number"},
      {"I4", "0.99999999999999999999", {}, "I4 takes a whole number"},
      {"I4", "2147483648", {}, "out of range for I4"},
      {"I4", "18446744073709551616", {}, "out of range for I4"},
      {"I4", "1e10", {}, "out of range for I4"},
      {"I4", "1e400", {}, "out of range for I4"},
      {"I2", "-32768.0", Variant::I2(-32768), ""},
      {"I2", "40000", {}, "out of range for I2"},
      {"UI1", "2.55e2", Variant::UI1(255), ""},
      {"UI1", "256", {}, "out of range for UI1"},
      {"UI1", "-1", {}, "out of range for UI1"},
  };
  // The script's places for a value: before and after the value's JSON, the place a refusal
  // names, and the value read there.
  struct Place {
    std::string before, after, name;
    Variant (*read)(const refhost::MethodScript&);
  };
  const Place places[] = {
      {R"({"values": {"x": )", "}}", "values.x",
       [](const refhost::MethodScript& s) { return s.values.at(0).second; }},
      {R"({"user": [{"enter": )", "}]}", "user[0].enter",
       [](const refhost::MethodScript& s) { return s.user.value()[0].value; }},
  };
  for (const Row& row : rows) {
    const std::string json =
        row.type.empty() ? row.text : "{\"" + row.type + "\": " + row.text + "}";
    SCOPED_TRACE(json);
    const Outcome line = FromCommandLine(row.type, row.text);
    ExpectSame(line, {row.refused.empty(), row.taken, row.refused}, "--set");
    for (const Place& place : places)
      ExpectSame(FromScript(place.before + json + place.after, place.name, place.read), line,
                 place.name);
    if (row.type != "I4") continue;
    // A choice is a whole number of 32 bits, as an I4 is; its refusals say so in its words.
    Outcome choice = line;
    if (!line.taken)
      choice.why = line.why == "out of range for I4" ? "the choice is out of range"
                                                     : "a choice is a whole number";
    ExpectSame(FromScript(R"({"user": [{"choose": )" + row.text + "}]}", "user[0].choose",
                          [](const refhost::MethodScript& s) {
                            return Variant::I4(s.user.value()[0].choice);
                          }),
               choice, "choose");
  }
}

}  // namespace
