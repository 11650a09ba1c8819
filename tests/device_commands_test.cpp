// The device's own commands 136 to 198 as the host sees them: number, operation, every
// transaction's data items in wire order, the response codes with their classes and texts, and
// the array paths through `sensor_variables` that follow the sensor index.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "command_forms.h"
#include "failing_calls.h"
#include "fixture.h"

namespace {

using command_forms::CodeClass;
using command_forms::Items;
using command_forms::ShortForms;
using command_forms::TextCase;
using nlohmann::json;
using platform::Variant;
using testing_support::HostTest;

// Both lists use one short notation, in wire order. A plain name is a variable, "+i" adds the info
// qualifier and "+ix" the info and index qualifiers. "@MEMBER" is a path through the sensor array,
// resolved by the sensor index, and "#1" is the constant 1. A request and a reply are compared
// whole, so a missing, extra or swapped item fails.
struct Tx {
  Items request;
  Items reply;
};

// One row of the expected catalogue. The tests below are driven by these rows, so a new command is
// covered by most of them once its row stands in the right place.
struct DeviceCommand {
  const char* name;
  int number;
  // In this table 0 goes with the reads and 1 with the writes, while 2 goes with
  // write_calibration_mode and clear_logged_status.
  int operation;
  std::vector<Tx> transactions;
  // Pairs of response code and class. The whole list is compared, so its order counts: ascending
  // by code, starting at {0, 0} and ending at {16, 4}.
  std::vector<CodeClass> codes;
};

// A reply: the two status items, then `rest`.
Items R(Items rest) {
  // The list was taken by value, so the insertion changes a private copy and shared lists such as
  // `levels` can be passed again. An empty list is valid: for clear_logged_status, R({}) leaves
  // just the two status items.
  rest.insert(rest.begin(), {"response_code", "device_status"});
  return rest;
}

// The variable whose value picks the sensor: 0 selects sensor 1, 1 selects sensor 2, and the tests
// use 2 as a value that selects none.
const char* const kIndex = "sensor_number_variable_code";
// In a request the index carries both qualifiers, which the host's JSON shows as IsInfo and
// IsIndex. In a reply the same variable stands without them.
const char* const kIndexRequest = "sensor_number_variable_code+ix";

// In catalogue order.
const std::vector<DeviceCommand>& DeviceCommands() {
  // Shared by the read and the write of the meter configuration; the write sends these items and
  // gets the same ones back in the same order.
  static const Items meter = {"meter_option", "meter_decimal_point", "meter_bar_graph"};
  // Written by command 155 and read back by 189. Changing the order here changes the expectation
  // for both.
  static const Items levels = {"high_alarm_value", "low_alarm_value", "high_sat_value",
                               "low_sat_value"};
  // Serves the request and reply of command 198 alone. The read, 196, has
  // drift_alert_historical_byte as an extra item between the option code and the limit, so it
  // spells out its own list.
  static const Items drift = {"drift_limit_units", "drift_alert_option_code", "drift_limit",
                              "drift_damping_value"};
  // R0 comes first, then A, B and C. The building order in the error cases below is the reverse, C
  // down to R0.
  static const Items coefficients = {"@SPECIAL_SENSOR_COEFF_R0", "@SPECIAL_SENSOR_COEFF_A",
                                     "@SPECIAL_SENSOR_COEFF_B", "@SPECIAL_SENSOR_COEFF_C"};
  // Puts the plain index before the paths of a reply; R then puts the status items before that. So
  // R(indexed({"@TWO_WIRE_OFFSET"})) gives response_code, device_status,
  // sensor_number_variable_code, @TWO_WIRE_OFFSET.
  auto indexed = [](Items paths) {
    paths.insert(paths.begin(), kIndex);
    return paths;
  };
  // The request counterpart of `indexed`, with the qualified form of the index in front. For
  // command 143 it yields three items: the index with +ix, @TRIM_UNITS+i and @UPPER_TRIM_VALUE. A
  // request that consists of the index alone is written as {kIndexRequest} instead.
  auto requested = [](Items paths) {
    paths.insert(paths.begin(), kIndexRequest);
    return paths;
  };
  // The code lists here are locals, which is fine because the static table below copies them when
  // it is first built and keeps no reference to them.
  const std::vector<CodeClass> statusOnly = {{0, 0}, {16, 4}};
  // Code 9 of class 3 is the invalid sensor number. In this table it belongs to exactly the
  // commands that have paths, so a new sensor-indexed read normally starts from this list.
  const std::vector<CodeClass> sensorRead = {{0, 0}, {5, 6}, {9, 3}, {16, 4}};
  // For writes of a single selection. Code 7 of class 4, the write protection, appears here and in
  // the other rows with operation 1 or 2, and in no row with operation 0.
  const std::vector<CodeClass> choiceWrite = {{0, 0}, {2, 6}, {5, 6}, {7, 4}, {16, 4}};
  // Both trim points share this list: too high (3), too low (4), trim type not set to user (10)
  // and invalid unit (12), beside the codes common to sensor-indexed writes.
  const std::vector<CodeClass> userTrim = {{0, 0}, {3, 3},  {4, 3},  {5, 6}, {7, 4},
                                           {9, 3}, {10, 6}, {12, 3}, {16, 4}};
  // The row order is part of the expectation, since the dump test matches row i with entry 35 + i
  // of the command list. The numbers ascend with gaps, for example from 153 to 155 and from 161 to
  // 174, so a number can't be derived from a row's position.
  static const std::vector<DeviceCommand> table = {
      {"read_2_wire_ohms_lead_correction",
       136,
       0,
       {{{kIndexRequest}, R(indexed({"@TWO_WIRE_OFFSET"}))}},
       sensorRead},
      {"write_2_wire_ohms_lead_correction",
       137,
       1,
       {{requested({"@TWO_WIRE_OFFSET"}), R(indexed({"@TWO_WIRE_OFFSET"}))}},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {7, 4}, {9, 3}, {16, 4}}},
      {"read_device_options", 138, 0, {{{}, R({"device_options"})}}, statusOnly},
      {"read_max_number_device_sensors", 139, 0, {{{}, R({"max_sensors"})}}, statusOnly},
      {"read_static_data_configuration",
       140,
       0,
       {{{kIndexRequest}, R(indexed({"@SENSOR_TYPE", "@SENSOR_CONN"}))},
        {{"#0"}, R({"#0", "sensor_1_type", "sensor_1_connection"})},
        {{"#1"}, R({"#1", "sensor_2_type", "sensor_2_connection"})}},
       sensorRead},
      {"write_static_data_configuration",
       141,
       1,
       {{requested({"@SENSOR_TYPE", "@SENSOR_CONN"}),
         R(indexed({"@SENSOR_TYPE", "@SENSOR_CONN"}))}},
       {{0, 0}, {5, 6}, {7, 4}, {8, 2}, {9, 3}, {10, 4}, {11, 3}, {12, 3}, {13, 4}, {16, 4}}},
      {"read_static_data_trim",
       142,
       0,
       {{requested({"@TRIM_UNITS"}),
         R(indexed({"@TRIM_UNITS", "@SENSOR_CALIB", "@UPPER_TRIM_LIMIT", "@LOWER_TRIM_LIMIT",
                    "@UPPER_TRIM_VALUE", "@LOWER_TRIM_VALUE"}))}},
       {{0, 0}, {5, 6}, {9, 3}, {12, 3}, {16, 4}}},
      {"write_user_trim_upper",
       143,
       1,
       {{requested({"@TRIM_UNITS+i", "@UPPER_TRIM_VALUE"}),
         R(indexed({"@TRIM_UNITS", "@UPPER_TRIM_VALUE"}))}},
       userTrim},
      {"write_user_trim_lower",
       144,
       1,
       {{requested({"@TRIM_UNITS+i", "@LOWER_TRIM_VALUE"}),
         R(indexed({"@TRIM_UNITS", "@LOWER_TRIM_VALUE"}))}},
       userTrim},
      {"write_calibration_mode",
       145,
       2,
       {{requested({"@SENSOR_CALIB"}), R(indexed({"@SENSOR_CALIB"}))}},
       {{0, 0}, {5, 6}, {7, 4}, {9, 3}, {12, 3}, {16, 4}}},
      {"read_trim_units", 146, 0, {{{kIndexRequest}, R(indexed({"@TRIM_UNITS"}))}}, sensorRead},
      {"write_tc_degradation_threshold",
       147,
       1,
       {{requested({"@TC_DEGRA_THRESHOLD"}), R(indexed({"@TC_DEGRA_THRESHOLD"}))}},
       {{0, 0}, {5, 6}, {7, 4}, {9, 3}, {16, 4}}},
      {"read_tc_degra_threshold_mode",
       148,
       0,
       {{{kIndexRequest}, R(indexed({"@TC_DEGRA_THRESHOLD", "@TC_DEGRA_MODE", "@TC_RESISTANCE"}))}},
       sensorRead},
      {"write_tc_degradation_mode",
       149,
       1,
       {{requested({"@TC_DEGRA_MODE"}), R(indexed({"@TC_DEGRA_MODE"}))}},
       {{0, 0}, {5, 6}, {7, 4}, {9, 3}, {10, 3}, {16, 4}}},
      {"read_a_to_d_conversion_info", 150, 0, {{{}, R({"a_to_d_conversion_info"})}}, statusOnly},
      {"write_a_to_d_conversion_info",
       151,
       1,
       {{{"a_to_d_conversion_info"}, R({"a_to_d_conversion_info"})}},
       {{0, 0}, {2, 3}, {5, 6}, {7, 4}, {16, 4}}},
      {"read_meter_configuration", 152, 0, {{{}, R(meter)}}, statusOnly},
      {"write_meter_configuration",
       153,
       1,
       {{meter, R(meter)}},
       {{0, 0}, {5, 6}, {7, 4}, {11, 3}, {12, 3}, {13, 3}, {16, 4}}},
      {"write_alarm_levels",
       155,
       1,
       {{levels, R(levels)}},
       {{0, 0}, {5, 6}, {7, 4}, {10, 3}, {11, 3}, {12, 3}, {13, 3}, {16, 4}}},
      {"read_suspend_non_pv_alarm_mode",
       160,
       0,
       {{{}, R({"suspend_non_pv_alarm_mode"})}},
       statusOnly},
      {"write_suspend_non_pv_alarm_mode",
       161,
       1,
       {{{"suspend_non_pv_alarm_mode"}, R({"suspend_non_pv_alarm_mode"})}},
       {{0, 0}, {2, 6}, {5, 6}, {7, 4}, {10, 4}, {16, 4}}},
      {"read_special_sensor_coeff",
       174,
       0,
       {{{kIndexRequest}, R(indexed(coefficients))}},
       {{0, 0}, {2, 6}, {5, 6}, {9, 3}, {16, 4}}},
      {"write_special_sensor_coeff",
       175,
       1,
       {{requested(coefficients), R(indexed(coefficients))}},
       {{0, 0}, {5, 6}, {7, 4}, {9, 3}, {10, 3}, {16, 4}}},
      {"read_open_sensor_holdoff_mode",
       176,
       0,
       {{{}, R({"open_sensor_holdoff_mode"})}},
       statusOnly},
      {"write_open_sensor_holdoff_mode",
       177,
       1,
       {{{"open_sensor_holdoff_mode"}, R({"open_sensor_holdoff_mode"})}},
       choiceWrite},
      {"read_logged_status",
       178,
       0,
       {{{},
         R({"logged_status_0", "logged_status_1", "logged_status_2", "logged_status_3",
            "logged_status_4"})}},
       {{0, 0}, {8, 2}, {16, 4}}},
      {"clear_logged_status", 179, 2, {{{}, R({})}}, {{0, 0}, {7, 4}, {8, 2}, {16, 4}}},
      {"read_calibrator_mode", 180, 0, {{{}, R({"calibrator_mode"})}}, statusOnly},
      {"write_calibrator_mode",
       181,
       1,
       {{{"calibrator_mode"}, R({"calibrator_mode"})}},
       choiceWrite},
      {"read_output_response_mode",
       186,
       0,
       {{{"#1"}, R({"output_response_mode", "output_response_threshold"})}},
       statusOnly},
      {"write_output_response_mode",
       187,
       1,
       {{{"output_response_mode"}, R({"output_response_mode"})}},
       choiceWrite},
      {"write_output_response_threshold",
       188,
       1,
       {{{"output_response_threshold", "#1"}, R({"output_response_threshold"})}},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {7, 4}, {16, 4}}},
      {"read_alarm_levels", 189, 0, {{{}, R(levels)}}, statusOnly},
      {"read_drift_alert_options",
       196,
       0,
       {{{"sensor1_digital_units+i"},
         R({"drift_limit_units", "drift_alert_option_code", "drift_alert_historical_byte",
            "drift_limit", "drift_damping_value"})}},
       {{0, 0}, {5, 6}, {12, 3}, {16, 4}}},
      {"write_drift_alert_options",
       198,
       1,
       {{drift, R(drift)}},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {7, 4}, {8, 1}, {10, 3}, {12, 3}, {13, 3}, {16, 4}}},
  };
  return table;
}

// Decides from the table which commands depend on the sensor index: those with at least one item
// starting with '@', in any transaction. For command 140 the paths of transaction 0 are enough,
// although the other two transactions use constants.
bool HasPaths(const DeviceCommand& c) {
  for (const Tx& t : c.transactions)
    for (const Items* list : {&t.request, &t.reply})
      for (const std::string& item : *list)
        if (item[0] == '@') return true;
  return false;
}

using DeviceCommandsTest = HostTest;

TEST_F(DeviceCommandsTest, EveryCommandHasItsNumberOperationTransactionsAndCodes) {
  // The loop below can check only the rows that exist, so the count catches one dropped by
  // accident. It has to be raised along with the table, as does the total of 70 in the dump test.
  ASSERT_EQ(DeviceCommands().size(), 35u);
  for (const DeviceCommand& c : DeviceCommands()) {
    // Adds the command's name to each failure in this pass, without which a mismatch in the loop
    // could not be told apart from one in another row.
    SCOPED_TRACE(c.name);
    const json cmd = Evaluated(c.name);
    EXPECT_EQ(cmd.at("kind"), 1);
    EXPECT_EQ(cmd.at("Number"), c.number);
    EXPECT_EQ(cmd.at("Operation"), c.operation);
    const json& transactions = cmd.at("Transactions");
    // Fatal on purpose: the loop indexes c.transactions with the host's count, and a longer list
    // from the host would run past the end of the expected one.
    ASSERT_EQ(transactions.size(), c.transactions.size());
    for (std::size_t i = 0; i < transactions.size(); ++i) {
      const json& t = transactions[i];
      // A transaction's number has to equal its position, so the three of command 140 must come as
      // 0, 1 and 2.
      EXPECT_EQ(t.at("Number"), static_cast<int>(i));
      ASSERT_TRUE(t.at("Request").is_array()) << "an empty request is still an attached list";
      // Reading a const json with operator[] requires the key to exist. The at("Request") call
      // just above throws when it is missing, so this line is reached only with the key present.
      EXPECT_EQ(ShortForms(t["Request"], c.transactions[i].request), c.transactions[i].request);
      EXPECT_EQ(ShortForms(t.at("Reply"), c.transactions[i].reply), c.transactions[i].reply);
    }
    EXPECT_EQ(command_forms::Codes(cmd), c.codes);
    // A command without paths names its variables directly or uses constants, so building it must
    // not ask the kernel or the component model for anything. Commands with paths are left out
    // because they have to look up the array and the index.
    if (!HasPaths(c)) {
      for (const std::string& line : host().Log()) {
        EXPECT_EQ(line.find("IHartKernel."), std::string::npos) << line;
        EXPECT_EQ(line.find("IHartComponentModel."), std::string::npos) << line;
      }
    }
  }
}

// The dump holds them as the last 35 of the 70 commands, in catalogue order.
TEST_F(DeviceCommandsTest, TheDumpShowsEveryCommandInCatalogueOrder) {
  // Evaluates the catalogue first, because the loop below reads the number of each command from
  // the dump, not just its name.
  ASSERT_EQ(host().EvaluateAll(), S_OK);
  // Kept in a named object because `list` below is a reference into it.
  const json dump = host().Dump();
  const json& list = dump.at("CommandList");
  // Fatal, since the loop reads up to index 69: 35 entries before the device's own commands and
  // then the 35 of the table.
  ASSERT_EQ(list.size(), 70u);
  for (std::size_t i = 0; i < DeviceCommands().size(); ++i) {
    const DeviceCommand& c = DeviceCommands()[i];
    // The list entry is just a reference by name and kind; the command's content is under "items".
    // With i = 0 this expects read_2_wire_ohms_lead_correction at entry 35, and with i = 34
    // write_drift_alert_options at entry 69.
    EXPECT_EQ(list[35 + i], (json{{"name", c.name}, {"kind", 1}}));
    EXPECT_EQ(dump.at("items").at(c.name).at("Number"), c.number) << c.name;
  }
}

// Codes whose text or class differs from one command to another, byte for byte; the texts
// without language variants reach the host as the English text alone.
constexpr TextCase kTexts[] = {
    {"read_2_wire_ohms_lead_correction", 9, 3, "Invalid Sensor Number"},
    {"write_static_data_configuration", 8, 2,
     "Unit, 4 & 20 mA set to new sensor limits|fr|Unit\u00e9 + 4 & 20 mA r\u00e9gl\u00e9s aux "
     "lim pour nouveau capteur|de|Einh.,4 & 20 mA auf neue Me\u00dfb.grenz.ges.|kt|tanni, 4 & 20 "
     ".b.mA.e.wo atarasiisennsa-rimiltutoni hennkousimasita"},
    {"read_logged_status", 8, 2,
     "Update In progress|fr|Mise \u00e0 jour en cours|de|Aktualis.in Arbeit|kt|altupude-to "
     "ziltukoutyuudesu"},
    {"clear_logged_status", 8, 2,
     "Update In progress|fr|Mise \u00e0 jour en cours|de|Aktualis.in Arbeit|kt|altupude-to "
     "ziltukoutyuudesu"},
    {"write_drift_alert_options", 8, 1,
     "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf "
     "n\u00e4chstm\u00f6gl.Wert gesetzt|kt|tikai ataini seltutosimasu"},
    {"write_static_data_configuration", 10, 4, "No special sensor available"},
    {"write_user_trim_upper", 10, 6,
     "Trim type not set to user|fr|Type d'ajustage non pour utilisateur|de|Abgleichart "
     "ni.Anwender|kt|torimutaipuga yu-za-ni senntakusareteimasenn"},
    {"write_user_trim_lower", 10, 6,
     "Trim type not set to user|fr|Type d'ajustage non pour utilisateur|de|Abgleichart "
     "ni.Anwender|kt|torimutaipuga yu-za-ni senntakusareteimasenn"},
    {"write_tc_degradation_mode", 10, 3, "Invalid T/c Degradation Mode"},
    {"write_alarm_levels", 10, 3, "Invalid High Alarm Value"},
    {"write_suspend_non_pv_alarm_mode", 10, 4, "Invalid Config for Hot Backup"},
    {"write_special_sensor_coeff", 10, 3, "R0 Out of Limits"},
    {"write_drift_alert_options", 10, 3, "Invalid Config for Drift Alert"},
    {"write_static_data_configuration", 11, 3,
     "Invalid sensor type code|fr|Mauvais code type de capteur|de|Ung\u00fclt.Code:Typ "
     "Sensor|kt|mukouna sennsa-taipu ko-dodesu"},
    {"write_meter_configuration", 11, 3, "Invalid decimal point option"},
    {"write_alarm_levels", 11, 3, "Invalid High Saturation Value"},
    {"write_static_data_configuration", 12, 3,
     "Invalid sensor connection code|fr|Mauvais code connexion capteur|de|Ung\u00fclt.Code:Sensor-"
     "Anschlu\u00df|kt|mukouna sennsa- setuzoku ko-dodesu"},
    {"read_static_data_trim", 12, 3,
     "Invalid trim point unit code|fr|Mauvais code unit\u00e9 de point d'ajustage|de|Ung\u00fclt."
     "Code:Einh.Abgleichpkt|kt|mukouna torimu poinnto tanniko-dodesu"},
    {"write_user_trim_upper", 12, 3,
     "Invalid trim point unit code|fr|Mauvais code unit\u00e9 de point d'ajustage|de|Ung\u00fclt."
     "Code:Einh.Abgleichpkt|kt|mukouna torimu poinnto tanniko-dodesu"},
    {"write_user_trim_lower", 12, 3,
     "Invalid trim point unit code|fr|Mauvais code unit\u00e9 de point d'ajustage|de|Ung\u00fclt."
     "Code:Einh.Abgleichpkt|kt|mukouna torimu poinnto tanniko-dodesu"},
    {"write_drift_alert_options", 12, 3,
     "Invalid unit|fr|Mauvaise unit\u00e9|de|Ung\u00fclt.phys.Einh|kt|mukouna tannidesu"},
    {"write_calibration_mode", 12, 3, "Invalid Calibration Mode"},
    {"write_meter_configuration", 12, 3, "Invalid bar graph option"},
    {"write_alarm_levels", 12, 3, "Invalid Low Alarm Value"},
    {"read_drift_alert_options", 12, 3,
     "Invalid unit|fr|Mauvaise unit\u00e9|de|Ung\u00fclt.phys.Einh|kt|mukouna tannidesu"},
    {"write_static_data_configuration", 13, 4, "Drift Alert or Hot Backup Enabled"},
    {"write_meter_configuration", 13, 3, "Invalid meter display code"},
    {"write_alarm_levels", 13, 3, "Invalid Low Saturation Value"},
    {"write_drift_alert_options", 13, 3, "Invalid Drift Alert Mode"},
    {"write_a_to_d_conversion_info", 2, 3,
     "Invalid selection|fr|Mauvaise s\u00e9lection|de|Ung\u00fcltige Wahl|kt|mukouna "
     "senntakudesu"},
    {"read_special_sensor_coeff", 2, 6,
     "Invalid selection|fr|Mauvaise s\u00e9lection|de|Ung\u00fcltige Wahl|kt|mukouna "
     "senntakudesu"},
    {"write_2_wire_ohms_lead_correction", 3, 3,
     "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"},
    {"write_output_response_threshold", 4, 3,
     "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"},
    {"write_tc_degradation_threshold", 5, 6,
     "Too few data bytes received|fr|Trop peu d'octets re\u00e7us|de|Zu wenig Datenbytes "
     "empfang|kt|tadasiku tuusinnsaremasenndesita"},
    {"clear_logged_status", 7, 4,
     "In write protect mode|fr|En mode protection d'\u00e9criture|de|Schreibschutz aktiv|kt|"
     "kakikomikinnsi mo-do"},
    {"read_device_options", 0, 0,
     "No specific error|fr|Pas d'erreur sp\u00e9cifique|de|Kein spez.Fehler|kt|tokuteino era-ha "
     "arimasenn"},
    {"write_drift_alert_options", 16, 4,
     "Access restricted|fr|Acc\u00e8s limit\u00e9|de|Zugriff eingeschr|kt|"
     "siyouseigennsareteimasu"},
};

TEST_F(DeviceCommandsTest, ResponseTextsBelongToTheirCommand) {
  // A fatal assertion inside a helper returns from that helper alone, so the macro is needed to
  // end the test as well.
  ASSERT_NO_FATAL_FAILURE(command_forms::ExpectTexts(host(), kTexts));
}

}  // namespace

// The array paths of the sensor-indexed commands: what they name for each sensor, and what
// they report, in which order, when the index selects no sensor.

namespace {

// "@MEMBER" or "@MEMBER+i" of the command table: the variable that MEMBER names in the
// collection of sensor n, as the host holds it.
std::string SensorVariable(const refhost::Host& host, const std::string& item, int sensor) {
  // Strips the '@' and any qualifier. In "@TRIM_UNITS+i" the '+' is at 11, so 10 characters from
  // position 1 give "TRIM_UNITS". Without a '+', find returns npos, and the huge length that
  // results is cut by substr to the rest of the string.
  const std::string member = item.substr(1, item.find('+') - 1);
  // The lookup goes through the host's own collection instead of a list of names kept here. For
  // sensor 2 the collection is sensor_2_variables, where UPPER_TRIM_VALUE leads to
  // sensor_2_upper_trim_point_value.
  const json collection = host.ItemJson("sensor_" + std::to_string(sensor) + "_variables");
  for (const json& m : collection.at("Members"))
    if (m.at("Name") == member) return m.at("Reference").at("name");
  // Non-fatal because the fatal macros can't be used in a function that returns a value. The empty
  // name returned next then also shows up as a mismatch in the caller's comparison.
  ADD_FAILURE() << "no member " << member;
  return {};
}

// The path items of transaction 0 of a command's last evaluation, request first, each list in wire
// order: what the table expects for sensor n (0: "(none)" for every item), and what was written.
std::pair<std::vector<std::string>, std::vector<std::string>> PathItems(const refhost::Host& host,
                                                                        const DeviceCommand& c,
                                                                        const json& written,
                                                                        int sensor) {
  // Filled in step, one entry in each per path item, so equal positions in the two lists describe
  // the same item.
  std::vector<std::string> expected, actual;
  const json& transactions = written.at("Transactions");
  // Counts back from the end, so that transactions left from earlier evaluations are skipped: with
  // six entries for command 140, 6 - 3 gives index 3, the start of the second evaluation. With
  // fewer entries than expected the unsigned difference wraps round and at() throws.
  const json& t = transactions.at(transactions.size() - c.transactions.size());
  // Transaction 0 is enough because no row of the table has a path in a later transaction.
  for (auto [list, items] : {std::pair{"Request", &c.transactions[0].request},
                             std::pair{"Reply", &c.transactions[0].reply}})
    for (std::size_t i = 0; i < items->size(); ++i)
      if ((*items)[i][0] == '@') {
        // Sensor 0 stands for no sensor, so no collection is looked up and the placeholder is
        // expected. It must be the same text as the one used for a null reference below.
        expected.push_back(sensor ? SensorVariable(host, (*items)[i], sensor) : "(none)");
        // Uses the item's position in the table as its position in the host's list, which holds as
        // long as both are in wire order, the status items and the index included.
        const json& ref = t.at(list).at(i).at("Reference");
        actual.push_back(ref.is_null() ? "(none)" : ref.at("name").get<std::string>());
      }
  return {expected, actual};
}

// Index 0 selects sensor 1 and index 1 sensor 2; each evaluation follows the index of that
// moment, nothing of an earlier one is reused, and nothing is reported.
TEST_F(DeviceCommandsTest, PathsNameTheVariablesOfTheSelectedSensor) {
  for (const DeviceCommand& c : DeviceCommands()) {
    if (!HasPaths(c)) continue;
    SCOPED_TRACE(c.name);
    // The return to 0 matters: a path resolved once and then kept would pass for 0 and might pass
    // for 1, but would fail when sensor 1 is selected again.
    for (int index : {0, 1, 0}) {
      host().SetValue(kIndex, Variant::I2(static_cast<std::int16_t>(index)));
      // The index counts from 0 while the sensor names count from 1, hence the + 1: index 1
      // expects the variables of sensor_2_variables.
      const auto [expected, actual] = PathItems(host(), c, Evaluated(c.name), index + 1);
      EXPECT_EQ(actual, expected) << "index " << index;
    }
  }
  // Checked once after the loops, so it covers the evaluations of all sensor-indexed commands with
  // both sensors.
  EXPECT_TRUE(host().Errors().empty());
}

// Builds the expected message for one path item from its line and column. The file name is a raw
// string, so the doubled backslashes really are two characters each in the text that is compared.
std::string DeviceMessage(std::pair<int, int> site) {
  return command_forms::SiteMessage(
      R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl)",
      site, "reference evaluates to Nothing");
}

// One sensor-indexed command with the place of each of its paths. Within a list the lines run
// downwards, because building starts at the last item: read_static_data_trim has 4063 for its
// request, then 4074 down to 4069 for its reply.
struct SiteCase {
  const char* command;
  std::vector<std::pair<int, int>> sites;  // line and column, in the order items are built
};

// With an index that selects no sensor, every path item reports its own message twice, in the
// order the items are built (the request before the reply, each list from its last item to its
// first); each keeps its place with no reference, and the request succeeds.
TEST_F(DeviceCommandsTest, AnIndexWithoutSensorReportsEveryPathInBuildingOrder) {
  // The number of sites must match the number of '@' items of the command in the table, request
  // and reply together: eight for write_special_sensor_coeff, four coefficients in each direction.
  const std::vector<SiteCase> cases = {
      {"read_2_wire_ohms_lead_correction", {{3867, 58}}},
      {"write_2_wire_ohms_lead_correction", {{3889, 59}, {3895, 59}}},
      {"read_static_data_configuration", {{3973, 59}, {3972, 59}}},
      {"write_static_data_configuration", {{4028, 58}, {4027, 58}, {4035, 58}, {4034, 58}}},
      {"read_static_data_trim",
       {{4063, 58}, {4074, 58}, {4073, 58}, {4072, 58}, {4071, 58}, {4070, 58}, {4069, 58}}},
      {"write_user_trim_upper", {{4098, 58}, {4097, 58}, {4105, 58}, {4104, 58}}},
      {"write_user_trim_lower", {{4133, 58}, {4132, 58}, {4140, 58}, {4139, 58}}},
      {"write_calibration_mode", {{4167, 58}, {4173, 58}}},
      {"read_trim_units", {{4202, 58}}},
      {"write_tc_degradation_threshold", {{4224, 59}, {4230, 59}}},
      {"read_tc_degra_threshold_mode", {{4260, 59}, {4259, 59}, {4258, 59}}},
      {"write_tc_degradation_mode", {{4282, 59}, {4288, 59}}},
      {"read_special_sensor_coeff", {{4513, 58}, {4512, 58}, {4511, 58}, {4510, 58}}},
      {"write_special_sensor_coeff",
       {{4539, 58},
        {4538, 58},
        {4537, 58},
        {4536, 58},
        {4548, 58},
        {4547, 58},
        {4546, 58},
        {4545, 58}}},
  };
  // Counts the table's commands with paths, 14 of them, so that a sensor-indexed command added to
  // the table without its sites here fails the test instead of going unchecked.
  std::size_t indexed = 0;
  for (const DeviceCommand& c : DeviceCommands()) indexed += HasPaths(c) ? 1 : 0;
  ASSERT_EQ(cases.size(), indexed) << "every sensor-indexed command";

  // Indexes 0 and 1 belong to the two sensors, so 2 is the first value past them. It stays set for
  // all cases.
  host().SetValue(kIndex, Variant::I2(2));
  for (const SiteCase& s : cases) {
    SCOPED_TRACE(s.command);
    const DeviceCommand* c = nullptr;
    // Finds the table row by name, since the cases hold only what the table lacks. The assertion
    // after the loop is fatal because the pointer is dereferenced further down.
    for (const DeviceCommand& d : DeviceCommands())
      if (std::string(d.name) == s.command) c = &d;
    ASSERT_NE(c, nullptr);
    std::vector<std::string> expected;
    for (auto site : s.sites) expected.insert(expected.end(), 2, DeviceMessage(site));
    // The error list grows over the cases, so its length before the evaluation marks where this
    // command's own messages begin.
    const std::size_t before = host().Errors().size();
    const json cmd = Evaluated(s.command);
    // Held in a local so that both iterators of the range below come from the same vector.
    const std::vector<std::string> all = host().Errors();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        expected);
    // With sensor 0 the expected list is "(none)" throughout, but it still has one entry per path,
    // so an item that was dropped instead of left empty would be noticed.
    const auto [none, actual] = PathItems(host(), *c, cmd, 0);
    EXPECT_EQ(actual, none) << "every path item keeps its place with no reference";
    // Everything else is as complete as with a sensor selected.
    const json& transactions = cmd.at("Transactions");
    ASSERT_EQ(transactions.size(), c->transactions.size());
    for (std::size_t i = 0; i < transactions.size(); ++i) {
      EXPECT_EQ(ShortForms(transactions[i].at("Request"), c->transactions[i].request),
                c->transactions[i].request);
      EXPECT_EQ(ShortForms(transactions[i].at("Reply"), c->transactions[i].reply),
                c->transactions[i].reply);
    }
    // Covers all items of the first transaction, the index and the status items as well as the
    // paths. It relies on there being no constants among them, as there are none in transaction 0
    // of these commands: a constant item has no "Mask" member, and at() would throw.
    for (const char* list : {"Request", "Reply"})
      for (const json& item : transactions[0].at(list))
        EXPECT_EQ(item.at("Mask"), 0) << "the mask follows an empty reference too";
    EXPECT_EQ(command_forms::Codes(cmd), c->codes);
  }
}

// Command 140 describes the selected sensor in its first transaction and both sensors by a
// constant sensor number in the other two, which resolve nothing and report nothing.
TEST_F(DeviceCommandsTest, ReadStaticDataConfigurationHasThreeTransactions) {
  auto ref = [](const char* name) { return json{{"name", name}, {"kind", 0}}; };
  // A variable without qualifiers. Comparison is exact, so an unexpected IsInfo or IsIndex key in
  // the host's item makes it unequal.
  auto item = [&](const char* name) {
    return json{{"Kind", 1}, {"Reference", ref(name)}, {"Mask", 0}};
  };
  // A constant has a value but neither a reference nor a mask. The value is tagged I2, the same
  // type the index variable is set with.
  auto constant = [](int value) { return json{{"Kind", 0}, {"ConstantValue", {{"I2", value}}}}; };
  const json status = {item("response_code"), item("device_status")};
  // Starts from a copy of the status items, so the shared `status` stays unchanged between calls.
  auto reply = [&](std::initializer_list<json> rest) {
    json list = status;
    for (const json& i : rest) list.push_back(i);
    return list;
  };
  // The two transactions that don't depend on the index. The constant follows the same numbering
  // as the index, 0 for sensor 1 and 1 for sensor 2, and the reply repeats it where transaction 0
  // has the index variable.
  const json fixed = {
      {{"Number", 1},
       {"Request", {constant(0)}},
       {"Reply", reply({constant(0), item("sensor_1_type"), item("sensor_1_connection")})}},
      {{"Number", 2},
       {"Request", {constant(1)}},
       {"Reply", reply({constant(1), item("sensor_2_type"), item("sensor_2_connection")})}},
  };
  // The full form of what the table writes as "+ix". The keys are added to the plain item, which
  // the reply of transaction 0 uses without them.
  json index = item(kIndex);
  index["IsInfo"] = true;
  index["IsIndex"] = true;
  // What transaction 0 must be when index 1 is set: its paths resolve to the same two variables
  // that transaction 2 names directly.
  const json selected = {
      {"Number", 0},
      {"Request", {index}},
      {"Reply", reply({item(kIndex), item("sensor_2_type"), item("sensor_2_connection")})}};

  host().SetValue(kIndex, Variant::I2(1));
  const json cmd = Evaluated("read_static_data_configuration");
  // Compares the whole array, which also proves that no further transaction follows the three.
  EXPECT_EQ(cmd.at("Transactions"), (json{selected, fixed[0], fixed[1]}));

  // Transactions 1 and 2 make no call on the kernel or the error log, whatever the index.
  for (int value : {1, 2}) {
    SCOPED_TRACE("index " + std::to_string(value));
    host().SetValue(kIndex, Variant::I2(static_cast<std::int16_t>(value)));
    const json again = Evaluated("read_static_data_configuration");
    const std::vector<std::string>& log = host().Log();
    // The call that numbers transaction 1 marks the border: what comes before it belongs to
    // transaction 0, which does go to the kernel for its paths. The search takes the first match,
    // so it relies on the log starting with this evaluation.
    auto first = std::find(log.begin(), log.end(), "IHartTransaction.put_Number(1)");
    // Must be fatal; without the marker the loop below would run over nothing and pass.
    ASSERT_NE(first, log.end());
    for (auto line = first; line != log.end(); ++line) {
      EXPECT_EQ(line->find("IHartKernel."), std::string::npos) << *line;
      EXPECT_EQ(line->find("IHartComponentModel."), std::string::npos) << *line;
    }
    const json& transactions = again.at("Transactions");
    // A minimum rather than an exact count, because this command has been evaluated before on the
    // same host. The last two entries are the ones compared, and the check keeps size() - 2 from
    // wrapping round.
    ASSERT_GE(transactions.size(), 3u);
    EXPECT_EQ(transactions[transactions.size() - 2], fixed[0]);
    EXPECT_EQ(transactions.back(), fixed[1]);
  }
}

// Every host call of command 143 for sensor 2, in order: the units path with the info
// qualifier after its mask, the index with both qualifiers, each list from its last item.
TEST_F(DeviceCommandsTest, WriteUserTrimUpperMakesExactlyTheseCalls) {
  host().SetValue(kIndex, Variant::I2(1));
  Evaluated("write_user_trim_upper");
  command_forms::CommandLog expected(143, 1);
  // Fixes the parts that are the same for all paths here: the array, the index variable, its value
  // as "I2:1", which must agree with the value set above, and the collection of sensor 2. Member,
  // resulting variable and info qualifier remain to be given.
  auto path = [&](const char* member, const char* variable, bool info) {
    expected.Path("sensor_variables", kIndex, "I2:1", "sensor_2_variables", member, variable, info);
  };
  expected.Transaction(0);
  expected.List("Request");
  // Last on the wire and therefore built first; the units and then the index follow.
  path("UPPER_TRIM_VALUE", "sensor_2_upper_trim_point_value", false);
  path("TRIM_UNITS", "sensor_2_upper_lower_trim_units", true);
  // The index is named directly, not through a path. The two flags are its info and index
  // qualifiers, which the reply below leaves out.
  expected.Named(kIndex, true, true);
  expected.List("Reply");
  path("UPPER_TRIM_VALUE", "sensor_2_upper_trim_point_value", false);
  path("TRIM_UNITS", "sensor_2_upper_lower_trim_units", false);
  expected.Named(kIndex);
  expected.Named("device_status");
  // First on the wire, so the last item built of the reply.
  expected.Named("response_code");
  expected.EndTransaction();
  // The codes follow once the transaction is finished. They are the `userTrim` list of the table,
  // written out because that one is local to DeviceCommands.
  expected.Codes({{0, 0}, {3, 3}, {4, 3}, {5, 6}, {7, 4}, {9, 3}, {10, 6}, {12, 3}, {16, 4}});
  ASSERT_NO_FATAL_FAILURE(expected.Expect(host().Log()));
}

// A failing call at each point of a path-heavy command ends the request with that call's code,
// both with every path resolved and with every path reported (the fixture checks for leaks).
TEST_F(DeviceCommandsTest, AFailingCallAnywhereEndsTheRequest) {
  // Index 1 resolves all eight paths of the command, and index 2 sends them through the error
  // reports, which adds other calls that can fail.
  for (int index : {1, 2}) {
    SCOPED_TRACE("index " + std::to_string(index));
    // Comes before SetValue, because the index has to be set on the host that this pass uses.
    StartHost(true);
    host().SetValue(kIndex, Variant::I2(static_cast<std::int16_t>(index)));
    ASSERT_NO_FATAL_FAILURE(
        testing_support::ExpectEveryCallEndsTheRequest(host(), "write_special_sensor_coeff"));
  }
  // Runs on the host of the last pass, where the index is still 2, so the paths of transaction 0
  // report while the other two transactions go through their constants.
  ASSERT_NO_FATAL_FAILURE(
      testing_support::ExpectEveryCallEndsTheRequest(host(), "read_static_data_configuration"));
}

// The item array and the index variable are used as the kernel returns them: when either is
// missing, the request ends with E_POINTER and reports nothing.
TEST_F(DeviceCommandsTest, AMissingArrayOrIndexVariableEndsTheRequest) {
  // The flag and its negation are passed together, so exactly one of the two is missing in each
  // pass: the item array with false, the index variable with true.
  for (bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "no index variable" : "no item array");
    StartHost(false);
    ASSERT_NO_FATAL_FAILURE(command_forms::RegisterCommandsWith(host(), arrays, !arrays));
    // Command 146 is the smallest case, with the index as its whole request and a single path in
    // its reply.
    EXPECT_EQ(host().Evaluate("read_trim_units"), E_POINTER);
    EXPECT_TRUE(host().Errors().empty());
    // Shows that the failure comes from the paths and not from the reduced registration: this
    // command names only variables and succeeds on the same host.
    EXPECT_EQ(host().Evaluate("read_device_options"), S_OK)
        << "commands without paths need neither";
  }
}

}  // namespace

namespace {

// The texts of the device's commands' codes and classes where a command gives none of its own
// (the cases of kTexts), beside those every command shares.
constexpr command_forms::DefaultText kDeviceDefaultTexts[] = {
    {9, 3, "Invalid Sensor Number"},
};

// Every code of every device command, byte for byte: its command's own text where it has one,
// otherwise the text of its code and class.
TEST_F(DeviceCommandsTest, EveryResponseCodeCarriesItsWholeText) {
  // Taken from the table, so a command added there has its texts checked without a change here.
  std::vector<std::string> names;
  for (const DeviceCommand& c : DeviceCommands()) names.push_back(c.name);
  // The command's own rows go in apart from the defaults. For instance, code 9 of read_trim_units
  // has no row in kTexts and falls back to "Invalid Sensor Number", while code 10 of
  // write_alarm_levels has its own, "Invalid High Alarm Value".
  command_forms::ExpectEveryCodeText(host(), names, kTexts,
                                     {command_forms::kSharedDefaultTexts, kDeviceDefaultTexts});
}

}  // namespace
