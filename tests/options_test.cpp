// The options, meter, alarm-level, output-response, drift-alert and logged-status variables:
// their attributes, the drift-alert option test that reads both sensors' units and types at
// every request, the host calls of one request, and what a failing or empty host answer does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "call_log.h"
#include "dump_forms.h"
#include "failing_calls.h"
#include "fixture.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::Append;
using testing_support::AttributeGroups;
using testing_support::ClassFlags;
using testing_support::EnumEntryLog;
using testing_support::EnumType;
using testing_support::EnumTypeLog;
using testing_support::ExpectLog;
using testing_support::FloatType;
using testing_support::HandlingFlags;
using testing_support::HostTest;
using testing_support::I2;
using testing_support::Log;
using testing_support::NumericType;
using testing_support::R8;
using testing_support::StatusEntryLog;

using OptionsTest = HostTest;

// Type records as the dump shows them, their entries left out.
json BitType() {
  // Type code 5 is the one whose entries the dump lists under BitEnumValues rather than
  // EnumValues. The largest value, 128, is the top bit of the single byte that Size 1 gives.
  return {{"TypeCode", 5}, {"Size", 1}, {"MaxBitValue", 128}};
}

// The order in which the attribute groups reach the host.
constexpr const char* kEnumOrder = "help, label, type, entries, classes, handling";
// For types without entries. Each of these strings must equal, character for character, what
// AttributeGroups makes of one request's log, so moving a group in the implementation means
// changing the string here as well.
constexpr const char* kPlainOrder = "help, label, type, classes, handling";
// The constant unit goes in after the type and its limits. The response threshold is the one row
// with a unit that does not follow this: it spells out its own order, with the unit ahead of the
// type.
constexpr const char* kUnitLastOrder = "help, label, type, unit, classes, handling";
// The logged status bytes turn both pairs round: the label goes before the help, and the handling
// before the classes.
constexpr const char* kLoggedOrder = "label, help, type, entries, handling, classes";

// What one evaluated variable must look like. The type and its entries are held apart because the
// test compares the entry values on their own, takes them out of the dumped type and then compares
// what is left with `type`.
struct Row {
  const char* name;
  const char* label;
  const char* help;
  json type;                 // without its entries
  std::vector<int> entries;  // values (bit masks) in the order added, on the host's defaults
  // In the order of the dump, which is not the order of the calls: the logged status bytes put 8,
  // 10, 9, as their fixed-order test shows, and are listed here as 8, 9, 10.
  std::vector<int> classes;
  // Only the write flag varies; the test expects every variable here to be readable.
  bool write;
  const char* unit;  // nullptr: none
  // The attribute groups as one string, compared whole, so a group that is missing or extra fails
  // as well as one out of place.
  const char* order;
};

// The table is built at the first call and lives until the program ends, so the references handed
// out stay valid. Loops may call this again and again without building the rows anew.
const std::vector<Row>& Rows() {
  // The eight masks that the five logged status rows share. There is no entry for 0 among them,
  // whereas device_options starts with one and so has nine entries.
  const std::vector<int> bits = {1, 2, 4, 8, 16, 32, 64, 128};
  static const std::vector<Row> rows = {
      {"device_options",
       "Device Options",
       "Shows which options transmitter is configured to provide.",
       BitType(),
       {0, 1, 2, 4, 8, 16, 32, 64, 128},
       {8, 11},
       false,
       nullptr,
       kEnumOrder},
      {"max_sensors",
       "Max Snsrs",
       "The maximum number of external sensor inputs possible for this device.",
       NumericType(3, 1, "2u", "%G", I2(1), nullptr),
       {},
       {8, 11},
       false,
       nullptr,
       kPlainOrder},
      {"a_to_d_conversion_info",
       "50/60 Hz filter",
       "Selects A/D Power Line Frequency Noise Rejection and Update Rate. Normal is the default.  "
       "Fast provides faster update rate with an increase in noise.",
       EnumType(3),
       {0, 1, 2, 3},
       {0, 11},
       true,
       nullptr,
       kEnumOrder},
      {"meter_option",
       "Meter Config",
       "Meter Type - Display options for the LCD Meter. \r\nNOTE:  A meter does NOT have to be "
       "present to be configured. PV will display the xmtr variable that is mapped to it.",
       EnumType(250),
       {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 250},
       {3, 11},
       true,
       nullptr,
       kEnumOrder},
      {"meter_decimal_point",
       "Meter decimal pt",
       "Defines numerical precision, or how many digits to display to the right of the decimal "
       "point on the LCD meter.",
       EnumType(4),
       {0, 1, 2, 3, 4},
       {3, 11},
       true,
       nullptr,
       kEnumOrder},
      {"meter_bar_graph",
       "Meter bar graph",
       "Meter Bar Graph - Enable/Disable LCD meter Bar Graph Operation.",
       EnumType(1),
       {0, 1},
       {3, 11},
       true,
       nullptr,
       kEnumOrder},
      {"high_alarm_value",
       "High Alrm",
       "Analog Value to be used to indicate High Alarm.\r\nMust be at least 0.1 mA higher than "
       "High Saturation Value.",
       FloatType("5.2f", "5.2f", I2(21), I2(23)),
       {},
       {0, 11},
       true,
       "mA",
       kUnitLastOrder},
      {"low_alarm_value",
       "Low Alarm",
       "Analog Value to be used to indicate Low Alarm.\r\nMust be at least 0.1 mA lower than Low "
       "Saturation Value.",
       FloatType("4.2f", "4.2f", R8(3.3), R8(3.75)),
       {},
       {0, 11},
       true,
       "mA",
       kUnitLastOrder},
      {"high_sat_value",
       "High Sat.",
       "Analog Value to be used to indicate High Saturation.\r\nMust be at least 0.1 mA lower "
       "than High Alarm Value.",
       FloatType("5.2f", "5.2f", R8(20.5), R8(22.9)),
       {},
       {0, 11},
       true,
       "mA",
       kUnitLastOrder},
      {"low_sat_value",
       "Low Sat.",
       "Analog Value to be used to indicate Low Saturation.\r\nMust be at least 0.1 mA higher "
       "than Low Alarm Value.",
       FloatType("4.2f", "4.2f", R8(3.4), R8(3.9)),
       {},
       {0, 11},
       true,
       "mA",
       kUnitLastOrder},
      {"suspend_non_pv_alarm_mode",
       "Suspnd NonPV Alm",
       "Whether or not Suspend Non-PV Alarm Mode is enabled for this device",
       EnumType(2),
       {0, 2},
       {8, 11},
       true,
       nullptr,
       kEnumOrder},
      {"open_sensor_holdoff_mode",
       "Open Snsr Holdoff",
       "Open Sensor Holdoff Mode -- allows the user to trade off quickness of reacting to open "
       "sensors with possibilities of false detection of open sensors in environments containing "
       "excessive electrical interference.",
       EnumType(1),
       {0, 1},
       {8, 11},
       true,
       nullptr,
       kEnumOrder},
      {"calibrator_mode",
       "Active Calibrator",
       "Calibrator Mode allows user to suspend sensor current switching when using active "
       "calibration sources (instead of an actual snsr). This is a volatile setting and will be "
       "turned off on power-up or after a Master Reset.",
       EnumType(1),
       {0, 1},
       {8, 11},
       true,
       nullptr,
       kEnumOrder},
      {"output_response_mode",
       "Intermit Detect",
       "Provides 'cleaner' detection of Intermittent Sensor errors vs. process output response.  "
       "It is recommended to leave this ON.",
       EnumType(1),
       {0, 1},
       {8, 11},
       true,
       nullptr,
       kEnumOrder},
      {"output_response_threshold",
       "Intermit Thresh",
       "Threshold value associated with the Intermittent Detection mode. Enter value as a percent "
       "of PV sensor limits span. Normal value is 0.2%.\r\nRefer to manual for details.",
       FloatType("3.2f", "6.2f", I2(0), I2(100)),
       {},
       {8, 11},
       true,
       "%",
       "help, label, unit, type, classes, handling"},
      {"output_response_conversion_method",
       "Intermit Conv Meth",
       "Manner in which threshold value associated with the Intermittent Detection mode is "
       "reported.",
       EnumType(1),
       {0, 1},
       {8, 11},
       true,
       nullptr,
       kEnumOrder},
      {"drift_limit_units",
       "Drift Limit Units",
       "Drift Limit Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
       "Ohms-Ohms, Deg-Deg)",
       EnumType(37),
       {32, 33, 34, 35, 36, 37},
       {2, 11},
       true,
       nullptr,
       "help, label, type, entries, handling, classes, edit actions"},
      {"drift_alert_option_code",
       "Drift Alert Option",
       "Drift Alert Mode can be enabled only when both sensors are configured and their units are "
       "compatible.",
       EnumType(2),
       {2, 1, 0},
       {2},
       true,
       nullptr,
       kEnumOrder},
      {"drift_alert_historical_byte",
       "DAHB",
       "For backwards compatibility only.",
       NumericType(3, 1, "%G", "%G", nullptr, nullptr),
       {},
       {2},
       false,
       nullptr,
       kPlainOrder},
      {"drift_damping_value",
       "Drift Dmp",
       "Drift Damping -- Additional Damping applied to the Result of (S1-S2). This is after each "
       "sensor's value has had it's individual damping already applied.",
       FloatType("3.1f", "4.1f", I2(0), I2(32)),
       {},
       {2, 11},
       true,
       "s",
       kUnitLastOrder},
      {"drift_limit",
       "DrftLm",
       "Drift Limit -- Digital Value that triggers Drift Alert feature.  When this limit is "
       "exceeded, and Drift Alert is enabled, the device will generate a warning or an Alarm "
       "(depending on Drift Alert mode).",
       FloatType(".2f", "6.2f"),
       {},
       {2, 11},
       true,
       nullptr,
       kPlainOrder},
      {"logged_status_0",
       "Micro Bd Status",
       "Micro board failures that have occurred since last reset:",
       BitType(),
       bits,
       {8, 9, 10},
       false,
       nullptr,
       kLoggedOrder},
      {"logged_status_1",
       "A/D ASIC Status",
       "A/D failures that have occurred since last reset:",
       BitType(),
       bits,
       {8, 9, 10},
       false,
       nullptr,
       kLoggedOrder},
      {"logged_status_2",
       "Operation Status",
       "Operation warnings that have occurred since last reset:",
       BitType(),
       bits,
       {8, 9, 10},
       false,
       nullptr,
       kLoggedOrder},
      {"logged_status_3",
       "Status Summary",
       "Summary of warnings or failures that have occurred since last reset:",
       BitType(),
       bits,
       {8, 9, 10},
       false,
       nullptr,
       kLoggedOrder},
      {"logged_status_4",
       "Sensor Status",
       "Sensor failures that have occurred since last reset:",
       BitType(),
       bits,
       {8, 9, 10},
       false,
       nullptr,
       kLoggedOrder},
  };
  return rows;
}

// Takes the values in the order the entries were added, so a comparison checks the order too: {2,
// 1, 0} is not {0, 1, 2}. An empty array gives an empty vector; an entry without a Value makes
// at() throw, which fails the test.
std::vector<int> Values(const json& entries) {
  std::vector<int> values;
  for (const json& e : entries) values.push_back(e.at("Value"));
  return values;
}

// Evaluates each row's variable on one host and compares the log of that request and the dumped
// item with the row. The attributes a variable must not have are checked as well, so one added by
// mistake is found here.
TEST_F(OptionsTest, EveryVariableHasItsTextsTypeEntriesFlagsAndHandling) {
  // Holds the table to its size, so that a row dropped by mistake fails the test instead of
  // quietly leaving a variable unchecked. A new row needs this number raised.
  ASSERT_EQ(Rows().size(), 26u);
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // The log read next holds this request alone, so its groups can be compared without the calls
    // of the rows before.
    json item = Evaluated(row.name);
    EXPECT_EQ(AttributeGroups(host().Log()), row.order);
    EXPECT_EQ(item["Label"], row.label);
    EXPECT_EQ(item["Help"], row.help);
    json type = item["Type"];
    // A numeric or floating-point type has neither key. value() then gives an empty array, which
    // is what the empty `entries` of such a row expects.
    const char* entriesKey = type["TypeCode"] == 5 ? "BitEnumValues" : "EnumValues";
    EXPECT_EQ(Values(type.value(entriesKey, json::array())), row.entries);
    // The entries were compared just above, and `row.type` does not hold them. Where the type has
    // no such key, erase does nothing.
    type.erase(entriesKey);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(item["Classes"], json(row.classes));
    EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", row.write}}));
    if (row.unit)
      EXPECT_EQ(item["ConstantUnit"], row.unit);
    else
      EXPECT_FALSE(item.contains("ConstantUnit"));
    EXPECT_FALSE(item.contains("Validity"));
    // The comparison goes through std::string because `row.name` is a plain pointer: two pointers
    // compared with == would tell whether they are the same address, not the same text.
    if (row.name == std::string("drift_limit_units"))
      EXPECT_EQ(item["EditActions"], json::array({{{"name", "give_unit_notice"}, {"kind", 4}}}));
    else
      EXPECT_FALSE(item.contains("EditActions"));
  }
  EXPECT_TRUE(host().Errors().empty()) << "no variable here reports a diagnostic";
  // The whole dump carries them too.
  const json dump = host().Dump();
  // Looks each label up in a dump of all items rather than in the item of one request. at() throws
  // where an item or its label is missing, so a variable left out of the dump fails the test.
  for (const Row& row : Rows()) EXPECT_EQ(dump.at("items").at(row.name).at("Label"), row.label);
}

// One text to look up in an evaluated item. `pointer` is a JSON pointer, and the number in it is
// the position of an entry, not its value: /Type/EnumValues/16 of meter_option is its last entry,
// value 250, and /Type/BitEnumValues/8 of device_options is the mask 128, since 0 takes the first
// place.
struct TextRow {
  const char* item;
  const char* pointer;
  const char* text;
};

// Entry texts byte for byte: the multilingual ones, and the source's own wording.
constexpr TextRow kEntryTexts[] = {
    {"device_options", "/Type/BitEnumValues/0/Help",
     "If this bit is clear, the transmitter has no device options."},
    {"device_options", "/Type/BitEnumValues/8/Description", "Bit 7"},
    {"device_options", "/Type/BitEnumValues/8/Help", "No device option defined for this bit."},
    {"a_to_d_conversion_info", "/Type/EnumValues/3/Help",
     "Fast update rate; noise rejection calculated for 50 Hz line power"},
    {"meter_option", "/Type/EnumValues/3/Description", "mA Output"},
    {"meter_option", "/Type/EnumValues/3/Help", "mA Output"},
    {"meter_option", "/Type/EnumValues/16/Description",
     "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
    {"meter_option", "/Type/EnumValues/16/Help", "Not Used"},
    {"meter_decimal_point", "/Type/EnumValues/2/Help",
     "Display 2 digit to the right of the decimal point."},
    {"meter_bar_graph", "/Type/EnumValues/1/Help", ""},
    {"open_sensor_holdoff_mode", "/Type/EnumValues/0/Help", ""},
    {"calibrator_mode", "/Type/EnumValues/0/Description", "Off (Normal)"},
    {"calibrator_mode", "/Type/EnumValues/1/Description", "On|fr|Marche|de|Ein|kt|.b.On.e."},
    {"calibrator_mode", "/Type/EnumValues/1/Help",
     "For use with an Active RTD or T/C simulator.  Not for normal use."},
    {"output_response_mode", "/Type/EnumValues/0/Description", "On (Normal)"},
    {"output_response_mode", "/Type/EnumValues/0/Help",
     "This is the default setting.  Better immunity to Intermittent Sensor errors."},
    {"output_response_mode", "/Type/EnumValues/1/Description", "Off|fr|Arrêt|de|Aus|kt|.b.Off.e."},
    {"suspend_non_pv_alarm_mode", "/Type/EnumValues/1/Description", "Enabled"},
    {"output_response_conversion_method", "/Type/EnumValues/1/Help", "% of Sensor Limits."},
    {"logged_status_0", "/Type/BitEnumValues/1/Description",
     "RAM failure|fr|Défaut RAM|de|RAM Fehler|kt|.b.RAM .e.kosyou"},
    {"logged_status_0", "/Type/BitEnumValues/7/Help", "An EEPROM Failure has occured."},
    {"logged_status_1", "/Type/BitEnumValues/4/Help", "The A/D interupt timing was invalid."},
    {"logged_status_2", "/Type/BitEnumValues/7/Help",
     "The sensor(s) had an excessive amount of thermal EMF."},
    {"logged_status_3", "/Type/BitEnumValues/7/Description", "Undefined 8"},
    {"logged_status_4", "/Type/BitEnumValues/6/Help", "The terminal block sensor failed."},
};

// Covers a choice of entries, not all of them. A description with parts for several languages is
// compared as one string, separators included, and the wording is kept as the table has it,
// spelling and all; tidying a text in the implementation fails here.
TEST_F(OptionsTest, EntryTextsAreHandedOverByteForByte) {
  for (const TextRow& row : kEntryTexts) {
    SCOPED_TRACE(std::string(row.item) + row.pointer);
    StartHost(true);  // each request on a type record without earlier entries
    json item = Evaluated(row.item);
    const json::json_pointer at(row.pointer);
    // Must come before the lookup: operator[] with a JSON pointer on a json that is not const can
    // create what is missing, so an absent entry would show up as a null, or as an exception,
    // rather than as a plain failure that names the path.
    ASSERT_TRUE(item.contains(at));
    EXPECT_EQ(item[at], row.text);
  }
}

// Nine entries for eight bits, as the value 0 has an entry of its own for a clear byte.
TEST_F(OptionsTest, DeviceOptionsAreNineBitsWithoutStatusClasses) {
  const json bits = Evaluated("device_options")["Type"]["BitEnumValues"];
  ASSERT_EQ(bits.size(), 9u);
  for (const json& bit : bits) {
    SCOPED_TRACE(bit.at("Description").get<std::string>());
    // at() needs the key to be there, so the dump must show each of these three as null; a dump
    // that left the key out would throw.
    EXPECT_EQ(bit.at("Actions"), nullptr);
    EXPECT_EQ(bit.at("FunctionalClass"), nullptr);
    EXPECT_EQ(bit.at("StatusClasses"), nullptr);
  }
  // Position 2 and mask 2 agree only because the entries start 0, 1, 2. The next position, 3,
  // already holds mask 4.
  EXPECT_EQ(bits[2].at("Description"), "T/C Degradation") << "the bit the degradation tests read";
  EXPECT_EQ(bits[2].at("Value"), 2);
}

// ---- the drift-alert option test ---------------------------------------------------------

// How often the request read a variable's value, looked up by its resolution.
std::size_t Reads(const Log& log, const std::string& variable) {
  // Counts lines that are equal as a whole. A call that a fault was injected into is logged with
  // its result appended, as in " -> 0x00000000 S_OK", and is therefore not counted.
  std::size_t n = 0;
  for (const std::string& line : log)
    n += line == "IHartKernel.ResolveVariable(" + variable + "/0)";
  return n;
}

// One read of a variable's current value.
Log Read(const std::string& variable) {
  // The value is the fourth call and the resolution the third. The test that makes each read fail
  // relies on the two being neighbours: it reaches the resolution by taking one from the position
  // of the value.
  return {"create HartItemRef", "IHartItemRef.Init(\"" + variable + "\", 0)",
          "IHartKernel.ResolveVariable(" + variable + "/0)", "IHartVariable.get_Value()"};
}

// The ten reads of the option test, in their fixed order.
Log TenReads() {
  // Four reads of each sensor's units and one of each sensor's type, forty calls in all. The
  // repeated names are meant: each mention is a read of its own in the log, and folding them
  // together would change the calls the host sees.
  Log log;
  for (const char* variable :
       {"sensor1_digital_units", "sensor1_digital_units", "sensor2_digital_units",
        "sensor2_digital_units", "sensor1_digital_units", "sensor2_digital_units",
        "sensor1_digital_units", "sensor2_digital_units", "sensor_1_type", "sensor_2_type"})
    Append(log, Read(variable));
  return log;
}

// Runs every pair of units against every pair of types, 18 by 6, and expects the entries Alarm and
// Warning only where both pairs allow them. Disable is expected in each of the 108 cases.
TEST_F(OptionsTest, DriftOptionsNeedBothSensorsInUseWithCompatibleUnits) {
  struct Units {
    Variant sensor1, sensor2;
    bool compatible;
  };
  // The rule these rows spell out: 32 to 35 go with one another in any mix, while 36 goes only
  // with 36 and 37 only with 37. Equal units outside 32 to 37 do not count as compatible, as 251
  // with 251 shows. The numeric type that carries a value makes no difference, but its fraction
  // does: 35.5 is not taken for 35.
  const Units units[] = {
      {Variant::I2(32), Variant::I2(32), true},
      {Variant::I2(32), Variant::I2(35), true},  // two temperature units need not be the same
      {Variant::I2(35), Variant::I2(33), true},
      {Variant::I2(34), Variant::I2(34), true},
      {Variant::I2(36), Variant::I2(36), true},
      {Variant::I2(37), Variant::I2(37), true},
      {Variant::UI1(36), Variant::R8(36.0), true},
      {Variant::R4(35.0f), Variant::I4(32), true},
      {Variant::I2(36), Variant::I2(37), false},
      {Variant::I2(37), Variant::I2(36), false},
      {Variant::I2(35), Variant::I2(36), false},
      {Variant::I2(32), Variant::I2(37), false},
      {Variant::I2(31), Variant::I2(32), false},
      {Variant::I2(32), Variant::I2(250), false},
      {Variant::I2(251), Variant::I2(251), false},
      {Variant::R8(35.5), Variant::I2(32), false},
      {Variant(), Variant(), false},  // EMPTY counts as 0
      {Variant(), Variant::I2(32), false},
  };
  struct Types {
    Variant sensor1, sensor2;
    bool inUse;
  };
  // The type 250 is what marks a sensor as not in use, on either side and in any numeric type.
  // Other values, 0 included, count as in use, so a sensor that has no value yet does not hold the
  // options back.
  const Types types[] = {
      {Variant::I2(2), Variant::I2(133), true},
      {Variant::I2(0), Variant::I2(128), true},
      {Variant(), Variant(), true},  // EMPTY is 0, a sensor in use
      {Variant::I2(250), Variant::I2(2), false},
      {Variant::I2(2), Variant::I2(250), false},
      {Variant::UI1(250), Variant::R8(250.0), false},
  };
  for (const Units& u : units) {
    for (const Types& t : types) {
      SCOPED_TRACE("units " + u.sensor1.ToString() + ", " + u.sensor2.ToString() + "; types " +
                   t.sensor1.ToString() + ", " + t.sensor2.ToString());
      StartHost(true);  // a type record without the entries of an earlier request
      host().SetValue("sensor1_digital_units", u.sensor1);
      host().SetValue("sensor2_digital_units", u.sensor2);
      host().SetValue("sensor_1_type", t.sensor1);
      host().SetValue("sensor_2_type", t.sensor2);
      const json item = Evaluated("drift_alert_option_code");
      // Units 32 and 35 with types 2 and 133 give the values 2, 1, 0. The same units with type 250
      // for either sensor leave only 2, as do units 36 and 37 whatever the types are.
      const bool offered = u.compatible && t.inUse;
      const std::vector<int> expected = offered ? std::vector<int>{2, 1, 0} : std::vector<int>{2};
      EXPECT_EQ(Values(item.at("Type").at("EnumValues")), expected);
      EXPECT_EQ(item.at("Type").at("MaxEnumValue"), 2) << "in every branch";
      // All ten reads, whatever the earlier ones gave.
      Log reads;
      // Collects the resolutions of any variable, not just of the four expected ones. With four
      // reads of each unit counted below, the total of ten leaves room for just two more, the
      // types; a result known early must not cut the reads short.
      for (const std::string& line : host().Log())
        if (line.rfind("IHartKernel.ResolveVariable", 0) == 0) reads.push_back(line);
      EXPECT_EQ(reads.size(), 10u);
      EXPECT_EQ(Reads(host().Log(), "sensor1_digital_units"), 4u);
      EXPECT_EQ(Reads(host().Log(), "sensor2_digital_units"), 4u);
    }
  }
}

TEST_F(OptionsTest, TheDriftOptionEntriesReadAsGiven) {
  // Compared as a whole array, so the order counts: 2 comes first, then 1 and 0.
  EXPECT_EQ(Evaluated("drift_alert_option_code")["Type"]["EnumValues"],
            json::array({{{"Value", 2}, {"Description", "Disable"}, {"Help", ""}},
                         {{"Value", 1}, {"Description", "Alarm"}, {"Help", ""}},
                         {{"Value", 0}, {"Description", "Warning"}, {"Help", ""}}}));
}

// The whole log of one request, with the calls of the two entries that depend on the sensors put
// in only when `offered` is true. The reads stand between the type and the first entry, so a read
// that fails leaves the type attached without entries.
Log DriftOptionLog(bool offered) {
  Log log = {
      "IHartVariable.put_Help(\"Drift Alert Mode can be enabled only when both sensors are "
      "configured and their units are compatible.\")",
      "IHartVariable.put_Label(\"Drift Alert Option\")",
  };
  Append(log, EnumTypeLog(2));
  Append(log, TenReads());
  Append(log, EnumEntryLog(2, "Disable"));
  if (offered) {
    Append(log, EnumEntryLog(1, "Alarm"));
    Append(log, EnumEntryLog(0, "Warning"));
  }
  Append(log, ClassFlags({2}));
  Append(log, HandlingFlags(true));
  return log;
}

TEST_F(OptionsTest, TheDriftOptionCodeMakesItsCallsInTheFixedOrder) {
  // The second request must make the same calls as the first, the ten reads among them: neither
  // the values nor the type record may be kept from one request for the next. No value is set
  // beforehand, so the host's defaults have to count as two sensors in use with compatible units.
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    Evaluated("drift_alert_option_code");
    ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), DriftOptionLog(true)));
  }
  // Units that differ in kind: the same ten reads, one entry.
  host().SetValue("sensor1_digital_units", Variant::I2(36));
  // Only the first sensor's unit was changed. 36 goes with nothing but 36, so the second sensor's
  // default no longer fits, and the log loses the Alarm and Warning entries and nothing else.
  Evaluated("drift_alert_option_code");
  ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), DriftOptionLog(false)));
}

// The position (1-based) of each of the ten value reads in a request of the option code.
std::vector<std::size_t> ReadPositions(const Log& log) {
  // Counted from 1 so that a position serves two uses without conversion: it is the number of the
  // call to make fail, and the length of the log when that call is the last one. The value at
  // index 11, for example, gives 12.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == "IHartVariable.get_Value()") at.push_back(i + 1);
  return at;
}

// A request without faults gives the positions of the reads. Each read is then made to fail twice
// on a fresh host, first at its value and then at its resolution, and both times the log must stop
// at that very call.
TEST_F(OptionsTest, AFailureAtAnyOfTheTenReadsEndsTheRequestBeforeTheEntries) {
  Evaluated("drift_alert_option_code");
  const std::vector<std::size_t> reads = ReadPositions(host().Log());
  // An assertion rather than an expectation, since the loop below takes its range from this list:
  // with an empty list it would check nothing and pass.
  ASSERT_EQ(reads.size(), 10u);
  for (std::size_t k = 0; k < reads.size(); ++k) {
    SCOPED_TRACE("read " + std::to_string(k + 1));
    // The value read fails: that read's own code ends the request.
    StartHost(true);
    // A code of its own for each read, from 0x80041000 to 0x80041009, so that a code which was
    // swapped for a general one, or which came from another read, cannot pass.
    const HRESULT code = platform::Code(0x80041000u + static_cast<unsigned>(k));
    host().InjectFault(refhost::Fault::Nth(static_cast<int>(reads[k]), code));
    // The log's length is compared with the position of the failing call, so it has to start
    // empty, without anything logged before this request.
    host().ClearLog();
    EXPECT_EQ(host().Evaluate("drift_alert_option_code"), code);
    EXPECT_EQ(host().Log().size(), reads[k]) << "no call after the failing read";
    json item = host().ItemJson("drift_alert_option_code");
    EXPECT_EQ(item["Type"], EnumType(2)) << "type, size and largest value stay; no entry";
    EXPECT_EQ(item["Label"], "Drift Alert Option");
    // Classes and handling are put after the entries, so a request that ends at a read has set
    // neither.
    EXPECT_FALSE(item.contains("Classes"));
    EXPECT_FALSE(item.contains("Handling"));
    // The resolution of the same read yields nothing: E_POINTER, no diagnostic.
    StartHost(true);
    // One call before the value is the resolution. A fault with S_OK makes the call report success
    // while it hands back no variable, so checking the result code alone is not enough: the code
    // under test has to look at the pointer too.
    host().InjectFault(refhost::Fault::Nth(static_cast<int>(reads[k]) - 1, S_OK));
    host().ClearLog();
    EXPECT_EQ(host().Evaluate("drift_alert_option_code"), E_POINTER);
    // The log ends at the resolution; get_Value() must not be called on a variable that is not
    // there.
    EXPECT_EQ(host().Log().size(), reads[k] - 1);
    EXPECT_FALSE(host().ItemJson("drift_alert_option_code")["Type"].contains("EnumValues"));
    EXPECT_TRUE(host().Errors().empty());
  }
}

TEST_F(OptionsTest, AUnitOrTypeThatIsNoNumberEndsTheOptionTest) {
  for (const char* variable :
       {"sensor1_digital_units", "sensor2_digital_units", "sensor_1_type", "sensor_2_type"}) {
    SCOPED_TRACE(variable);
    StartHost(true);
    // The text reads as a valid unit, 32, on purpose: the option test must refuse a string even if
    // it could be converted to a number. Each of the four variables is tried alone, with the
    // others left at their defaults.
    host().SetValue(variable, Variant::Str("32"));
    EXPECT_EQ(host().Evaluate("drift_alert_option_code"), DISP_E_TYPEMISMATCH);
    json item = host().ItemJson("drift_alert_option_code");
    EXPECT_FALSE(item["Type"].contains("EnumValues"));
    EXPECT_FALSE(item.contains("Classes"));
  }
}

// ---- the drift limit units ---------------------------------------------------------------

TEST_F(OptionsTest, TheDriftLimitUnitsBorrowTheirTextsAtEveryRequest) {
  // In the order of the values 32 to 37. Not every text has the same languages: the last three
  // have no French part, so each is compared whole.
  const char* texts[] = {
      "degC|fr|°C|de|°C|kt|.b.degC.e.",
      "degF|fr|°F|de|°F|kt|.b.degF.e.",
      "degR|fr|°R|de|°R|kt|.b.degR.e.",
      "Kelvin|de|Kelvin|kt|.b.Kelvin.e.",
      "mV|kt|.b.mV.e.",
      "ohm|de|Ohm|kt|.b.ohm.e.",
  };
  // Whatever the sensors hold, the same six units.
  host().SetValue("sensor_1_type", Variant::I2(250));
  // Together with the type 250 this would leave the drift-alert option with its single entry, yet
  // the list of units must not change. The counts of reads further down show that the sensors are
  // not even asked.
  host().SetValue("sensor1_digital_units", Variant::I2(36));
  const json entries = Evaluated("drift_limit_units")["Type"]["EnumValues"];
  ASSERT_EQ(entries.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(entries[i].at("Value"), 32 + static_cast<int>(i));
    EXPECT_EQ(entries[i].at("Description"), texts[i]);
    EXPECT_EQ(entries[i].at("Help"), "") << "the table's help is not copied";
  }
  EXPECT_EQ(Reads(host().Log(), "units_code"), 6u) << "a lookup per entry";
  EXPECT_EQ(Reads(host().Log(), "sensor_1_type") + Reads(host().Log(), "sensor1_digital_units"),
            0u);
  // A second request looks every text up again and attaches a new list of one edit action.
  const json again = Evaluated("drift_limit_units");
  // Six again, not twelve or none: the count covers the second request alone, and texts looked up
  // earlier are not reused. The edit actions likewise hold one item and not two.
  EXPECT_EQ(Reads(host().Log(), "units_code"), 6u);
  EXPECT_EQ(again.at("EditActions"), json::array({{{"name", "give_unit_notice"}, {"kind", 4}}}));
}

TEST_F(OptionsTest, TheDriftLimitUnitsSetHandlingBeforeClassesAndTheEditActionLast) {
  Evaluated("drift_limit_units");
  // The end of the request only, as the calls that add the entries are long and are covered by
  // other tests. The reference list is filled before it is attached to the variable.
  Log tail = ClassFlags({2, 11});
  Append(tail, {"create HartReferenceList", "create HartItemRef",
                "IHartItemRef.Init(\"give_unit_notice\", 4)",
                "IHartReferenceList.Add(give_unit_notice/4, 1, 0)",
                "IHartVariable.putref_EditActions(HartReferenceList)"});
  Log expected = HandlingFlags(true);
  Append(expected, tail);
  const Log& log = host().Log();
  // Guards the subtraction below: with a log shorter than the expected tail, the iterator would
  // point before the start of the log, which is undefined behaviour.
  ASSERT_GE(log.size(), expected.size());
  ASSERT_NO_FATAL_FAILURE(ExpectLog(
      Log(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected));
}

TEST_F(OptionsTest, AUnitsLookupThatYieldsNothingEndsTheRequest) {
  struct Case {
    const char* call;
    std::size_t entries;  // added before the lookup
  };
  // The number of entries follows from the order 32 to 37: when the lookup of 35 yields nothing,
  // 32, 33 and 34 are already in, and at 37 all but the last are. The first three calls are needed
  // before any text can be read, so a fault there leaves none.
  const Case cases[] = {
      {"IHartKernel.ResolveVariable(units_code/0)", 0},
      {"IHartVariable.get_AsItem()", 0},
      {"IHartItem.get_AsVariable()", 0},
      {"IHartVarType.GetEnumValue(35)", 3},
      {"IHartVarType.GetEnumValue(37)", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    StartHost(true);
    // The call succeeds but hands back nothing, as in the reads of the option test, and again the
    // request must end with E_POINTER instead of going on with a null pointer.
    host().InjectFault(refhost::Fault::Matching(c.call, S_OK));
    host().ClearLog();
    EXPECT_EQ(host().Evaluate("drift_limit_units"), E_POINTER);
    ASSERT_FALSE(host().Log().empty());
    // The last line is the call the fault was put into, with its result appended, which shows that
    // nothing was called after it.
    EXPECT_EQ(host().Log().back(), std::string(c.call) + " -> 0x00000000 S_OK");
    json item = host().ItemJson("drift_limit_units");
    // The key may be missing altogether when no entry was added, so an empty array stands in for
    // it and gives size 0.
    EXPECT_EQ(item["Type"].value("EnumValues", json::array()).size(), c.entries);
    EXPECT_FALSE(item.contains("Handling"));
    EXPECT_TRUE(host().Errors().empty()) << "no diagnostic";
  }
}

// ---- floating-point settings -------------------------------------------------------------

Log FloatTypeLog(const std::string& display, const std::string& edit) {
  // The type is fetched again before each setting, which makes sixteen calls: two to create and
  // attach the record and seven pairs after that. Both formats are put twice, first as %G and then
  // as the variable's own, and the log must show both.
  Log log = {"create HartVarType", "IHartVariable.putref_Type(HartVarType)"};
  // A braced list in a range-for takes one element type from all its items. The plain literals are
  // wrapped in std::string to match the ones put together at run time; without that the loop would
  // not compile.
  for (const std::string& setting :
       {std::string("put_TypeCode(0)"), std::string("put_ScalingFactor(I2:1)"),
        std::string("put_DisplayFormat(\"%G\")"), std::string("put_EditFormat(\"%G\")"),
        std::string("put_ArithmeticOption(0)"), "put_DisplayFormat(\"" + display + "\")",
        "put_EditFormat(\"" + edit + "\")"})
    Append(log, {"IHartVariable.get_Type()", "IHartVarType." + setting});
  return log;
}

Log Limits(const std::string& min, const std::string& max) {
  // The limits are given as the log writes them, with the type of the value in front. I2:0 and
  // R8:0 would be different calls even though the number is the same.
  return {"IHartVariable.get_Type()", "IHartVarType.SetMinValue(0, " + min + ")",
          "IHartVariable.get_Type()", "IHartVarType.SetMaxValue(0, " + max + ")"};
}

TEST_F(OptionsTest, ALevelAttachesItsOwnTypeThenPutsItsUnit) {
  Log expected = {
      "IHartVariable.put_Help(\"Analog Value to be used to indicate Low Alarm.\\r\\nMust be at "
      "least 0.1 mA lower than Low Saturation Value.\")",
      "IHartVariable.put_Label(\"Low Alarm\")",
  };
  Append(expected, FloatTypeLog("4.2f", "4.2f"));
  Append(expected, Limits("R8:3.3", "R8:3.75"));
  expected.push_back("IHartVariable.put_ConstantUnit(\"mA\")");
  Append(expected, ClassFlags({0, 11}));
  Append(expected, HandlingFlags(true));
  // Run twice because each request must create and attach a new type record. One that reused the
  // record of the request before would lack the first two calls of the type.
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    Evaluated("low_alarm_value");
    ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), expected));
  }
}

// The one setting here whose unit comes before its type. Its limits are whole numbers handed over
// as I2, unlike the R8 limits of the low alarm.
TEST_F(OptionsTest, TheThresholdPutsItsUnitBeforeItAttachesItsType) {
  Log expected = {
      "IHartVariable.put_Help(\"Threshold value associated with the Intermittent Detection "
      "mode. Enter value as a percent of PV sensor limits span. Normal value is 0.2%.\\r\\nRefer "
      "to manual for details.\")",
      "IHartVariable.put_Label(\"Intermit Thresh\")",
      "IHartVariable.put_ConstantUnit(\"%\")",
  };
  Append(expected, FloatTypeLog("3.2f", "6.2f"));
  Append(expected, Limits("I2:0", "I2:100"));
  Append(expected, ClassFlags({8, 11}));
  Append(expected, HandlingFlags(true));
  Evaluated("output_response_threshold");
  ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), expected));
}

// The failed request and the ones after it run on the same host, with no restart in between, as
// the point is that what the first left half done does not show in the next.
TEST_F(OptionsTest, ARequestAfterAFailedOneStartsFromAFreshTypeRecord) {
  host().InjectFault(refhost::Fault::Matching("SetMinValue", E_FAIL));
  EXPECT_EQ(host().Evaluate("high_sat_value"), E_FAIL);
  json failed = host().ItemJson("high_sat_value");
  // The formats are put before the limits, so they are there when SetMinValue fails, while neither
  // limit is. The unit comes after the type and is missing for that reason.
  EXPECT_EQ(failed["Type"], FloatType("5.2f", "5.2f")) << "attached and partly filled";
  EXPECT_FALSE(failed.contains("ConstantUnit"));
  const json complete = Evaluated("high_sat_value");
  EXPECT_EQ(complete.at("Type"), FloatType("5.2f", "5.2f", R8(20.5), R8(22.9)));
  EXPECT_EQ(Evaluated("high_sat_value"), complete) << "nothing carried over between requests";
}

// ---- logged status -------------------------------------------------------------------------

TEST_F(OptionsTest, ALoggedStatusByteMakesItsCallsInTheFixedOrder) {
  // The help text that the four undefined bits of this byte share: 0x02, 0x20, 0x40 and 0x80.
  const std::string summaryByte = "The device detected a problem in the Status Summary Byte.";
  // There is no call that creates a type: a logged status byte fills in the record its variable
  // already has, where the floating-point settings attach a new one.
  Log expected = {
      "IHartVariable.put_Label(\"Status Summary\")",
      "IHartVariable.put_Help(\"Summary of warnings or failures that have occurred since last "
      "reset:\")",
      "IHartVariable.get_Type()",
      "IHartVarType.put_TypeCode(5)",
      "IHartVariable.get_Type()",
      "IHartVarType.put_Size(1)",
      "IHartVariable.get_Type()",
      "IHartVarType.put_MaxBitValue(128)",
  };
  // The last argument is the kind of the entry's output class record, and {} means that it has
  // none. Only 0x01 and 0x10 have one here, which agrees with the masks 1 and 16 listed for this
  // byte in the next test.
  Append(expected, StatusEntryLog(0x01, "Electronics Summary",
                                  "An electronics failure was detected.", {0, 7, 10, 11}, 3));
  Append(expected, StatusEntryLog(0x02, "Undefined 5", summaryByte, {4, 7, 9, 11}, {}));
  Append(expected, StatusEntryLog(0x04, "Operation Summary", "An operations warning was issued.",
                                  {4, 7, 9, 11}, {}));
  Append(expected, StatusEntryLog(0x08, "Sensor Summary",
                                  "An open, shorted or incorrectly connected sensor was detected.",
                                  {0, 7, 10, 11}, {}));
  Append(expected, StatusEntryLog(0x10, "Housing Summary",
                                  "The sensor in the terminal block failed.", {0, 7, 10, 11}, 3));
  Append(expected, StatusEntryLog(0x20, "Undefined 6", summaryByte, {4, 7, 9, 11}, {}));
  Append(expected, StatusEntryLog(0x40, "Undefined 7", summaryByte, {4, 7, 9, 11}, {}));
  Append(expected, StatusEntryLog(0x80, "Undefined 8", summaryByte, {4, 7, 9, 11}, {}));
  Append(expected, HandlingFlags(false));
  // Put as 8, 10, 9. The dump shows them as 8, 9, 10, so only the log can tell whether this order
  // was kept.
  Append(expected, ClassFlags({8, 10, 9}));
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    Evaluated("logged_status_3");
    ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), expected));
  }
}

// Goes through all forty bits of the five bytes and checks rules that hold for each bit, then the
// records of each byte, and last the totals over all bytes.
TEST_F(OptionsTest, LoggedStatusBitsCarryTheirStatusAndOutputClasses) {
  struct Byte {
    const char* name;
    // The masks of the bits that have an output class record, in the order of the entries.
    std::vector<int> masksWithRecord;
    int transmitterRecords;  // of kind 1; the others are of kind 3
  };
  // Four of the five records of logged_status_4 are of kind 1, so one is of kind 3. The records of
  // the other bytes are all of kind 3, and logged_status_2 has none.
  const Byte bytes[] = {
      {"logged_status_0", {1, 2, 4, 8, 16, 32, 64, 128}, 0},
      {"logged_status_1", {1, 2, 4, 8, 16, 32, 64, 128}, 0},
      {"logged_status_2", {}, 0},
      {"logged_status_3", {1, 16}, 0},
      {"logged_status_4", {1, 2, 8, 16, 64}, 4},
  };
  int stateBits = 0;
  std::set<std::string> events;
  for (const Byte& byte : bytes) {
    json bits = Evaluated(byte.name)["Type"]["BitEnumValues"];
    ASSERT_EQ(bits.size(), 8u) << byte.name;
    std::vector<int> withRecord;
    int transmitter = 0;
    for (json& bit : bits) {
      SCOPED_TRACE(std::string(byte.name) + " " + bit["Description"].get<std::string>());
      json& status = bit["StatusClasses"];
      ASSERT_TRUE(status.is_object()) << "every bit is a status entry";
      std::set<int> classes;
      for (int c : status["Classes"]) classes.insert(c);
      // Counts how many of the given classes the bit has. The classes form groups from which a bit
      // takes exactly one, or, for 11 and 12, at most one. Bit 0x01 of logged_status_3 with its
      // classes 0, 7, 10 and 11 gives 1 for each of the four groups.
      auto count = [&](std::initializer_list<int> of) {
        int n = 0;
        for (int c : of) n += static_cast<int>(classes.count(c));
        return n;
      };
      EXPECT_EQ(count({0, 2, 3, 4}), 1);
      EXPECT_EQ(count({6, 7}), 1);
      EXPECT_EQ(count({8, 9, 10}), 1);
      EXPECT_LE(count({11, 12}), 1);
      stateBits += count({7});
      if (classes.count(6)) events.insert(bit["Description"]);
      json& outputs = status["OutputClasses"];
      ASSERT_TRUE(outputs.is_array()) << "every entry gets its list";
      ASSERT_LE(outputs.size(), 1u);
      for (json& o : outputs) {
        // A bit has at most one record, so its mask is noted no more than once, and the list can
        // be compared directly with `masksWithRecord`.
        withRecord.push_back(bit["Value"]);
        EXPECT_EQ(o["Manual"], false);
        EXPECT_EQ(o["Bad"], true);
        transmitter += o["Kind"] == 1;
        EXPECT_TRUE(o["Kind"] == 1 || o["Kind"] == 3);
      }
    }
    EXPECT_EQ(withRecord, byte.masksWithRecord) << byte.name;
    EXPECT_EQ(transmitter, byte.transmitterRecords) << byte.name;
  }
  // The forty bits divide into 39 with class 7 and a single one with class 6, the one named below.
  // A bit moved from one class to the other changes both results.
  EXPECT_EQ(stateBits, 39);
  EXPECT_EQ(events, std::set<std::string>{"Excessive Correction"});
}

TEST_F(OptionsTest, AFailureBeforeTheFlagsLeavesHandlingAndClassesUntouched) {
  // The bracket and the comma tie the pattern to the mask 8 alone; a bare 8 would also be found in
  // 128 and in other calls.
  host().InjectFault(refhost::Fault::Matching("IHartVarType.AddBitEnumValue(8,", E_OUTOFMEMORY));
  EXPECT_EQ(host().Evaluate("logged_status_2"), E_OUTOFMEMORY);
  json item = host().ItemJson("logged_status_2");
  EXPECT_EQ(Values(item["Type"]["BitEnumValues"]), (std::vector<int>{1, 2, 4}))
      << "the entry being built is never added";
  // A logged status byte puts its handling and classes after its last entry, so a failure among
  // the entries leaves both unset.
  EXPECT_FALSE(item.contains("Handling"));
  EXPECT_FALSE(item.contains("Classes"));
}

// ---- every failing call ------------------------------------------------------------------

TEST_F(OptionsTest, EveryFailingCallEndsTheRequestWithItsCode) {
  // At least one variable for each order of attribute groups in the table, with the two drift
  // variables whose entries depend on reads or lookups. A variable with a new sequence of calls
  // belongs in this list, since the helper tries only the calls of the variables named here.
  for (const char* name : {"device_options", "max_sensors", "meter_bar_graph", "high_alarm_value",
                           "suspend_non_pv_alarm_mode", "output_response_threshold",
                           "drift_limit_units", "drift_alert_option_code",
                           "drift_alert_historical_byte", "drift_damping_value", "logged_status_4"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
  EXPECT_TRUE(host().Errors().empty());
}

}  // namespace
