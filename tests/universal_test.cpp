// The universal device variables and status words: response code, communication and device
// status, the device-specific status bytes, identity, addressing, descriptive, dynamic-variable
// code and burst variables.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using nlohmann::json;
using testing_support::HostTest;

using UniversalTest = HostTest;

json I2(int v) {
  return {{"I2", v}};
}
json I4(int v) {
  return {{"I4", v}};
}

// Handling as the dump shows it: never set, read only, write only.
enum class Handling { Host, Read, Write };

struct VariableRow {
  const char* name;
  int typeCode;
  int size;
  std::vector<int> classes;
  Handling handling;
  bool label;
  int entries;      // enumeration or bit entries
  int largest;      // MaxEnumValue or MaxBitValue; -1 where the kind has none
  json min, max;    // limit 0, or null
  int validValues;  // index variables
  int editActions;
};

const std::vector<VariableRow>& Variables() {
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
      {"xmtr_specific_status_0",
       5,
       1,
       {8, 9, 10},
       Handling::Read,
       true,
       8,
       128,
       nullptr,
       nullptr,
       0,
       0},
      {"xmtr_specific_status_1",
       5,
       1,
       {8, 9, 10},
       Handling::Read,
       true,
       8,
       128,
       nullptr,
       nullptr,
       0,
       0},
      {"xmtr_specific_status_2",
       5,
       1,
       {8, 9, 10},
       Handling::Read,
       true,
       8,
       128,
       nullptr,
       nullptr,
       0,
       0},
      {"xmtr_specific_status_3",
       5,
       1,
       {8, 9, 10},
       Handling::Read,
       true,
       8,
       128,
       nullptr,
       nullptr,
       0,
       0},
      {"xmtr_specific_status_4",
       5,
       1,
       {8, 9, 10},
       Handling::Read,
       true,
       8,
       128,
       nullptr,
       nullptr,
       0,
       0},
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
  ASSERT_EQ(Variables().size(), 37u);
  for (const VariableRow& row : Variables()) {
    SCOPED_TRACE(row.name);
    const json item = Evaluated(row.name);
    const json& type = item["Type"];
    EXPECT_EQ(type["TypeCode"], row.typeCode);
    EXPECT_EQ(type["Size"], row.size);
    EXPECT_EQ(item["Classes"], json(row.classes));
    switch (row.handling) {
      case Handling::Host:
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
    EXPECT_EQ(type.value(entryKey, json::array()).size(), static_cast<std::size_t>(row.entries));
    EXPECT_FALSE(type.contains(otherKey));
    if (row.largest >= 0)
      EXPECT_EQ(type[bits ? "MaxBitValue" : "MaxEnumValue"], row.largest);
    else
      EXPECT_FALSE(type.contains("MaxEnumValue") || type.contains("MaxBitValue"));
    EXPECT_EQ(type.value("/MinValues/0"_json_pointer, json()), row.min);
    EXPECT_EQ(type.value("/MaxValues/0"_json_pointer, json()), row.max);
    const bool numeric = row.typeCode == 3;
    EXPECT_EQ(type.contains("ScalingFactor"), numeric);
    if (numeric) {
      EXPECT_EQ(type["ScalingFactor"], I2(1));
      EXPECT_EQ(type["ArithmeticOption"], 0);
      EXPECT_EQ(type["DisplayFormat"], "%G");
      EXPECT_EQ(type["EditFormat"], row.name == std::string("final_assembly_number") ? "8u" : "%G");
    }
    EXPECT_EQ(type.value("ValidValues", json::array()).size(),
              static_cast<std::size_t>(row.validValues));
    EXPECT_EQ(item.value("EditActions", json::array()).size(),
              static_cast<std::size_t>(row.editActions));
    EXPECT_FALSE(item.contains("Validity"));
    EXPECT_FALSE(item.contains("ConstantUnit"));
  }
  EXPECT_TRUE(host().Errors().empty()) << "no variable routine reports a diagnostic";
}

struct TextRow {
  const char* item;
  const char* pointer;
  const char* text;
};

// A handful of texts per topic, byte for byte (the source's typos kept).
constexpr TextRow kTexts[] = {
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
  for (const TextRow& row : kTexts) {
    SCOPED_TRACE(std::string(row.item) + row.pointer);
    const json item = Evaluated(row.item);
    const json::json_pointer at(row.pointer);
    ASSERT_TRUE(item.contains(at));
    EXPECT_EQ(item[at], row.text);
  }
}

// Entry values in the order added, and every entry's help where all helps are empty.
std::vector<int> Values(const json& entries) {
  std::vector<int> out;
  for (const json& e : entries) out.push_back(e["Value"]);
  return out;
}

TEST_F(UniversalTest, EntriesComeInDescriptionOrder) {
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
  const json bits = Evaluated("device_status")["Type"]["BitEnumValues"];
  const json expected[] = {
      Status({}, {{0, 0, 1}}),
      Status({}, {{0, 0, 1}}),
      Status({}, {{2, 0, 1}}),
      Status({}, {{2, 1, 0}}),
      Status({13}),
      Status({5}),
      Status({5, 15}),
      Status({13}),
  };
  ASSERT_EQ(bits.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bits[i]["StatusClasses"], expected[i]);
    EXPECT_EQ(bits[i]["Help"], "");
    EXPECT_EQ(bits[i]["Actions"], nullptr);
    EXPECT_EQ(bits[i]["FunctionalClass"], nullptr);
  }
  for (const json& bit : Evaluated("comm_status")["Type"]["BitEnumValues"])
    EXPECT_EQ(bit["StatusClasses"], Status({0, 9})) << bit["Value"];
}

// The rules the 40 bits of the five device-specific status bytes obey, checked bit by bit.
TEST_F(UniversalTest, DeviceSpecificStatusBitsFollowTheStatusModel) {
  int records = 0, allKind = 0, transmitterKind = 0, hardware = 0;
  std::set<std::string> hardwareWithoutRecord;
  for (int byte = 0; byte < 5; ++byte) {
    const std::string name = "xmtr_specific_status_" + std::to_string(byte);
    const json bits = Evaluated(name)["Type"]["BitEnumValues"];
    ASSERT_EQ(bits.size(), 8u) << name;
    for (const json& bit : bits) {
      SCOPED_TRACE(name + " " + bit["Description"].get<std::string>());
      const json& status = bit["StatusClasses"];
      ASSERT_TRUE(status.is_object()) << "every bit is a status entry";
      std::set<int> classes;
      std::vector<int> inOrder = status["Classes"];
      classes.insert(inOrder.begin(), inOrder.end());
      auto count = [&](std::initializer_list<int> of) {
        int n = 0;
        for (int c : of) n += static_cast<int>(classes.count(c));
        return n;
      };
      EXPECT_EQ(count({0, 2, 3, 4}), 1);
      EXPECT_EQ(count({6, 7}), 1);
      EXPECT_EQ(count({8, 9, 10}), 1);
      EXPECT_EQ(count({11, 12}), count({0, 4}));
      EXPECT_EQ(count({1, 5, 13, 14, 15}), 0);
      EXPECT_EQ(bit["Actions"], nullptr);
      EXPECT_EQ(bit["FunctionalClass"], nullptr);
      const json& outputs = status["OutputClasses"];
      ASSERT_LE(outputs.size(), 1u);
      if (classes.count(0)) {
        ++hardware;
        if (outputs.empty()) hardwareWithoutRecord.insert(bit["Description"]);
      } else {
        EXPECT_TRUE(outputs.empty()) << "only hardware bits have an output class";
      }
      for (const json& o : outputs) {
        ++records;
        EXPECT_EQ(o["Manual"], false);
        EXPECT_EQ(o["Bad"], true);
        if (o["Kind"] == 3) ++allKind;
        if (o["Kind"] == 1) ++transmitterKind;
      }
    }
  }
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
  const json expected = json::array({I2(2), I2(3), I2(1), I2(0), I2(4), I2(5), I2(250)});
  for (const char* name : {"primary_variable_code", "fourth_variable_code",
                           "transmitter_variable_code", "transmitter_variable_code_4"}) {
    SCOPED_TRACE(name);
    for (int request = 0; request < 2; ++request) {
      const json item = Evaluated(name);
      EXPECT_EQ(item["Type"]["ValidValues"], expected) << "request " << request;
      EXPECT_EQ(item["Type"]["IndexedArray"],
                json({{"name", "transmitter_variables"}, {"kind", 8}}));
    }
  }
  // The edit action of the PV to QV codes stays one reference after repeated requests.
  Evaluated("secondary_variable_code");
  EXPECT_EQ(Evaluated("secondary_variable_code")["EditActions"],
            json::array({{{"name", "warning_message"}, {"kind", 4}}}));
}

}  // namespace
