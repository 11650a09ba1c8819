// The variables of the seven measurement records and the four they share: their attributes,
// the units that follow the sensor types, the edit actions, the host calls of one request, and
// what a failing or empty host answer does to a request.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "call_log.h"
#include "dump_forms.h"
#include "failing_calls.h"
#include "fixture.h"
#include "item_texts.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::Append;
using testing_support::AttributeGroups;
using testing_support::BorrowedEntryLog;
using testing_support::ClassFlags;
using testing_support::EntryValues;
using testing_support::EnumEntryLog;
using testing_support::EnumType;
using testing_support::EnumTypeLog;
using testing_support::ExpectLog;
using testing_support::FloatType;
using testing_support::HandlingFlags;
using testing_support::HostTest;
using testing_support::I2;
using testing_support::I4;
using testing_support::Log;
using testing_support::NumericType;
using testing_support::R8;
using testing_support::Reads;
using testing_support::ValueReadLog;

// Every test below runs on the host that HostTest supplies; StartHost(true) starts it afresh in
// the middle of a test. That matters because a type record keeps its enumeration entries from one
// request to the next, so a second request for a units variable on the same host shows the old
// entries and the new ones together. The one helper added here compares a request's call log as a
// whole, so an extra, missing or reordered call fails the test.
class MeasurementVariablesTest : public HostTest {
 protected:
  // Two requests for one variable each make exactly the expected calls from the label on (the
  // help is checked with the texts).
  void ExpectCallsFromLabel(const std::string& name, const Log& expected) {
    // The second pass shows that a repeated request makes the same calls as the first one, with
    // nothing skipped because the variable was already filled. It also relies on the log holding
    // the latest request alone; if calls piled up, the second comparison could not match.
    for (int request = 0; request < 2; ++request) {
      SCOPED_TRACE(name + ", request " + std::to_string(request + 1));
      Evaluated(name);
      // The emptiness check below has to come first: stepping one past begin() of an empty log
      // would be undefined. The skipped first entry is the call that writes the help.
      const Log& log = host().Log();
      ASSERT_FALSE(log.empty());
      // A mismatch ends the helper here, so the second request does not repeat the same failure.
      // The calling test itself goes on with its next statement.
      ASSERT_NO_FATAL_FAILURE(ExpectLog(Log(log.begin() + 1, log.end()), expected));
    }
  }
};

// Expected JSON of a serial number's type: type code 3, size 3, display format "1u", no minimum. A
// null max stands for a record whose maximum was never set, which serves both for the read-only
// terminal serial number and for a request that fails at SetMaxValue.
json Serial(const char* edit, json max) {
  return NumericType(3, 3, "1u", edit, nullptr, std::move(max));
}

using Names = std::vector<std::string>;
// An empty list means the item must have no "EditActions" member whatever; the comparison expects
// an absent member and not an empty array.
const Names kNoActions;
const Names kNotice = {"give_unit_notice"};
// The order is part of the expectation, since Refs() turns the names into an array that is
// compared element by element. The routine reaches this order by adding give_unit_notice first and
// then putting the other method in front of it.
const Names kWarningAndNotice = {"METHOD_change_sensor_units", "give_unit_notice"};

// The attribute groups in the order written (where a constant unit stands, and whether
// handling or class flags come first).
const std::string kRead = "help, label, type, classes, handling";
// These strings are compared with what AttributeGroups() derives from the call log, so they pin
// down the order in which attributes are written. The JSON of an item could not show that order.
const std::string kUnitAfterType = "help, label, type, unit, classes, handling";
// Differs from the derived units below in the place of handling: here the class flags come first,
// there the handling does. When a request breaks off midway, this order decides which of the two
// is already written.
const std::string kSensorUnitsOrder = "help, label, type, entries, classes, handling, edit actions";
const std::string kDerivedUnitsOrder =
    "help, label, type, entries, handling, classes, edit actions";

// One variable as a fresh host (both sensor types 2) sees it after one request.
struct Row {
  // Used both as the key of the request and as the name expected at the row's catalogue position,
  // so a row in the wrong place fails even if its attributes are right.
  std::string name;
  std::string label;
  json type;  // without its entries
  // Enumeration values in the order they are added; empty for the numeric types, whose JSON has no
  // entries.
  std::vector<int> entries;
  const char* unit;  // nullptr: none
  // One of the order strings above, or a literal where a variable has an order of its own.
  std::string order;
  std::vector<int> classes;
  // Reading is expected to be allowed for every row, so only the write flag varies.
  bool write;
  Names editActions;
};

// Measured values are read only and keep the default edit format "%G"; the display format alone
// varies, being "3.2f" for the terminal temperature and ".2f" elsewhere.
Row DigitalValue(std::string name, std::string label, const char* display = ".2f") {
  return {name, label, FloatType(display, "%G"), {}, nullptr, kRead, {2, 9}, false, kNoActions};
}
// Range values can be written, so they carry an edit format of their own: "10.4f", "9.4f" or
// "9.3f" depending on the record. No limits are set on the type, neither minimum nor maximum.
Row RangeValue(std::string name, std::string label, const char* edit) {
  return {name, label, FloatType("3.2f", edit), {}, nullptr, kRead, {4, 11}, true, kNoActions};
}
// Limits of the sensor are read only, with class 0 alone and the default edit format.
Row SensorLimit(std::string name, std::string label) {
  return {name, label, FloatType("3.2f", "%G"), {}, nullptr, kRead, {0}, false, kNoActions};
}
// The 0.01 is the type's minimum, an R8 where the damping values use I2 limits; there is no
// maximum. The class list is a parameter because the terminal temperature's span lacks class 11.
Row MinimumSpan(std::string name, std::string label, std::vector<int> classes = {0, 11}) {
  return {name,  label,     FloatType("3.2f", "%G", R8(0.01)), {}, nullptr, kRead, classes,
          false, kNoActions};
}
// The limits 0 and 32 are handed over as 16-bit integers although the type is floating point, and
// the expected JSON keeps that variant type. The constant unit is written between the type and the
// class flags, hence the different order string.
Row Damping(std::string name, std::string label) {
  return {name,    label, FloatType("3.1f", "4.1f", I2(0), I2(32)),
          {},      "s",   kUnitAfterType,
          {2, 11}, true,  kNoActions};
}
// The maximum 16777215 is 2^24 - 1, the largest unsigned number that 24 bits hold. It goes over as
// an I4 because it is far beyond the range of an I2.
Row SerialNumber(std::string name, std::string label) {
  return {name, label, Serial("8u", I4(16777215)), {}, nullptr, kRead, {8, 11}, true, kNoActions};
}
// These units have a fixed entry list, 32 to 37, and fixed edit actions: they do not depend on the
// sensor types, and one of the tests below checks that differential's units do not read them. The
// maximum, 37, is the last entry, whereas the sensor units state 251 whatever their entries are.
Row DerivedUnits(std::string name, std::string label) {
  return {name,    label, EnumType(37),     {32, 33, 34, 35, 36, 37}, nullptr, kDerivedUnitsOrder,
          {2, 11}, true,  kWarningAndNotice};
}

// The nine variables of a record that differs from the sensor records only in its texts.
void Record(std::vector<Row>& rows, const std::string& prefix, Row units, Row value,
            const std::string& urv, const std::string& lrv, const char* rangeEdit,
            const std::string& usl, const std::string& lsl, const std::string& span,
            const std::string& damping, const std::string& serial) {
  // The pushes follow the catalogue, because a row's index gives its expected catalogue position;
  // swapping two of them breaks the name check for both. The units and value rows arrive complete
  // and bring their own names, so the caller must keep those in line with the prefix from which
  // the other seven names are built.
  rows.push_back(std::move(units));
  rows.push_back(std::move(value));
  // Both range values of a record share one edit format, which is why a single rangeEdit is
  // passed.
  rows.push_back(RangeValue(prefix + "_upper_range_value", urv, rangeEdit));
  rows.push_back(RangeValue(prefix + "_lower_range_value", lrv, rangeEdit));
  rows.push_back(SensorLimit(prefix + "_upper_sensor_limit", usl));
  rows.push_back(SensorLimit(prefix + "_lower_sensor_limit", lsl));
  rows.push_back(MinimumSpan(prefix + "_minimum_span", span));
  rows.push_back(Damping(prefix + "_damping_value", damping));
  rows.push_back(SerialNumber(prefix + "_serial_number", serial));
}

// The table is built at the first call and kept for the rest of the run, so the reference stays
// valid and the rows must not depend on the state of any host. Its size is 13 rows for sensor 1
// with the shared variables, plus nine for each of the six other records: 13 + 54 = 67.
const std::vector<Row>& Variables() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r;
    // With the sensor type at 2 the choice gives the four temperature units and ohm (37), but not
    // millivolt (36). The maximum is nevertheless 251, because it is written before the type is
    // looked at and other sensor types bring entries up to 251.
    const Row sensorUnits1 = {
        "sensor1_digital_units", "Snsr 1 Units", EnumType(251), {32, 33, 34, 35, 37}, nullptr,
        kSensorUnitsOrder,       {2, 11},        true,          kWarningAndNotice};
    // Copying is right only while both sensors have the same type, as they have on a fresh host;
    // then the name and the label are the sole differences.
    Row sensorUnits2 = sensorUnits1;
    sensorUnits2.name = "sensor2_digital_units";
    sensorUnits2.label = "Snsr 2 Units";
    // Sensor 1's record, with the four shared variables in catalogue order among its own.
    r.push_back(sensorUnits1);
    r.push_back(DigitalValue("sensor1_digital_value",
                             "Snsr1|fr|Capteur 1|de|Meßwert Sensor 1|kt|sennsa-1"));
    r.push_back(RangeValue("sensor1_upper_range_value", "Snsr1 Upr Rng", "10.4f"));
    r.push_back(RangeValue("sensor1_lower_range_value", "Snsr1 Lor Rng", "10.4f"));
    // Looks like a measured value in its classes and its missing write access, but has a constant
    // unit, written after the type. The unit is itself a text with a language part and is compared
    // whole.
    r.push_back({"input_percent_range",
                 "% rnge|fr|% éch|de|% Meßspanne|kt|% rennzi",
                 FloatType("3.2f", "%G"),
                 {},
                 "%|kt|%",
                 kUnitAfterType,
                 {2, 9},
                 false,
                 kNoActions});
    r.push_back(
        SensorLimit("sensor1_upper_sensor_limit",
                    "Snsr1 USL|fr|MaxG capteur 1|de|Sens1 ob.Meßb.gr|kt|sennsa-1 .b.USL.e."));
    r.push_back(
        SensorLimit("sensor1_lower_sensor_limit",
                    "Snsr1 LSL|fr|MinG capteur 1|de|Sens1 unt.Meßb.g|kt|sennsa-1 .b.LSL.e."));
    r.push_back(MinimumSpan("sensor1_minimum_span", "Snsr1 Min Span"));
    r.push_back(Damping("sensor1_damping_value", "Snsr1 damp"));
    r.push_back(SerialNumber("sensor1_serial_number", "Snsr1 S/N"));
    // The one row whose constant unit is written before the type, so the order is spelled out here
    // instead of using a shared constant. It is also the only value with classes 4 and 9 that can
    // be written.
    r.push_back({"ma_analog_output_1_value",
                 "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.",
                 FloatType("3.2f", "7.4f"),
                 {},
                 "mA",
                 "help, label, unit, type, classes, handling",
                 {4, 9},
                 true,
                 kNoActions});
    // Entries 0 and 1 with a maximum of 1. Class 4 stands alone, and unlike the units variables
    // there is no class 11 and no write access.
    r.push_back({"ma_analog_output_1_alarm_select",
                 "AO alrm typ",
                 EnumType(1),
                 {0, 1},
                 nullptr,
                 "help, label, type, entries, classes, handling",
                 {4},
                 false,
                 kNoActions});
    // A single entry with value 0, so the maximum is 0 as well. The expected type is the same one
    // that is left behind when a request fails before its entry is added.
    r.push_back({"analog_output_transfer_function",
                 "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu",
                 EnumType(0),
                 {0},
                 nullptr,
                 "help, label, type, entries, classes, handling",
                 {2},
                 false,
                 kNoActions});
    // Sensor 2 has the same nine kinds of variable as sensor 1 without the four shared ones in
    // between, so its rows can come from Record().
    Record(
        r, "sensor2", sensorUnits2,
        DigitalValue("sensor2_digital_value", "Snsr2|fr|Capteur 2|de|Meßwert Sensor 2|kt|sennsa-2"),
        "Snsr2 Upr Rng", "Snsr2 Lor Rng", "10.4f",
        "Snsr2 USL|fr|MaxG capteur 2|de|Sens2 ob.Meßb.gr|kt|sennsa-2 .b.USL.e.",
        "Snsr2 LSL|fr|MinG capteur 2|de|Sens2 unt.Meßb.g|kt|sennsa-2 .b.LSL.e.", "Snsr2 Min Span",
        "Snsr2 damp", "Snsr2 S/N");
    // The terminal temperature: its damping and serial number are fixed (read only, no edit
    // format, no maximum, no ClassFlag11), its minimum span lacks ClassFlag11.
    r.push_back({"electronics_temperature_digital_units",
                 "Termnl Units",
                 EnumType(35),
                 {32, 33, 34, 35},
                 nullptr,
                 kSensorUnitsOrder,
                 {2, 11},
                 true,
                 kNotice});
    // This record is written out row by row because its units, damping, serial number and span
    // class list do not fit what Record() produces.
    r.push_back(DigitalValue("electronics_temperature_digital_value", "Termnl", "3.2f"));
    r.push_back(RangeValue("electronics_temperature_upper_range_value", "Termnl URV", "9.4f"));
    r.push_back(RangeValue("electronics_temperature_lower_range_value", "Termnl LRV", "9.4f"));
    r.push_back(SensorLimit("electronics_temperature_upper_sensor_limit", "Termnl USL"));
    r.push_back(SensorLimit("electronics_temperature_lower_sensor_limit", "Termnl LSL"));
    r.push_back(MinimumSpan("electronics_temperature_minimum_span", "Termnl min span", {0}));
    // The minimum of 0 is still set although the value cannot be edited; the maximum of 32 and the
    // edit format "4.1f" of the other damping values are absent, so the default "%G" shows
    // through.
    r.push_back({"electronics_temperature_damping_value",
                 "Termnl Damp",
                 FloatType("3.1f", "%G", I2(0)),
                 {},
                 "s",
                 kUnitAfterType,
                 {2},
                 false,
                 kNoActions});
    // Without a maximum and with the default edit format, but still with display format "1u" and
    // size 3 like the other serial numbers.
    r.push_back({"electronics_temperature_serial_number",
                 "TermT S/N  NA",
                 Serial("%G", nullptr),
                 {},
                 nullptr,
                 kRead,
                 {8},
                 false,
                 kNoActions});
    // The argument order is easy to get wrong, since all texts are plain strings: upper range,
    // lower range, range edit format, upper limit, lower limit, span, damping, serial number. A
    // swap compiles and shows up only as a label mismatch.
    Record(r, "differential", DerivedUnits("differential_digital_units", "Diff Units"),
           DigitalValue("differential_digital_value",
                        "Diff|fr|Temp diff|de|Diff.temperatur|kt|.b.Diff.e."),
           "Diff URV|fr|VHE temp diff|de|Difftemp.Meßende|kt|.b.Diff URV.e.",
           "Diff LRV|fr|VBE temp diff|de|Difftemp.Meßanf.|kt|.b.Diff LRV.e.", "10.4f",
           "Diff USL|fr|MaxG capt tmp diff|de|S.Diftmp.o.Mbgr|kt|.b.Diff USL.e.",
           "Diff LSL|fr|MinG capt tmp diff|de|S.Diftmp.u.Mbgr|kt|.b.Diff LSL.e.",
           "Diff min span|fr|EMR mini temp diff|de|Diftmp.min.Meßsp|kt|.b.Diff .e.saisyou supann",
           "Diff damp|fr|Amort temp diff|de|Difftemp.Dämpfg|kt|.b.Diff .e.dannpinngu",
           "Diff S/N  NA");
    // From here on the range values use "9.3f" as edit format; the two sensors and the
    // differential record use "10.4f".
    Record(r, "average", DerivedUnits("average_digital_units", "Avg Units"),
           DigitalValue("average_digital_value", "Avg"), "Avg URV", "Avg LRV", "9.3f", "Avg USL",
           "Avg LSL", "Avg min span", "Avg damp", "Ave S/N NA");
    Record(r, "first_good", DerivedUnits("first_good_digital_units", "1st Good Units"),
           DigitalValue("first_good_digital_value", "1st Gd"), "1st Good URV", "1st Good LRV",
           "9.3f", "1st Good USL", "1st Good LSL", "1st Good min span", "1st Good damp",
           "1st Good S/N NA");
    // The not-used record: its own units, read only, without edit actions; the rest like the
    // sensor records but for its texts.
    Record(r, "not_used_measurement",
           {"not_used_measurement_digital_units",
            "numdu",
            EnumType(251),
            {250, 251},
            nullptr,
            "help, label, type, entries, classes, handling",
            {2, 11},
            false,
            kNoActions},
           DigitalValue("not_used_measurement_digital_value", "numdv"), "numurv", "numlrv", "9.3f",
           "numusl", "numlsl", "numminsp", "numdamping", "nusn");
    // The row order is now final; the first test maps index i to catalogue index 92 + i.
    return r;
  }();
  return rows;
}

// Builds the expected "EditActions" array, keeping the order of the names. The 4 is the same kind
// that appears in the logged IHartItemRef.Init calls. For no names the result is an empty array,
// which differs from an absent member, so callers with a possibly empty list have to treat that
// case themselves.
json Refs(const Names& methods) {
  json refs = json::array();
  for (const std::string& m : methods) refs.push_back({{"name", m}, {"kind", 4}});
  return refs;
}

// Each variable is requested once, and its item JSON and call log are held against its row.
// Requesting once matters for the units rows: a second request on this host would add their
// entries again and the entry lists would no longer match.
TEST_F(MeasurementVariablesTest, EveryVariableHasItsKindFormatsLimitsUnitFlagsAndHandling) {
  // A fatal check, because the catalogue positions below mean nothing if a row is missing or
  // added.
  ASSERT_EQ(Variables().size(), 67u);
  // Taken once before the loop, as the dump covers the whole catalogue and the names in it are all
  // that is used.
  const json catalogue = host().Dump()["catalogue"];
  for (std::size_t i = 0; i < Variables().size(); ++i) {
    const Row& row = Variables()[i];
    SCOPED_TRACE(row.name);
    // Zero-based index 92 is position 93 for the first row; the last row, i = 66, sits at index
    // 158, position 159. The at() throws if the catalogue is shorter, which fails the test instead
    // of reading past the end.
    EXPECT_EQ(catalogue.at(92 + i)["name"], row.name) << "catalogue position " << 93 + i;
    json item = Evaluated(row.name);
    EXPECT_EQ(item["Label"], row.label);
    // A copy, since the entries are cut out of it below while item keeps them for the entry checks
    // before and after.
    json type = item["Type"];
    EXPECT_EQ(EntryValues(item), row.entries);
    // The entries have been compared by value already, and their texts are covered elsewhere.
    // Without them the rest of the type can be compared in one step, so an unexpected member also
    // fails.
    type.erase("EnumValues");
    EXPECT_EQ(type, row.type);
    // A missing unit reads as JSON null and matches a null row.unit, so this line checks both the
    // text of a unit and the absence of one.
    EXPECT_EQ(item.value("ConstantUnit", json()), row.unit ? json(row.unit) : json());
    // The log still belongs to the request made by Evaluated() above; another request before this
    // line would replace it.
    EXPECT_EQ(AttributeGroups(host().Log()), row.order);
    EXPECT_EQ(item["Classes"], json(row.classes));
    EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", row.write}}));
    // The missing member again reads as null, so a variable without edit actions fails if it puts
    // even an empty list.
    EXPECT_EQ(item.value("EditActions", json()),
              row.editActions.empty() ? json() : Refs(row.editActions));
    EXPECT_FALSE(item.contains("Validity"));
    // Entry help must be present and empty: at() throws for a missing member. For numeric types
    // the default array is empty and the loop does nothing.
    for (const json& e : item["Type"].value("EnumValues", json::array()))
      EXPECT_EQ(e.at("Help"), "") << e.at("Value");
  }
  // Checked after the loop, so it speaks for all 67 requests together.
  EXPECT_TRUE(host().Errors().empty()) << "no variable routine reports a diagnostic";
}

// Every help text of the records, and the entry texts, byte for byte (typos and double blanks
// kept).
constexpr testing_support::TextRow kTexts[] = {
    {"first_good_digital_value", "/Help",
     "Field Device Variable Value- Digital value that changes magnitude with respect to time "
     "with no user intervention.|fr|Valeur de variable d'instrument- Valeur numérique qui varie "
     "dans le temps sans l'intervention de l'utilisateur.|de|Wert Variable Feldgerät- digitaler "
     "Wert, der sich ohne Zutun des Anwenders zeitweise verändert.|kt|fwi-rudodebaisu bariaburu "
     "- dezitarutiha zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn."},
    {"electronics_temperature_digital_value", "/Help",
     "Terminal Temperature (or ambient temperature), is used for CJC and general temperature "
     "compensation."},
    {"differential_digital_value", "/Help",
     "The difference (snsr1 - snsr2).  It is up to the user to make sure that the units are "
     "compatible between the 2 sensors"},
    {"not_used_measurement_digital_value", "/Help", "NA"},
    {"electronics_temperature_digital_units", "/Help",
     "Field Device Variable Unit- Engineering unit to be displayed with the Digital Value "
     "representation, Minimum Span, Upper Range Value, Lower Range Value, Lower Sensor Limit, and "
     "Upper Sensor Limit.|fr|Unité de variable d'instrument- Unité physique à afficher avec la "
     "représentation numérique, l'étendue de mesure réglée minimum, la valeur haute d'échelle, "
     "la valeur basse d'échelle, le maxi de gamme et le mini de gamme.|de|Einheit Variable "
     "Feldgerät- Physikal.Einheit angezeigt mit dem digitalen Wert für min.Meßspanne, Meßende, "
     "Meßanfang, untere Meßbereichsgrenze und obere Meßbereichsgrenze.|kt|fwi-rudodebaisu "
     "bariaburu tanni - tanniha dezitaruti, saisyousupann, .b.Upper .e.rennziti, .b.Lower "
     ".e.rennziti, .b.Lower .e.sennsa-rimiltuto, .b.Upper .e.sennsa-rimiltutono hyouzini "
     "siyousaremasu."},
    {"differential_digital_units", "/Help",
     "Differential Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
     "Ohms-Ohms, Deg-Deg)"},
    {"average_digital_units", "/Help",
     "Averaging Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
     "Ohms-Ohms, Deg-Deg)"},
    {"first_good_digital_units", "/Help",
     "First Good Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
     "Ohms-Ohms, Deg-Deg)"},
    {"not_used_measurement_digital_units", "/Help", "NA"},
    {"not_used_measurement_digital_units", "/Type/EnumValues/0/Description",
     "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
    {"not_used_measurement_digital_units", "/Type/EnumValues/1/Description",
     "None|fr|Néant|de|Kein|kt|nasi"},
    {"average_upper_range_value", "/Help",
     "Upper Range Value- Defines the operational endpoint from which the Analog Value, and the "
     "100% point of the Percent Range are derived. In addition, the Upper Range Value defines an "
     "operational endpoint which the alarms associated with the Analog Value, and the alarms "
     "associated with the Digital Value representation are derived.|fr|Valeur haute échelle- "
     "Valeur extrême par rapport à laquelle la valeur analogique, le point 100% de l'échelle et "
     "les alarmes correspondantes sont définis.|de|Meßende- bestimmt den Endpunkt für das "
     "analoge Ausgangssignal und den 100% Punkt des entsprechenden Prozentbereiches. Zusätzlich "
     "bestimmt das Meßende einen Arbeits-Endpunkt von dem die Alarme für den Analogausgang, als "
     "auch für den entsprechenden digitalen Wert erlangt werden.|kt|.b.URV (.e.altupa- rennzi "
     "baryu-) - anarogusyuturyokunitaisuru opere-syonnzyouno enndopoinntonokotode pa-sennto "
     "rennzino 100%ni soutousimasu."},
    {"sensor2_lower_range_value", "/Help",
     "Lower Range Value- Defines the operational endpoint from which the Analog Value, and the "
     "0% point of the Percent Range are derived. In addition, the Lower Range Value defines an "
     "operational endpoint which the alarms associated with the Analog Value, and the alarms "
     "associated with the Digital Value representation are derived.|fr|Valeur basse échelle- "
     "Valeur extrême par rapport à laquelle la valeur analogique, le point 0% de l'échelle et "
     "les alarmes correspondantes sont définis.|de|Meßanfang- bestimmt den Anfangspunkt für das "
     "analoge Ausgangssignal und den 0% Punkt des entsprechenden Prozentbereiches. Zusätzlich "
     "bestimmt der Meßanfang einen Arbeits-Endpunkt von dem die Alarme für den Analogausgang, "
     "als auch für den entsprechenden digitalen Wert erlangt werden.|kt|.b.LRV (.e.roua- rennzi "
     "baryu-) - anarogusyuturyokunitaisuru opere-syonnzyouno enndopoinntonokotode pa-sennto "
     "rennzino 0%ni soutousimasu."},
    {"not_used_measurement_upper_range_value", "/Help", "NA"},
    {"electronics_temperature_upper_sensor_limit", "/Help",
     "Upper Sensor Limit Value- Defines the maximum usable value for the Upper Range Value.|fr|"
     "Maxi de gamme de capteur- Valeur maximum qu'on peut donner à la valeur haute de "
     "l'échelle.|de|Wert obere Meßbereichsgrenze- bestimmt den max.nutzbaren Wert für das "
     "Meßende.|kt|.b.USL.e.ti (altupa- sennsa- rimiltutoti) - .b.Upper .e.rennzitide "
     "siyoudekiru saikouno ataiwo simesiteimasu."},
    {"differential_lower_sensor_limit", "/Help",
     "Lower Sensor Limit Value- Defines the minimum usable value for the Lower Range Value.|fr|"
     "Mini de gamme de capteur- Valeur maximum qu'on peut donner à la valeur basse de "
     "l'échelle.|de|Wert untere Meßbereichsgrenze- bestimmt den min.nutzbaren Wert für den "
     "Meßanfang.|kt|.b.LSL.e.ti (roua- sennsa- rimiltutoti) - .b.Lower .e.rennzitide "
     "siyoudekiru saisyouno ataiwo simesiteimasu."},
    {"not_used_measurement_lower_sensor_limit", "/Help", "NA"},
    {"electronics_temperature_minimum_span", "/Help",
     "Minimum Span Value- Defines the smallest allowable difference between the Upper Range "
     "Value and the Lower Range Value.|fr|Etendue de mesure réglée minimum- Ecart minimum "
     "admissible entre les valeurs haute et basse de l'échelle.|de|Wert min.Meßspanne- bestimmt "
     "die kleinste zulässige Differenz zwischen Meßanfang und Meßende.|kt|saisyou supann - "
     ".b.Lower .e.rennzitikara .b.Upper .e.rennzitimadeno siyoudekiru saisyouhabawo "
     "simesiteimasu."},
    {"not_used_measurement_minimum_span", "/Help", "NA"},
    {"sensor2_damping_value", "/Help",
     "Damping Value- Damping time constant applied to both the Digital Value representation and "
     "Analog Value of the respective Analog Output. The units of this variable are always in "
     "seconds.|fr|Amortissement- Constante de temps d'amortissement appliquée à la "
     "représentation numérique et à la valeur analogique de la sortie analogique "
     "correspondante. Cette variable est toujours exprimée en secondes.|de|Dämpfungswert- "
     "Dämpfungszeit, die auf den digitalen Ausgangswert als auch auf den entsprechenden analogen "
     "Ausgang wirkt. Die Angabe erfolgt immer in Sekunden.|kt|dannpinngu - dannpinngu taimuha "
     "dezitaruhyouzito anarogusyuturyokunikannkeisuru anarogubaryu-no ryouhouni sayousimasu. "
     "tannihatuneni byoude arawasimasu."},
    {"electronics_temperature_damping_value", "/Help",
     "Terminal temperature damping is fixed at 0.0 seconds.  It can not be changed."},
    {"first_good_damping_value", "/Help",
     "Additional Damping applied to the Result of (S1-S2). This is after each sensor's value has "
     "had it's individual damping already applied."},
    {"not_used_measurement_damping_value", "/Help", "NA"},
    {"not_used_measurement_serial_number", "/Help",
     "Sensor Serial Number- Uniquely identifies the sensor from which the Digital Value "
     "representation or Field Device variable is primarily derived.|fr|Numéro de série de "
     "capteur- Identifie de façon unique le capteur pour lequel la représentation numérique ou "
     "la variable d'instrument sont définies.|de|Sensor Seriennummer- bestimmt eindeutig den "
     "Sensor von dem der digitale Wert oder die Variable des Feldgerätes hauptsächlich erlangt "
     "wird."},
    {"input_percent_range", "/Help",
     "Percent of Range- Variable that tracks the Digital Value representation with respect to "
     "the range defined by the Lower Range Value and Upper Range Value, for normal operating "
     "modes. The units of this variable are always in percent.|fr|Pourcentage d'échelle- "
     "Variable qui, dans les modes de fonctionnement normaux, suit la représentation numérique "
     "sur l'étendue de mesure définie par les valeurs haute et basse de l'échelle. Cette "
     "variable est toujours exprimée en pourcentage.|de|Prozent Meßspanne- Variable, die den "
     "dig. Wert darstellt mit Bezug zur Meßspanne, die durch Meßanfang und Meßende bestimmt ist. "
     "Für normale Betriebsbedinungen. Die Einheit ist immer Prozent.|kt|%rennzi - no-maru "
     "opere-thinngu mo-dodeno .b.Lower/Upper .e.rennzitiniyoru dezitaruti hyouzidesu. tanniha "
     "tuneni pa-senntodesu."},
    {"ma_analog_output_1_value", "/Help",
     "Analog Output- Measurable physical output which changes with respect to time, without user "
     "intervention.|fr|Sortie analogique- Grandeur de sortie mesurable qui varie dans le temps "
     "sans intervention de l'utilisateur.|de|Analogausgang- meßbarer physischer Ausgang der "
     "seinen Wert zeitweise ohne Zutun des Bedieners ändert.|kt|anarogusyuturyoku - sokuteitino "
     "buturiteki syuturyokuha zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn."},
    {"ma_analog_output_1_alarm_select", "/Help",
     "Analog Output Alarm Type- Defines how the Analog Output will respond when the Field Device "
     "detects that the Analog Output may not be tracking the associated Field Device Variable. "
     "NOTE- The Digital Value representation may not be determinate.|fr|Type d'alarme de sortie "
     "analogique- Définit la façon dont se comporte la sortie analogique quand l'instrument "
     "détecte qu'il n'est pas certain que la sortie analogique suive la variable d'instrument "
     "correspondante. NOTA- La représentation numérique peut être indéterminée.|de|Analogausgang "
     "Alarmart- bestimmt das Verhalten des Analogausgangs, wenn das Feldgerät feststellt, daß der "
     "Analogausgang möglicherweise nicht mehr in Uebereinstimmung mit der Variablen des "
     "Feldgeräts ist. ANMERKUNG- Der digitale Wert kann unbestimmt sein.|kt|.b.AO .e.ara-mutaipu "
     "(anarogusyuturyoku ara-mutaipu) - anarogusyuturyokuga fwi-rudodebaisu bariaburuni "
     "tuizyuudekinaitokini anarogusyuturyokuwo dousuruka teigisimasu. .b.Note - .e.dezitaruti "
     "hyouziniha eikyousimasenn."},
    {"ma_analog_output_1_alarm_select", "/Type/EnumValues/0/Description", "Hi|fr|Haut|de|Hoch"},
    {"ma_analog_output_1_alarm_select", "/Type/EnumValues/1/Description", "Lo|fr|Bas|de|Tief"},
    {"analog_output_transfer_function", "/Help",
     "Transfer Function- Defines the transformation function that will be applied from the Field "
     "Device Variable to the Analog Output, and Percent Range. The Transfer Function does not "
     "affect the Digital Value representation.|fr|Fonction de transfert- Relation entre la "
     "variable d'instrument et la sortie analogique ou le pourcentage de l'échelle. La fonction "
     "de transfert est sans effet sur la représentation numérique.|de|Uebertragungsfunktion- "
     "bestimmt die Umrechnungsfunktion im Feldgerät zum analogen Ausgang und Prozentwert der "
     "Meßspanne. Die Uebertragungsfunktion beeinflußt den digitalen Wert nicht.|kt|dennsou taipu "
     "- fwi-rudodebaisuno anarogusyuturyokuto pa-senntorennzino dennsou taipuwo teigisimasu. "
     "koreha dezitaruti hyouziniha eikyousimasenn."},
    {"analog_output_transfer_function", "/Type/EnumValues/0/Description",
     "Linear|fr|Linéaire|de|Linear|kt|rinia"},
};

// The table spells out each shared text for one record at least, and the comparisons afterwards
// carry it to the rest. For example, the help of the upper range value is written out for average
// alone; average must equal sensor 1, and so must sensor 2, the terminal temperature, differential
// and first_good, which ties all six to the one literal.
TEST_F(MeasurementVariablesTest, TextsAreHandedOverByteForByte) {
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectTexts(host(), kTexts));
  // Within a family, these records carry sensor 1's help.
  const std::vector<std::string> measured = {"sensor2", "electronics_temperature", "differential",
                                             "average", "first_good"};
  // Prefixes left out of a family have a help of their own there; differential_digital_value, for
  // instance, has its own row in the table. When a record's text is changed, both this list and
  // the table have to be looked at.
  const std::pair<const char*, std::vector<std::string>> shared[] = {
      {"_digital_units", {"sensor2", "electronics_temperature"}},
      {"_digital_value", {"sensor2", "average", "first_good"}},
      {"_upper_range_value", measured},
      {"_lower_range_value", measured},
      {"_upper_sensor_limit", measured},
      {"_lower_sensor_limit", measured},
      {"_minimum_span", measured},
      {"_damping_value", {"sensor2"}},
      {"_serial_number",
       {"sensor2", "electronics_temperature", "differential", "average", "first_good",
        "not_used_measurement"}},
  };
  // The family is the name's suffix, so "sensor1" + "_damping_value" gives the reference item and
  // "sensor2" + "_damping_value" the one compared with it.
  for (const auto& [family, prefixes] : shared) {
    // Copied out before the inner loop, as the item it comes from is a temporary.
    const json help = Evaluated(std::string("sensor1") + family)["Help"];
    for (const std::string& prefix : prefixes)
      EXPECT_EQ(Evaluated(prefix + family)["Help"], help) << prefix << family;
  }
  // The damping family above lists sensor2 alone; these two records are compared with each other
  // instead.
  EXPECT_EQ(Evaluated("average_damping_value")["Help"],
            Evaluated("differential_damping_value")["Help"]);
}

// ---- units and edit actions that follow the sensor types --------------------------------------

const std::vector<int> kOhms = {37};
// Millivolt alone: the one entry offered for sensor type 128.
const std::vector<int> kMillivolts = {36};
// Entries for sensor type 250, a superset of the other lists; 250 and 251, "Not used" and "None",
// appear for this type alone.
const std::vector<int> kAllUnits = {32, 33, 34, 35, 36, 37, 250, 251};
// The temperature units with ohm and without millivolt.
const std::vector<int> kResistance = {32, 33, 34, 35, 37};
// The temperature units with millivolt and without ohm.
const std::vector<int> kThermocouple = {32, 33, 34, 35, 36};

// The entry choice is a chain of four tests on the sensor's own type: equal to 0, equal to 128,
// equal to 250, then a bound between 16 and 17, with the rest falling through to the last list.
// The number of reads tells how far the chain got, so the cases check the order of the tests as
// well as their outcome.
TEST_F(MeasurementVariablesTest, TheSensorUnitsFollowTheirSensorsCurrentType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // A full Variant and not an int, because the numeric value has to decide whatever its variant
    // type: I2 128 and I4 128 take the same branch, and UI1 16 counts as a number like any other.
    Variant type;
    std::vector<int> units;
    std::size_t chainReads;  // reads of the type by the entry choice
  };
  // The values sit on the edges of the chain: 16 still gives ohm and 17 already gives millivolt,
  // while 129 and 128.5 show that the test for 128 is exact. A NaN compares false with everything,
  // so it passes all four tests and ends in the last list after four reads.
  const Case cases[] = {
      {Variant::I2(0), kOhms, 1},
      {Variant(), kOhms, 1},  // EMPTY counts as 0
      {Variant::I2(128), kMillivolts, 2},
      {Variant::I4(128), kMillivolts, 2},
      {Variant::I2(250), kAllUnits, 3},
      {Variant::I2(1), kResistance, 4},
      {Variant::I2(8), kResistance, 4},
      {Variant::I2(9), kResistance, 4},
      {Variant::UI1(16), kResistance, 4},
      {Variant::I2(17), kThermocouple, 4},
      {Variant::I2(129), kThermocouple, 4},
      {Variant::I2(142), kThermocouple, 4},
      {Variant::R4(128.5f), kThermocouple, 4},
      {Variant::R8(nan), kThermocouple, 4},  // unordered: no test holds
  };
  // Expected texts by unit code, covering the codes in kAllUnits. The texts come from the host's
  // units_code variable, so this also checks that the right entry was looked up for each code.
  const std::map<int, std::string> descriptions = {
      {32, "degC|fr|°C|de|°C|kt|.b.degC.e."},
      {33, "degF|fr|°F|de|°F|kt|.b.degF.e."},
      {34, "degR|fr|°R|de|°R|kt|.b.degR.e."},
      {35, "Kelvin|de|Kelvin|kt|.b.Kelvin.e."},
      {36, "mV|kt|.b.mV.e."},
      {37, "ohm|de|Ohm|kt|.b.ohm.e."},
      {250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
      {251, "None|fr|Néant|de|Kein|kt|nasi"},
  };
  for (const Case& c : cases) {
    // Both sensors run through the same cases, which shows that each routine reads its own
    // sensor's type and not a fixed one.
    for (int sensor : {1, 2}) {
      SCOPED_TRACE("sensor " + std::to_string(sensor) + " type " + c.type.ToString());
      StartHost(true);  // the host keeps a type record's entries from one request to the next
      const std::string own = "sensor_" + std::to_string(sensor) + "_type";
      // 3 - sensor swaps the two numbers: 1 gives 2 and 2 gives 1.
      const std::string other = "sensor_" + std::to_string(3 - sensor) + "_type";
      host().SetValue(own, c.type);
      // A routine that read the wrong sensor would take the branch for 250 and offer all eight
      // units, which differs from the expected list in every case but the 250 one.
      host().SetValue(other, Variant::I2(250));  // the other sensor never decides the units
      json item = Evaluated("sensor" + std::to_string(sensor) + "_digital_units");
      EXPECT_EQ(EntryValues(item), c.units);
      // The maximum does not follow the sensor type, even where the single entry is 36 or 37.
      EXPECT_EQ(item["Type"]["MaxEnumValue"], 251);
      for (const json& e : item["Type"]["EnumValues"]) {
        const int v = e.at("Value");
        // Fatal, so that at() below is not reached with a code missing from the map.
        ASSERT_TRUE(descriptions.contains(v)) << "no unit " << v << " for a temperature sensor";
        EXPECT_EQ(e.at("Description"), descriptions.at(v));
        EXPECT_EQ(e.at("Help"), "");
      }
      // The choice reads the own type anew for each test; the edit actions read both once.
      EXPECT_EQ(Reads(host().Log(), own), c.chainReads + 1);
      // The other sensor's type is read exactly once although one of the two is 250, so the edit
      // actions read both types without stopping at the first that settles the matter.
      EXPECT_EQ(Reads(host().Log(), other), 1u);
      // For example one lookup for type 0 and eight for type 250.
      EXPECT_EQ(Reads(host().Log(), "units_code"), c.units.size()) << "one lookup an entry";
    }
  }
}

// Entries pile up in the variable's type record while the edit actions are replaced, so the two
// need different expectations: a running list for the first and the current step's list for the
// second. Only sensor 1's type changes here; sensor 2 stays at 2 and so does not affect the
// actions.
TEST_F(MeasurementVariablesTest, ARepeatedRequestFollowsAChangedSensorType) {
  // The reference host keeps the entries a type record has been given, so each request's own
  // entries are those it added; the edit actions are a new list at every request.
  struct Step {
    int type;
    std::vector<int> added;
    Names actions;
  };
  // The held list grows from 5 entries to 6, then 14, then 19, with repeated codes kept: after the
  // last step 32 stands in it three times. The actions shrink in the third step and grow again in
  // the fourth, which a list that was merely added to could not do.
  const Step steps[] = {
      {2, kResistance, kWarningAndNotice},
      {128, kMillivolts, kWarningAndNotice},
      {250, kAllUnits, kNotice},
      {136, kThermocouple, kWarningAndNotice},
  };
  // Mirrors what the host's record should contain; it lives outside the loop because the host is
  // not restarted between steps.
  std::vector<int> held;
  for (const Step& s : steps) {
    SCOPED_TRACE("sensor_1_type " + std::to_string(s.type));
    host().SetValue("sensor_1_type", Variant::I2(static_cast<std::int16_t>(s.type)));
    json item = Evaluated("sensor1_digital_units");
    std::vector<int> added;
    // rfind with position 0 is a test for the prefix at the start of the line. The substring then
    // begins with the entry's value, and stoi stops at the first character that is not part of the
    // number.
    for (const std::string& line : host().Log())
      if (line.rfind("IHartVarType.AddEnumValue(", 0) == 0)
        added.push_back(std::stoi(line.substr(std::string("IHartVarType.AddEnumValue(").size())));
    EXPECT_EQ(added, s.added);
    // Appended before the comparison, since the record already contains this step's entries by
    // then.
    held.insert(held.end(), s.added.begin(), s.added.end());
    EXPECT_EQ(EntryValues(item), held);
    // In the step with type 250 the list has the notice alone, although the request before it put
    // two actions on the same variable.
    EXPECT_EQ(item["EditActions"], Refs(s.actions));
  }
}

// METHOD_change_sensor_units appears only when neither sensor type is 250; a single 250, in either
// place, drops it for both variables. The give_unit_notice action stays in all cases.
TEST_F(MeasurementVariablesTest, TheSensorUnitsEditActionsNeedBothSensorsInUse) {
  struct Case {
    int type1, type2;
    Names actions;
    std::vector<int> units1, units2;
  };
  // The last case shows that 0 does not count as a sensor out of use, although it also gets a
  // special entry list. The first and third are mirror images, so a routine that looked at one
  // sensor only would fail one of them.
  const Case cases[] = {
      {250, 3, kNotice, kAllUnits, kResistance},
      {3, 3, kWarningAndNotice, kResistance, kResistance},
      {3, 250, kNotice, kResistance, kAllUnits},
      {250, 250, kNotice, kAllUnits, kAllUnits},
      {0, 128, kWarningAndNotice, kOhms, kMillivolts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type1) + ", " + std::to_string(c.type2));
    // Needed because the entries of the previous case would otherwise still stand in both type
    // records.
    StartHost(true);
    host().SetValue("sensor_1_type", Variant::I2(static_cast<std::int16_t>(c.type1)));
    host().SetValue("sensor_2_type", Variant::I2(static_cast<std::int16_t>(c.type2)));
    json units1 = Evaluated("sensor1_digital_units");
    json units2 = Evaluated("sensor2_digital_units");
    // The same expectation for both variables: the actions depend on the pair of types, the
    // entries on each sensor's own type.
    EXPECT_EQ(units1["EditActions"], Refs(c.actions));
    EXPECT_EQ(units2["EditActions"], Refs(c.actions));
    EXPECT_EQ(EntryValues(units1), c.units1);
    EXPECT_EQ(EntryValues(units2), c.units2);
    // The units of the other records never read a sensor type.
    for (const char* name : {"electronics_temperature_digital_units", "differential_digital_units",
                             "not_used_measurement_digital_units"}) {
      // Requested for its log alone. The log covers this request only, so the reads made by the
      // sensor units above do not count.
      Evaluated(name);
      EXPECT_EQ(Reads(host().Log(), "sensor_1_type") + Reads(host().Log(), "sensor_2_type"), 0u)
          << name;
    }
  }
}

// ---- the host calls of one request -----------------------------------------------------------

// A new floating-point type record, attached, then filled with the defaults, each setting on
// the record fetched anew.
Log FloatDefaults() {
  // Each setting is preceded by its own get_Type call because the routine does not hold on to the
  // record. No size is put for a floating-point type, unlike the serial number's type. A
  // variable's own formats come after these defaults and overwrite them.
  return {
      "create HartVarType",       "IHartVariable.putref_Type(HartVarType)",
      "IHartVariable.get_Type()", "IHartVarType.put_TypeCode(0)",
      "IHartVariable.get_Type()", "IHartVarType.put_ScalingFactor(I2:1)",
      "IHartVariable.get_Type()", "IHartVarType.put_DisplayFormat(\"%G\")",
      "IHartVariable.get_Type()", "IHartVarType.put_EditFormat(\"%G\")",
      "IHartVariable.get_Type()", "IHartVarType.put_ArithmeticOption(0)",
  };
}

// The display format is put twice, first "%G" from the defaults and then "3.1f". The finished item
// shows only the later value, so the order of the two can be seen nowhere but in the log.
TEST_F(MeasurementVariablesTest, ADampingValueMakesItsCallsInTheFixedOrder) {
  // Starts at the label because the helper drops the help call in front of it.
  Log expected = {"IHartVariable.put_Label(\"Avg damp\")"};
  Append(expected, FloatDefaults());
  Append(expected, {
                       "IHartVariable.get_Type()",
                       "IHartVarType.put_DisplayFormat(\"3.1f\")",
                       "IHartVariable.get_Type()",
                       "IHartVarType.put_EditFormat(\"4.1f\")",
                       "IHartVariable.get_Type()",
                       "IHartVarType.SetMinValue(0, I2:0)",
                       "IHartVariable.get_Type()",
                       "IHartVarType.SetMaxValue(0, I2:32)",
                       "IHartVariable.put_ConstantUnit(\"s\")",
                   });
  // The flags come before the handling here; the derived units do it the other way round.
  Append(expected, ClassFlags({2, 11}));
  Append(expected, HandlingFlags(true));
  ExpectCallsFromLabel("average_damping_value", expected);
}

// There is no create and no putref_Type in this log, in contrast to the floating-point and
// enumeration variables: the routine sets up the record that the variable has already.
TEST_F(MeasurementVariablesTest, ASerialNumberFillsTheTypeRecordItsVariableCarries) {
  Log expected = {"IHartVariable.put_Label(\"Ave S/N NA\")"};
  // Each pair becomes two log lines, the fetch of the record and the setting, so nine pairs make
  // 18 lines. The defaults come first and the two formats are then overwritten, with the maximum
  // last.
  const std::pair<const char*, const char*> settings[] = {
      {"put_TypeCode", "3"},
      {"put_Size", "3"},
      {"put_ScalingFactor", "I2:1"},
      {"put_DisplayFormat", "\"%G\""},
      {"put_EditFormat", "\"%G\""},
      {"put_ArithmeticOption", "0"},
      {"put_DisplayFormat", "\"1u\""},
      {"put_EditFormat", "\"8u\""},
      {"SetMaxValue", "0, I4:16777215"},
  };
  // The arguments are pasted in as text, so "0, I4:16777215" forms a call with two arguments.
  for (const auto& [member, args] : settings)
    Append(expected,
           {"IHartVariable.get_Type()", std::string("IHartVarType.") + member + "(" + args + ")"});
  Append(expected, ClassFlags({8, 11}));
  Append(expected, HandlingFlags(true));
  ExpectCallsFromLabel("average_serial_number", expected);
  // ItemJson() looks at the item after the two requests made by the helper. Filling the same
  // record twice must leave it as one request would, which holds since every setting replaces the
  // previous value and no entries are added.
  EXPECT_EQ(host().ItemJson("average_serial_number")["Type"], Serial("8u", I4(16777215)))
      << "the same record, the same settings";
}

// Type 128 keeps the log short, with a single borrowed entry, while still passing through every
// stage: type, entry choice, flags, handling and edit actions. Sensor 1 stays at 2, so both edit
// actions are expected.
TEST_F(MeasurementVariablesTest, ASensorUnitsVariableMakesItsCallsInTheFixedOrder) {
  host().SetValue("sensor_2_type", Variant::I2(128));
  Log expected = {"IHartVariable.put_Label(\"Snsr 2 Units\")"};
  // The enumeration type is complete, maximum included, before the sensor type is read for the
  // first time.
  Append(expected, EnumTypeLog(251));
  // Equal to 0 fails, equal to 128 holds: the chain ends after two reads.
  Append(expected, ValueReadLog("sensor_2_type"));
  Append(expected, ValueReadLog("sensor_2_type"));
  // Entry 36 takes its text from the units_code variable, so its log differs from that of an entry
  // with a text written in the routine.
  Append(expected, BorrowedEntryLog("units_code", 36, "mV|kt|.b.mV.e."));
  Append(expected, ClassFlags({2, 11}));
  Append(expected, HandlingFlags(true));
  Append(expected, {"create HartReferenceList"});
  // Sensor 1 is read before sensor 2 whichever sensor's units are requested. These reads come
  // after the handling is written, so a failure in them leaves a variable that lacks nothing but
  // its edit actions.
  Append(expected, ValueReadLog("sensor_1_type"));
  Append(expected, ValueReadLog("sensor_2_type"));
  // Added last first, each at the front.
  Append(expected, {
                       "create HartItemRef",
                       "IHartItemRef.Init(\"give_unit_notice\", 4)",
                       "IHartReferenceList.Add(give_unit_notice/4, 1, 0)",
                       "create HartItemRef",
                       "IHartItemRef.Init(\"METHOD_change_sensor_units\", 4)",
                       "IHartReferenceList.Add(METHOD_change_sensor_units/4, 1, 0)",
                       "IHartVariable.putref_EditActions(HartReferenceList)",
                   });
  // The second request logs the same AddEnumValue call even though the record already holds entry
  // 36.
  ExpectCallsFromLabel("sensor2_digital_units", expected);
}

// Because the whole log is compared, what is missing from it is checked too: no read of a sensor
// type, no lookup in units_code and no reference list. The two entries carry texts of their own,
// unlike the units of the other records.
TEST_F(MeasurementVariablesTest, TheNotUsedUnitsReadNothingAndPutNoEditActions) {
  Log expected = {"IHartVariable.put_Label(\"numdu\")"};
  Append(expected, EnumTypeLog(251));
  Append(expected, EnumEntryLog(250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"));
  Append(expected, EnumEntryLog(251, "None|fr|Néant|de|Kein|kt|nasi"));
  Append(expected, ClassFlags({2, 11}));
  Append(expected, HandlingFlags(false));
  ExpectCallsFromLabel("not_used_measurement_digital_units", expected);
}

// ---- failures ---------------------------------------------------------------------------------

TEST_F(MeasurementVariablesTest, EveryFailingCallEndsTheRequestWithItsCode) {
  // The names stand for the different shapes of routine: entries chosen by sensor type, a fixed
  // list of borrowed entries, a floating-point type with a unit, a type record filled in place, a
  // single borrowed entry, and a unit written before the type.
  for (const char* name : {"sensor1_digital_units", "first_good_digital_units",
                           "electronics_temperature_damping_value", "sensor2_serial_number",
                           "analog_output_transfer_function", "ma_analog_output_1_value"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
  // The failing code reaches the caller as the result of the request, and nothing is added to the
  // host's diagnostics.
  EXPECT_TRUE(host().Errors().empty());
}

// The position (1-based) of the n-th call of a request whose log line equals `line`.
int NthCall(const Log& log, const std::string& line, int n) {
  // The short circuit makes n count down on matching lines only. With matches at indexes 4, 9 and
  // 14 and n = 3, the third match brings n to 0 and the result is 15. Fewer than n matches give 0,
  // which cannot be a position.
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == line && --n == 0) return static_cast<int>(i + 1);
  return 0;
}

// Three failures at different depths, each in a variable that has not been requested before on the
// running host, so whatever the item contains was written by the failing request itself.
TEST_F(MeasurementVariablesTest, AFailureLeavesWhatWasWrittenBeforeIt) {
  // The third lookup of units_code fails: two entries stand, nothing after them is written.
  Evaluated("differential_digital_units");
  // Found from a complete run and not written as a number, so it survives changes to the calls
  // before it. The position counts from the start of the request, help included.
  const int third = NthCall(host().Log(), "IHartKernel.ResolveVariable(units_code/0)", 3);
  // A 0 would mean that the line was not found, and the fault would then have no call to hit.
  ASSERT_GT(third, 0);
  // The run that supplied the position left a complete item behind; without a restart the absent
  // members checked below would be present.
  StartHost(true);
  host().InjectFault(refhost::Fault::Nth(third, E_OUTOFMEMORY));
  EXPECT_EQ(host().Evaluate("differential_digital_units"), E_OUTOFMEMORY);
  json item = host().ItemJson("differential_digital_units");
  EXPECT_EQ(item["Label"], "Diff Units");
  EXPECT_EQ(item["Type"]["MaxEnumValue"], 37);
  // The units are added in the order 32, 33, 34 and so on, so a failure in the third lookup stops
  // the request before 34 is added.
  EXPECT_EQ(EntryValues(item), (std::vector<int>{32, 33}));
  // For these units the handling would come right after the entries, and the class flags and edit
  // actions after that; none of the three is reached.
  EXPECT_FALSE(item.contains("Handling"));
  EXPECT_FALSE(item.contains("Classes"));
  EXPECT_FALSE(item.contains("EditActions"));

  // A failing maximum of a serial number leaves the formats; flags and handling untouched.
  host().InjectFault(refhost::Fault::Matching("IHartVarType.SetMaxValue", E_ACCESSDENIED));
  // The record's earlier settings were written directly into the variable's own type, so they stay
  // when the maximum is refused.
  EXPECT_EQ(host().Evaluate("sensor1_serial_number"), E_ACCESSDENIED);
  item = host().ItemJson("sensor1_serial_number");
  // Edit format "8u" in place, no maximum: the state between the last two settings of the serial
  // number's log.
  EXPECT_EQ(item["Type"], Serial("8u", nullptr));
  EXPECT_FALSE(item.contains("Classes"));
  EXPECT_FALSE(item.contains("Handling"));

  // A failing second class flag of a range value: flag 4 stands, handling untouched.
  host().InjectFault(refhost::Fault::Matching("IHartClassSet.SetClass(11, true)", E_FAIL));
  // Flags are set one call at a time, in the order 4 then 11, so a refused second flag leaves the
  // first standing.
  EXPECT_EQ(host().Evaluate("sensor1_upper_range_value"), E_FAIL);
  item = host().ItemJson("sensor1_upper_range_value");
  EXPECT_EQ(item["Type"], FloatType("3.2f", "10.4f"));
  EXPECT_EQ(item["Classes"], json({4}));
  // Handling follows the class flags for range values, so it is not reached.
  EXPECT_FALSE(item.contains("Handling"));
  EXPECT_TRUE(host().Errors().empty());
}

// A resolution or lookup that yields no object ends the request with E_POINTER, reports no
// diagnostic, and leaves what was written before.
TEST_F(MeasurementVariablesTest, ALookupThatYieldsNothingEndsTheRequest) {
  // Each case names the one call whose answer is made empty. Together they cover the sensor type's
  // lookup, the units_code lookup, the entry lookup within a type, the step from item to variable,
  // and the same lookups for a variable outside the units family.
  const testing_support::NothingCase cases[] = {
      {"sensor1_digital_units", "IHartKernel.ResolveVariable(sensor_1_type/0)"},
      {"sensor2_digital_units", "IHartKernel.ResolveVariable(units_code/0)"},
      {"average_digital_units", "IHartVarType.GetEnumValue(35)"},
      {"electronics_temperature_digital_units", "IHartItem.get_AsVariable()"},
      {"analog_output_transfer_function", "IHartKernel.ResolveVariable(transfer_function_code/0)"},
      {"analog_output_transfer_function", "IHartVarType.GetEnumValue(0)"},
  };
  for (const testing_support::NothingCase& c : cases) {
    // Some items occur in two cases, and the second must not find what the first one wrote.
    StartHost(true);
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectNothingEndsTheRequest(host(), c.item, c.call));
    json item = host().ItemJson(c.item);
    // The label is written before any of these calls and the class flags after them, so the pair
    // brackets the point where each request stopped.
    EXPECT_TRUE(item.contains("Label")) << c.item;
    EXPECT_FALSE(item.contains("Classes")) << c.item;
  }
  // The transfer function fails with its type written and no entry added.
  json item = host().ItemJson("analog_output_transfer_function");
  // Looks at the host left by the last pass of the loop, so the case with GetEnumValue(0) on the
  // transfer function has to stay last in the table. Comparing the whole type also shows that it
  // contains no entries.
  EXPECT_EQ(item["Type"], EnumType(0));
}

// A string is refused even when its text is a digit; it is not converted to a number. The same bad
// value stops the two units variables at different depths: sensor 1's in its first test, sensor
// 2's only when the edit actions are due.
TEST_F(MeasurementVariablesTest, ASensorTypeThatIsNoNumberEndsTheRequest) {
  for (const Variant& type : {Variant::Str("2"), Variant::Str("")}) {
    SCOPED_TRACE(type.ToString());
    StartHost(true);
    host().SetValue("sensor_1_type", type);
    // The mismatch arises in the comparison with 0, the first of the chain, so no entry has been
    // chosen yet.
    EXPECT_EQ(host().Evaluate("sensor1_digital_units"), DISP_E_TYPEMISMATCH);
    json item = host().ItemJson("sensor1_digital_units");
    EXPECT_EQ(item["Type"]["MaxEnumValue"], 251) << "the type is written before the first test";
    EXPECT_EQ(EntryValues(item), std::vector<int>{});
    // Sensor 2's units read sensor 1's type only for their edit actions.
    EXPECT_EQ(host().Evaluate("sensor2_digital_units"), DISP_E_TYPEMISMATCH);
    // Sensor 2's own type is still 2, so its entries, flags and handling are all in place before
    // sensor 1's type is read.
    item = host().ItemJson("sensor2_digital_units");
    EXPECT_EQ(EntryValues(item), kResistance);
    EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", true}}));
    // The list is put on the variable only after both types have been read and the actions added,
    // so a failure in between leaves no partial list.
    EXPECT_FALSE(item.contains("EditActions"));
    EXPECT_TRUE(host().Errors().empty());
  }
}

}  // namespace
