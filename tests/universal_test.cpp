// The universal device variables and status words: response code, communication and device
// status, the device-specific status bytes, identity, addressing, descriptive, dynamic-variable
// code and burst variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "call_log.h"
#include "dump_forms.h"
#include "failing_calls.h"
#include "fixture.h"
#include "item_texts.h"

namespace {

using nlohmann::json;
using testing_support::Append;
using testing_support::AttributeGroups;
using testing_support::ClassFlags;
using testing_support::ExpectLog;
using testing_support::HostTest;
using testing_support::I2;
using testing_support::I4;
using testing_support::IndexType;
using testing_support::Log;
using testing_support::StatusEntryLog;

using UniversalTest = HostTest;

// Handling as the dump shows it: never set, read only, write only.
enum class Handling { Host, Read, Write };

// One row per variable with all that the table test compares. The type code steers the checks: 5
// selects bit entries over enumeration entries, and 3 turns on the checks for scaling and formats.
struct VariableRow {
  const char* name;
  int typeCode;
  int size;
  std::vector<int> classes;
  Handling handling;
  bool label;
  int entries;      // enumeration or bit entries
  // 0 is a real value here: response_code has a single entry whose value is 0, so "none" needs the
  // separate -1.
  int largest;      // MaxEnumValue or MaxBitValue; -1 where the kind has none
  // A null limit means the dump must have none, which is not the same as a limit of 0.
  json min, max;    // limit 0, or null
  int validValues;  // index variables
  int editActions;
};

// The five device-specific status bytes share one form: eight bits, read only, flags 8, 9, 10.
VariableRow StatusByte(const char* name) {
  // With eight bits the highest is 1 << 7 = 128, which is the largest bit value in the row.
  return {name, 5, 1, {8, 9, 10}, Handling::Read, true, 8, 128, nullptr, nullptr, 0, 0};
}

const std::vector<VariableRow>& Variables() {
  // Built on the first call and shared afterwards, so the JSON limits are made once and callers
  // can hold a reference to the rows.
  static const std::vector<VariableRow> rows = {
      {"response_code", 4, 1, {7, 9, 10}, Handling::Host, false, 1, 0, nullptr, nullptr, 0, 0},
      {"comm_status", 5, 1, {7, 9, 10}, Handling::Host, false, 5, 64, nullptr, nullptr, 0, 0},
      {"device_status", 5, 1, {7, 9, 10}, Handling::Read, true, 8, 128, nullptr, nullptr, 0, 0},
      {"manufacturer_id", 4, 1, {7}, Handling::Read, true, 1, 38, nullptr, nullptr, 0, 0},
      {"device_type", 4, 1, {7}, Handling::Read, true, 1, 25, nullptr, nullptr, 0, 0},
      {"request_preambles", 3, 1, {7}, Handling::Read, true, 0, -1, I2(2), I2(20), 0, 0},
      {"universal_revision", 3, 1, {7}, Handling::Read, true, 0, -1, nullptr, I2(253), 0, 0},
      {"transmitter_revision", 3, 1, {7}, Handling::Read, true, 0, -1, I2(4), I2(253), 0, 0},
      {"software_revision", 3, 1, {8}, Handling::Read, true, 0, -1, nullptr, I2(253), 0, 0},
      {"hardware_revision", 3, 1, {8}, Handling::Read, true, 0, -1, nullptr, nullptr, 0, 0},
      {"physical_signaling_code", 4, 1, {8}, Handling::Read, true, 1, 0, nullptr, nullptr, 0, 0},
      {"device_flags", 5, 1, {7}, Handling::Read, true, 3, 4, nullptr, nullptr, 0, 0},
      {"device_id", 3, 3, {7}, Handling::Read, true, 0, -1, nullptr, nullptr, 0, 0},
      {"polling_address", 3, 1, {7}, Handling::Write, true, 0, -1, nullptr, I2(15), 0, 0},
      {"tag", 8, 8, {8}, Handling::Host, true, 0, -1, nullptr, nullptr, 0, 0},
      {"message", 8, 32, {8}, Handling::Host, true, 0, -1, nullptr, nullptr, 0, 0},
      {"descriptor", 8, 16, {8}, Handling::Host, true, 0, -1, nullptr, nullptr, 0, 0},
      {"date", 11, 3, {8}, Handling::Host, true, 0, -1, nullptr, nullptr, 0, 0},
      {"write_protect", 4, 1, {8}, Handling::Read, true, 2, 1, nullptr, nullptr, 0, 0},
      {"private_label_distributor", 4, 1, {8}, Handling::Read, true, 1, 38, nullptr, nullptr, 0, 0},
      {"final_assembly_number",
       3,
       3,
       {8},
       Handling::Host,
       true,
       0,
       -1,
       nullptr,
       I4(16777215),
       0,
       0},
      StatusByte("xmtr_specific_status_0"),
      StatusByte("xmtr_specific_status_1"),
      StatusByte("xmtr_specific_status_2"),
      StatusByte("xmtr_specific_status_3"),
      StatusByte("xmtr_specific_status_4"),
      {"primary_variable_code", 6, 1, {7}, Handling::Host, true, 0, -1, nullptr, nullptr, 7, 1},
      {"secondary_variable_code", 6, 1, {7}, Handling::Host, true, 0, -1, nullptr, nullptr, 7, 1},
      {"tertiary_variable_code", 6, 1, {7}, Handling::Host, true, 0, -1, nullptr, nullptr, 7, 1},
      {"fourth_variable_code", 6, 1, {7}, Handling::Host, true, 0, -1, nullptr, nullptr, 7, 1},
      {"transmitter_variable_code",
       6,
       1,
       {12},
       Handling::Host,
       false,
       0,
       -1,
       nullptr,
       nullptr,
       7,
       0},
      {"transmitter_variable_code_1",
       6,
       1,
       {12},
       Handling::Host,
       false,
       0,
       -1,
       nullptr,
       nullptr,
       7,
       0},
      {"transmitter_variable_code_2",
       6,
       1,
       {12},
       Handling::Host,
       false,
       0,
       -1,
       nullptr,
       nullptr,
       7,
       0},
      {"transmitter_variable_code_3",
       6,
       1,
       {12},
       Handling::Host,
       false,
       0,
       -1,
       nullptr,
       nullptr,
       7,
       0},
      {"transmitter_variable_code_4",
       6,
       1,
       {12},
       Handling::Host,
       false,
       0,
       -1,
       nullptr,
       nullptr,
       7,
       0},
      {"burst_command_number", 4, 1, {7}, Handling::Write, true, 3, 3, nullptr, nullptr, 0, 0},
      {"burst_mode_select", 4, 1, {7}, Handling::Write, true, 2, 1, nullptr, nullptr, 0, 0},
  };
  return rows;
}

TEST_F(UniversalTest, EveryVariableHasItsKindFlagsHandlingAndEntries) {
  // Guards against a row that gets lost from the table: its variable would then go unchecked
  // without any failure.
  ASSERT_EQ(Variables().size(), 37u);
  for (const VariableRow& row : Variables()) {
    SCOPED_TRACE(row.name);
    json item = Evaluated(row.name);
    // A reference into `item`, which therefore has to stay alive and in place for the rest of the
    // loop.
    json& type = item["Type"];
    EXPECT_EQ(type["TypeCode"], row.typeCode);
    EXPECT_EQ(type["Size"], row.size);
    EXPECT_EQ(item["Classes"], json(row.classes));
    switch (row.handling) {
      case Handling::Host:
        // Asks with contains, since [] on a mutable json object would insert a null "Handling" and
        // so make the key exist.
        EXPECT_FALSE(item.contains("Handling"));
        break;
      case Handling::Read:
        EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", false}}));
        break;
      case Handling::Write:
        EXPECT_EQ(item["Handling"], json({{"Read", false}, {"Write", true}}));
        break;
    }
    EXPECT_EQ(item.contains("Label"), row.label);
    EXPECT_TRUE(item.contains("Help"));
    const bool bits = row.typeCode == 5;
    const char* entryKey = bits ? "BitEnumValues" : "EnumValues";
    const char* otherKey = bits ? "EnumValues" : "BitEnumValues";
    // A missing list counts as an empty one, so rows with 0 entries pass whether the dump omits
    // the key or shows an empty array.
    EXPECT_EQ(type.value(entryKey, json::array()).size(), static_cast<std::size_t>(row.entries));
    // A variable may have only the list of its own kind: bit entries and enumeration entries
    // exclude each other.
    EXPECT_FALSE(type.contains(otherKey));
    if (row.largest >= 0)
      EXPECT_EQ(type[bits ? "MaxBitValue" : "MaxEnumValue"], row.largest);
    else
      EXPECT_FALSE(type.contains("MaxEnumValue") || type.contains("MaxBitValue"));
    // Only limit 0 is looked at. Where the path does not exist the default is a null json, which
    // equals the nullptr in the row.
    EXPECT_EQ(type.value("/MinValues/0"_json_pointer, json()), row.min);
    EXPECT_EQ(type.value("/MaxValues/0"_json_pointer, json()), row.max);
    const bool numeric = row.typeCode == 3;
    // Scaling must be present for numbers and absent for every other type, so both directions are
    // checked.
    EXPECT_EQ(type.contains("ScalingFactor"), numeric);
    if (numeric) {
      EXPECT_EQ(type["ScalingFactor"], I2(1));
      EXPECT_EQ(type["ArithmeticOption"], 0);
      EXPECT_EQ(type["DisplayFormat"], "%G");
      // Converting one side to std::string compares the characters; two const char pointers would
      // compare addresses. final_assembly_number is the one number with its own edit format.
      EXPECT_EQ(type["EditFormat"], row.name == std::string("final_assembly_number") ? "8u" : "%G");
    }
    EXPECT_EQ(type.value("ValidValues", json::array()).size(),
              static_cast<std::size_t>(row.validValues));
    // Only the four codes from primary to fourth have an edit action; the
    // transmitter_variable_code rows expect none.
    EXPECT_EQ(item.value("EditActions", json::array()).size(),
              static_cast<std::size_t>(row.editActions));
    EXPECT_FALSE(item.contains("Validity"));
    EXPECT_FALSE(item.contains("ConstantUnit"));
  }
  // Checked once after the loop, so it covers the requests of all rows together.
  EXPECT_TRUE(host().Errors().empty()) << "no variable routine reports a diagnostic";
}

// A handful of texts per topic, byte for byte (the source's typos kept).
constexpr testing_support::TextRow kTexts[] = {
    {"response_code", "/Type/EnumValues/0/Description", "Success|fr|Succès|de|Erfolg|kt|seikou"},
    {"comm_status", "/Type/BitEnumValues/1/Description",
     "Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler"},
    {"device_status", "/Label", "Device status|de|Gerätestatus"},
    {"device_status", "/Type/BitEnumValues/6/Description",
     "A modification has been made to the configuration of the field device|fr|La configuration "
     "a changé|de|Feldgerät Konfiguration wurde verändert"},
    {"xmtr_specific_status_0", "/Label", "Micro Bd Status"},
    {"xmtr_specific_status_0", "/Type/BitEnumValues/1/Description",
     "RAM failure|fr|Défaut RAM|de|RAM Fehler|kt|.b.RAM .e.kosyou"},
    {"xmtr_specific_status_0", "/Type/BitEnumValues/7/Help",
     "An EEPROM Failure has occured. Return the device to the manufacturer."},
    {"xmtr_specific_status_1", "/Type/BitEnumValues/2/Help",
     "The device software detected that the A/Dconverter had a conversion overflow."},
    {"xmtr_specific_status_1", "/Type/BitEnumValues/4/Help",
     "The A/D interupt timing was invalid."},
    {"xmtr_specific_status_3", "/Help", "Summary of other status bytes."},
    {"xmtr_specific_status_4", "/Type/BitEnumValues/7/Description", "Ambient Temp Out of Range"},
    {"manufacturer_id", "/Type/EnumValues/0/Description", "Korvanth|kt|ko-ruvanto"},
    {"device_type", "/Type/EnumValues/0/Description", "7720 Temp"},
    {"device_id", "/Label", "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e."},
    {"device_flags", "/Help",
     "Field Device Flags- Describes special features of the Field Device that affect the Data "
     "Link Layer.|fr|Fanions d'instrument- Décrivent des particularités de l'instrument touchant "
     "à la couche liaison de données.|de|Gerätekennzeichen- beschreibt spezielle Bauart des "
     "Feldgerätes, die die Datenübertrag.schicht betrifft."},
    {"polling_address", "/Label", "Poll addr|fr|Adresse|de|Aufrufadresse|kt|po-ru adoresu"},
    {"tag", "/Label", "Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu"},
    {"final_assembly_number", "/Label",
     "Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou"},
    {"private_label_distributor", "/Type/EnumValues/0/Description", "Korvanth|kt|ko-ruvanto"},
    {"primary_variable_code", "/Label", "PV is|fr|VP est|de|PV ist|kt|.b.PV.e.ha"},
    {"fourth_variable_code", "/Label", "QV is"},
    {"transmitter_variable_code_2", "/Help",
     "Index into Dynamic Variables Array- Is the second of an array of addresses, whose value "
     "identified by the Field Device Variable Code.|fr|Index de groupe de variables dynamiques- "
     "La deuxième d'un groupe d'adresses, dont la valeur est fournie par le code de variable "
     "d'instrument.|de|Index in Aufstellung dynamischer Variablen- die zweite in einer "
     "Aufstellung von Adressen, deren Wert durch den Variablen Code erkannt wird."},
    {"burst_command_number", "/Type/EnumValues/1/Description",
     "% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu"},
    {"burst_command_number", "/Type/EnumValues/0/Help",
     "Primary Variable|fr|Variable primaire|de|Hauptvariable|kt|itizihennsuu"},
    {"burst_mode_select", "/Label",
     "Burst mode|fr|Mode rafale|de|Burst-Betriebsart|kt|ba-sutomo-do"},
};

TEST_F(UniversalTest, TextsAreHandedOverByteForByte) {
  // The helper's fatal failures end only the helper; the wrapper turns them into an end of this
  // test as well.
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectTexts(host(), kTexts));
}

// Entry values in the order added, and every entry's help where all helps are empty.
std::vector<int> Values(json entries) {
  std::vector<int> out;
  // A null in place of the list has nothing to iterate, so a missing list gives an empty vector
  // and shows up as a plain mismatch.
  for (json& e : entries) out.push_back(e["Value"]);
  return out;
}

TEST_F(UniversalTest, EntriesComeInDescriptionOrder) {
  // Five of the eight bits are described, with gaps at 0x01, 0x04 and 0x80. The largest, 0x40, is
  // the 64 that the table expects as MaxBitValue.
  EXPECT_EQ(Values(Evaluated("comm_status")["Type"]["BitEnumValues"]),
            (std::vector<int>{0x02, 0x08, 0x10, 0x20, 0x40}));
  for (const char* name : {"device_status", "xmtr_specific_status_0", "xmtr_specific_status_4"})
    EXPECT_EQ(Values(Evaluated(name)["Type"]["BitEnumValues"]),
              (std::vector<int>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}))
        << name;
  EXPECT_EQ(Values(Evaluated("burst_command_number")["Type"]["EnumValues"]),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Values(Evaluated("response_code")["Type"]["EnumValues"]), (std::vector<int>{0}));
  EXPECT_EQ(Values(Evaluated("manufacturer_id")["Type"]["EnumValues"]), (std::vector<int>{38}));
}

// The status classes and the output classes of one status entry, as the dump shows them.
json Status(std::vector<int> classes, std::optional<std::array<int, 3>> output = std::nullopt) {
  json outputs = json::array();
  if (output)
    outputs.push_back(
        {{"Kind", (*output)[0]}, {"Manual", (*output)[1] != 0}, {"Bad", (*output)[2] != 0}});
  return {{"Classes", classes}, {"OutputClasses", outputs}};
}

TEST_F(UniversalTest, DeviceStatusBitsCarryTheirStatusAndOutputClasses) {
  json bits = Evaluated("device_status")["Type"]["BitEnumValues"];
  // Element i belongs to bit 1 << i, so the fifth row is bit 0x10. The first four bits carry an
  // output class and no status class, the last four the reverse.
  json expected[] = {
      Status({}, {{0, 0, 1}}),
      Status({}, {{0, 0, 1}}),
      Status({}, {{2, 0, 1}}),
      Status({}, {{2, 1, 0}}),
      Status({13}),
      Status({5}),
      Status({5, 15}),
      Status({13}),
  };
  // Fatal, because the loop below indexes both lists up to 7.
  ASSERT_EQ(bits.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bits[i]["StatusClasses"], expected[i]);
    EXPECT_EQ(bits[i]["Help"], "");
    EXPECT_EQ(bits[i]["Actions"], nullptr);
    EXPECT_EQ(bits[i]["FunctionalClass"], nullptr);
  }
  json comm = Evaluated("comm_status");
  // All communication bits share the same two classes and have no output class, so one expected
  // value serves for the whole list.
  for (json& bit : comm["Type"]["BitEnumValues"])
    EXPECT_EQ(bit["StatusClasses"], Status({0, 9})) << bit["Value"];
}

// The rules the 40 bits of the five device-specific status bytes obey, checked bit by bit.
TEST_F(UniversalTest, DeviceSpecificStatusBitsFollowTheStatusModel) {
  // Totals over all five bytes. The per-bit rules below cannot notice a bit that moved from one
  // allowed form to another; these sums can.
  int records = 0, allKind = 0, transmitterKind = 0, hardware = 0;
  std::set<std::string> hardwareWithoutRecord;
  for (int byte = 0; byte < 5; ++byte) {
    const std::string name = "xmtr_specific_status_" + std::to_string(byte);
    json bits = Evaluated(name)["Type"]["BitEnumValues"];
    ASSERT_EQ(bits.size(), 8u) << name;
    for (json& bit : bits) {
      SCOPED_TRACE(name + " " + bit["Description"].get<std::string>());
      json& status = bit["StatusClasses"];
      ASSERT_TRUE(status.is_object()) << "every bit is a status entry";
      // A set, because the rules ask which classes a bit has and not in which order they were
      // added.
      std::set<int> classes;
      std::vector<int> inOrder = status["Classes"];
      classes.insert(inOrder.begin(), inOrder.end());
      // Says how many of the listed classes this bit has, so comparing with 1 means exactly one of
      // a group.
      auto count = [&](std::initializer_list<int> of) {
        int n = 0;
        for (int c : of) n += static_cast<int>(classes.count(c));
        return n;
      };
      EXPECT_EQ(count({0, 2, 3, 4}), 1);
      EXPECT_EQ(count({6, 7}), 1);
      EXPECT_EQ(count({8, 9, 10}), 1);
      // Ties two groups together: a bit of class 0 or 4 must have exactly one of 11 and 12, and
      // any other bit neither. {0, 7, 9, 12} gives 1 and 1, {2, 7, 9} gives 0 and 0.
      EXPECT_EQ(count({11, 12}), count({0, 4}));
      // These classes must not occur here at all, although device_status and comm_status use some
      // of them.
      EXPECT_EQ(count({1, 5, 13, 14, 15}), 0);
      EXPECT_EQ(bit["Actions"], nullptr);
      EXPECT_EQ(bit["FunctionalClass"], nullptr);
      json& outputs = status["OutputClasses"];
      ASSERT_LE(outputs.size(), 1u);
      // Class 0 marks the hardware bits of the count below. They may have one output class or
      // none, and the ones without are remembered by name.
      if (classes.count(0)) {
        ++hardware;
        if (outputs.empty()) hardwareWithoutRecord.insert(bit["Description"]);
      } else {
        EXPECT_TRUE(outputs.empty()) << "only hardware bits have an output class";
      }
      for (json& o : outputs) {
        ++records;
        EXPECT_EQ(o["Manual"], false);
        EXPECT_EQ(o["Bad"], true);
        if (o["Kind"] == 3) ++allKind;
        if (o["Kind"] == 1) ++transmitterKind;
      }
    }
  }
  // 25 of the 40 bits are hardware, and 23 of them have an output class; the two others are named
  // below. 19 + 4 = 23, so no kind besides 3 and 1 occurs.
  EXPECT_EQ(hardware, 25);
  EXPECT_EQ(records, 23);
  EXPECT_EQ(allKind, 19);
  EXPECT_EQ(transmitterKind, 4);
  EXPECT_EQ(hardwareWithoutRecord,
            (std::set<std::string>{"Trim Update Failure", "Sensor Summary"}));
  // The one bit with an event rather than a state.
  EXPECT_EQ(Evaluated("xmtr_specific_status_2")["Type"]["BitEnumValues"][3]["StatusClasses"],
            Status({4, 6, 9, 12}));
}

TEST_F(UniversalTest, IndexVariablesHoldTheArrayIndicesAsValidValues) {
  // The order is that of the array's elements and not of the numbers, and the comparison depends
  // on it. The seven values are the count expected in the table of variables.
  json expected = json::array({I2(2), I2(3), I2(1), I2(0), I2(4), I2(5), I2(250)});
  for (const char* name : {"primary_variable_code", "fourth_variable_code",
                           "transmitter_variable_code", "transmitter_variable_code_4"}) {
    SCOPED_TRACE(name);
    // The second request would show fourteen values if the first one's were kept and added to.
    for (int request = 0; request < 2; ++request) {
      json item = Evaluated(name);
      EXPECT_EQ(item["Type"]["ValidValues"], expected) << "request " << request;
      EXPECT_EQ(item["Type"]["IndexedArray"],
                json({{"name", "transmitter_variables"}, {"kind", 8}}));
    }
  }
  // The edit action of the PV to QV codes stays one reference after repeated requests.
  Evaluated("secondary_variable_code");
  // Comparing with an array of one element shows that the earlier request left no second reference
  // behind.
  EXPECT_EQ(Evaluated("secondary_variable_code")["EditActions"],
            json::array({{{"name", "warning_message"}, {"kind", 4}}}));
}

// ---- the host calls of one request -------------------------------------------------------

TEST_F(UniversalTest, AStatusByteMakesItsCallsInTheFixedOrder) {
  const std::string failed =
      "The device software detected a failure in the attached sensor. Check the connections and "
      "verify the sensor integrity.";
  const std::string outOfRange = "The computed sensor value is outside the sensor limits.";
  // Holds every host call of one request. Both handling flags are cleared before flag 1 is set,
  // and the dump then shows the variable as read only.
  Log expected = {
      "IHartVariable.put_Help(\"Field Device status information relating to: Failures, "
      "Warnings, or Status of the sensor(s).\")",
      "IHartVariable.put_Label(\"Sensor Status\")",
      "IHartVariable.SetHandling(0, false)",
      "IHartVariable.SetHandling(1, false)",
      "IHartVariable.SetHandling(1, true)",
  };
  // The order in which the flags are set, 8, 10, 9. The dump lists the same classes as 8, 9, 10,
  // so only the log can show this order.
  Append(expected, ClassFlags({8, 10, 9}));
  // The type object is fetched again before each value written to it, and every fetch is a line in
  // the log.
  Append(expected, {"IHartVariable.get_Type()", "IHartVarType.put_TypeCode(5)",
                    "IHartVariable.get_Type()", "IHartVarType.put_Size(1)",
                    "IHartVariable.get_Type()", "IHartVarType.put_MaxBitValue(128)"});
  // One bit entry: value, description, help, status classes in the order they are set, and the
  // output kind, with {} where there is none. Only the class 0 entries of this byte have a kind.
  Append(expected, StatusEntryLog(0x01, "Sensor 1 Open", failed, {0, 7, 9, 12}, 1));
  Append(expected, StatusEntryLog(0x02, "Sensor 1 Shorted", failed, {0, 7, 9, 12}, 1));
  Append(expected, StatusEntryLog(0x04, "Sensor 1 Out of Range", outOfRange, {2, 7, 9}, {}));
  Append(expected, StatusEntryLog(0x08, "Sensor 2 Open", failed, {0, 7, 9, 12}, 1));
  Append(expected, StatusEntryLog(0x10, "Sensor 2 Shorted", failed, {0, 7, 9, 12}, 1));
  Append(expected, StatusEntryLog(0x20, "Sensor 2 Out of Range", outOfRange, {2, 7, 9}, {}));
  Append(expected, StatusEntryLog(0x40, "Term Snsr Failure",
                                  "The terminal block sensor has failed.", {0, 7, 10, 12}, 3));
  Append(expected,
         StatusEntryLog(0x80, "Ambient Temp Out of Range",
                        "The terminal block temperature is outside the device operating limits.",
                        {2, 7, 9}, {}));
  // The second request must make exactly the same calls as the first. A shorter log would mean
  // that something was remembered, a longer one that old state had to be cleared away.
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    Evaluated("xmtr_specific_status_4");
    ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), expected));
  }
}

TEST_F(UniversalTest, AnIndexVariableMakesItsCallsInTheFixedOrder) {
  Evaluated("transmitter_variables");  // the array as the kernel will find it
  Log expected = {
      "IHartVariable.put_Help(\"Primary Index into Dynamic Variables Array- An index location, "
      "that indicates which Field Device dynamic variable has been mapped into the Primary "
      "Variable dynamic variable.|fr|Index primaire de groupe de variables dynamiques- Index "
      "indiquant à quelle variable dynamique d'instrument correspond la variable dynamique "
      "primaire.|de|Erster Index in der Aufstellung dynamischer Variablen- ein Indexort, der "
      "anzeigt welche dynamische Variable eines Feldgerätes eingetragen wurde als erste "
      "dynamische Variable.\")",
      "IHartVariable.put_Label(\"PV is|fr|VP est|de|PV ist|kt|.b.PV.e.ha\")",
  };
  Append(expected, ClassFlags({7}));
  // The indices come in the same order as the valid values checked in the test above.
  Append(expected, IndexType("transmitter_variables", {2, 3, 1, 0, 4, 5, 250}));
  // Each request creates a new list with one reference and hands it over whole. Replacing the list
  // instead of adding to it is what keeps repeated requests at one edit action.
  Append(expected, {
                       "create HartReferenceList",
                       "create HartItemRef",
                       "IHartItemRef.Init(\"warning_message\", 4)",
                       "IHartReferenceList.Add(warning_message/4, 1, 0)",
                       "IHartVariable.putref_EditActions(HartReferenceList)",
                   });
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    Evaluated("primary_variable_code");
    ASSERT_NO_FATAL_FAILURE(ExpectLog(host().Log(), expected));
  }
}

TEST_F(UniversalTest, EveryVariableWritesItsAttributeGroupsInItsOwnOrder) {
  Evaluated("transmitter_variables");  // the array as the index variables will find it
  // Names for the common orders, so that the table below shows which variables share one. Where a
  // row spells its order out, it differs from these or leaves a group out.
  const std::string readOnly = "help, label, handling, classes, type";
  const std::string readOnlyEntries = readOnly + ", entries";
  const std::string hostHandling = "help, label, classes, type";
  const std::string codes = "help, label, classes, type, edit actions";
  // Here the type comes before the classes, the reverse of the four codes above it.
  const std::string selectors = "help, type, classes";
  // Has the same 37 variables as the table at the top; a new variable needs a row in both. Note
  // the exceptions: device_status starts with its label, and burst_command_number sets its
  // handling last.
  const std::pair<const char*, std::string> orders[] = {
      {"response_code", "help, classes, type, entries"},
      {"comm_status", "help, classes, type, entries"},
      {"device_status", "label, help, handling, classes, type, entries"},
      {"manufacturer_id", readOnlyEntries},
      {"device_type", readOnlyEntries},
      {"request_preambles", readOnly},
      {"universal_revision", readOnly},
      {"transmitter_revision", readOnly},
      {"software_revision", readOnly},
      {"hardware_revision", readOnly},
      {"physical_signaling_code", readOnlyEntries},
      {"device_flags", readOnlyEntries},
      {"device_id", readOnly},
      {"polling_address", readOnly},
      {"tag", hostHandling},
      {"message", hostHandling},
      {"descriptor", hostHandling},
      {"date", hostHandling},
      {"write_protect", readOnlyEntries},
      {"private_label_distributor", readOnlyEntries},
      {"final_assembly_number", hostHandling},
      {"xmtr_specific_status_0", readOnlyEntries},
      {"xmtr_specific_status_1", readOnlyEntries},
      {"xmtr_specific_status_2", readOnlyEntries},
      {"xmtr_specific_status_3", readOnlyEntries},
      {"xmtr_specific_status_4", readOnlyEntries},
      {"primary_variable_code", codes},
      {"secondary_variable_code", codes},
      {"tertiary_variable_code", codes},
      {"fourth_variable_code", codes},
      {"transmitter_variable_code", selectors},
      {"transmitter_variable_code_1", selectors},
      {"transmitter_variable_code_2", selectors},
      {"transmitter_variable_code_3", selectors},
      {"transmitter_variable_code_4", selectors},
      {"burst_command_number", "help, label, classes, type, entries, handling"},
      {"burst_mode_select", "help, label, classes, handling, type, entries"},
  };
  for (const auto& [name, order] : orders) {
    Evaluated(name);
    // AttributeGroups reduces the log to the order of its groups, so this checks the sequence
    // without repeating each call and its values.
    EXPECT_EQ(AttributeGroups(host().Log()), order) << name;
  }
}

TEST_F(UniversalTest, AFailureInsideABitEntryLeavesWhatWasWritten) {
  // The first status-class flag of device_status is that of bit 0x10, after four entries.
  host().InjectFault({0, "IHartStatusClassSet.SetClass(13, true)", DISP_E_OVERFLOW});
  // Clears the log so that it ends with the failing call of this request and nothing earlier can
  // be mistaken for it.
  host().ClearLog();
  // Uses the host's Evaluate because the result code is the point here; the request is meant to
  // fail.
  EXPECT_EQ(host().Evaluate("device_status"), DISP_E_OVERFLOW);
  ASSERT_FALSE(host().Log().empty());
  // The failing call must be the last line: after it the component makes no further call, not even
  // to undo something.
  EXPECT_EQ(host().Log().back(),
            "IHartStatusClassSet.SetClass(13, true) -> 0x8002000A DISP_E_OVERFLOW");
  // Reads the item as the failed request left it, without asking the component again.
  json item = host().ItemJson("device_status");
  EXPECT_EQ(item["Label"], "Device status|de|Gerätestatus");
  EXPECT_EQ(item["Classes"], json({7, 9, 10}));
  EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", false}}));
  // Written before the entries, so it already names 128 although the entry for that bit was not
  // reached.
  EXPECT_EQ(item["Type"]["MaxBitValue"], 128);
  // The entries 0x01 to 0x08 were complete and stay. 0x10 fails while its status classes are being
  // set, which happens before it is added to the list.
  EXPECT_EQ(Values(item["Type"]["BitEnumValues"]), (std::vector<int>{0x01, 0x02, 0x04, 0x08}))
      << "the entry being built is never added";
  // Without the fault the same request completes.
  EXPECT_EQ(host().Evaluate("device_status"), S_OK);
  // The failure was told through the result code alone, with no diagnostic written.
  EXPECT_TRUE(host().Errors().empty());
}

TEST_F(UniversalTest, EveryFailingCallEndsTheRequestWithItsCode) {
  // Three different shapes of request: plain status entries, entries with and without output
  // classes, and an index type that has to resolve its array.
  for (const char* name : {"comm_status", "device_status", "transmitter_variable_code_3"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
  EXPECT_TRUE(host().Errors().empty());
}

TEST_F(UniversalTest, BorrowedTextsAreLookedUpForEveryEntryAtEveryRequest) {
  // Counts the log lines that equal this one call exactly, so it must be asked before the next
  // request changes the log.
  auto resolutions = [&](const std::string& table) {
    std::size_t n = 0;
    for (const std::string& line : host().Log())
      n += line == "IHartKernel.ResolveVariable(" + table + "/0)";
    return n;
  };
  json flags = Evaluated("device_flags");
  // Three entries and three resolutions: the table is looked up once per entry and not once per
  // request.
  EXPECT_EQ(resolutions("flag_assignment"), 3u);
  const char* texts[] = {
      "Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu",
      "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung "
      "benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto",
      "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi "
      "debaisu",
  };
  json& bits = flags["Type"]["BitEnumValues"];
  ASSERT_EQ(bits.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The values are 1, 2 and 4, which agrees with the largest bit value 4 in the table of
    // variables.
    EXPECT_EQ(bits[i]["Value"], 1 << i);
    EXPECT_EQ(bits[i]["Description"], texts[i]);
    EXPECT_EQ(bits[i]["Help"], "") << "the table's help is not copied";
    EXPECT_EQ(bits[i]["StatusClasses"], nullptr) << "a plain bit entry";
  }
  Evaluated("device_flags");
  // Still 3 and not 0, so the second request looks everything up again; the count covers that
  // request alone.
  EXPECT_EQ(resolutions("flag_assignment"), 3u) << "nothing is kept from the first request";

  // A borrowed text arrives with all its language variants and markers, just like one the
  // component holds itself.
  EXPECT_EQ(Evaluated("physical_signaling_code")["Type"]["EnumValues"][0]["Description"],
            "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu");
  json protect = Evaluated("write_protect")["Type"]["EnumValues"];
  // Two entries, so two lookups, the same one-per-entry rule as for device_flags.
  EXPECT_EQ(resolutions("write_protect_code"), 2u);
  ASSERT_EQ(protect.size(), 2u);
  EXPECT_EQ(protect[0]["Description"], "No|fr|Non|de|Nein|kt|.b.No.e.");
  EXPECT_EQ(protect[1]["Description"], "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.");
  json burst = Evaluated("burst_mode_select")["Type"]["EnumValues"];
  EXPECT_EQ(resolutions("burst_mode_control_code"), 2u);
  ASSERT_EQ(burst.size(), 2u);
  EXPECT_EQ(burst[0]["Description"], "Off|fr|Arrêt|de|Aus|kt|.b.Off.e.");
  EXPECT_EQ(burst[1]["Description"], "On|fr|Marche|de|Ein|kt|.b.On.e.");
  EXPECT_EQ(burst[1]["Help"], "");
}

// A resolution or a lookup that yields no object ends the request with E_POINTER, writes no
// diagnostic, and leaves what was written before.
TEST_F(UniversalTest, ALookupThatYieldsNothingEndsTheRequest) {
  // Each row makes one kind of call succeed without giving an object: resolving a variable or an
  // array, fetching an entry of the borrowed table, or changing from one interface of an item to
  // another. The component has to check the pointer as well as the result code.
  const testing_support::NothingCase cases[] = {
      {"physical_signaling_code", "IHartKernel.ResolveVariable(physical_signaling_codes/0)"},
      {"device_flags", "IHartVarType.GetEnumValue(2)"},
      {"write_protect", "IHartItem.get_AsVariable()"},
      {"burst_mode_select", "IHartVariable.get_AsItem()"},
      {"tertiary_variable_code", "IHartKernel.ResolveItemArray(transmitter_variables/8)"},
      {"transmitter_variable_code", "IHartVarType.get_IndexedArray()"},
  };
  for (const testing_support::NothingCase& c : cases) {
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectNothingEndsTheRequest(host(), c.item, c.call));
    // All six variables write their help first, as the table of orders shows, so it must be there
    // whichever later call came back empty.
    EXPECT_TRUE(host().ItemJson(c.item).contains("Help")) << c.item;
  }
}

}  // namespace
