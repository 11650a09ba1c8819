// The 53 menus as the host sees them: labels, items in order with their references and options,
// the three menu trees, array paths into the dynamic variables with their reference
// diagnostics, the exact host-call order, repeated requests and failing host calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "failing_calls.h"
#include "fixture.h"
#include "stage.h"

namespace {

using nlohmann::json;
using platform::Variant;
using refhost::Fault;
using testing_support::HostTest;
using testing_support::Stage;

// An item reference in short form, "name/kind", or "(none)" for an empty one.
std::string Short(const json& ref) {
  if (ref.is_null()) return "(none)";
  return ref.at("name").get<std::string>() + "/" + ref.at("kind").dump();
}

struct MenuCase {
  const char* name;
  const char* label;
  std::size_t items;
  const char* first;  // in the host's usual state: PV on sensor 1, SV sensor 2, TV terminal,
  const char* last;   // QV differential
  int displayValue;   // items with OptionDisplayValue
  int readOnly;       // items with OptionReadOnly
};

const std::vector<MenuCase>& Menus() {
  static const std::vector<MenuCase> cases = {
      {"root_menu", "Online|fr|Exploitation|de|Online|kt|onnrainn", 7, "device_setup/2",
       "sensor1_upper_range_value/0", 6, 4},
      {"hot_key", "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", 6,
       "sensor1_digital_units/0", "sensor1_upper_sensor_limit/0", 6, 2},
      {"upload_variables", "upload list", 26, "sensor_1_type/0", "message/0", 0, 0},
      {"device_setup",
       "Device setup|fr|Config. instrument|de|Geräte Einstellng|kt|debaisu seltutoaltupu", 4,
       "process_variables/2", "reviews/2", 0, 0},
      {"process_variables",
       "Process variables|fr|Variables procédé|de|Prozeßvariablen|kt|purosesu bariaburu", 10,
       "MENU_transmitter_variables/2", "sensor1_damping_value/0", 9, 9},
      {"MENU_transmitter_variables", "Device Variables", 6, "sensor1_digital_value/0",
       "first_good_digital_value/0", 6, 6},
      {"diag_service",
       "Diag/Service|fr|Diag. et réglages|de|Diagnose/Service|kt|zikosinndann/sa-bisu", 2,
       "test_device/2", "calibration/2", 0, 0},
      {"test_device", "Test device|fr|Test instrument|de|Gerät testen|kt|tesuto debaisu", 6,
       "loop_test/4", "clear_log/4", 0, 0},
      {"status_display", "Status|fr|Etat|de|Zustand|kt|sute-tasu", 5, "MENU_status_byte_0/2",
       "MENU_status_byte_4/2", 0, 5},
      {"MENU_status_byte_0", "Micro Board", 1, "xmtr_specific_status_0/0",
       "xmtr_specific_status_0/0", 1, 1},
      {"MENU_status_byte_1", "A/D", 1, "xmtr_specific_status_1/0", "xmtr_specific_status_1/0", 1,
       1},
      {"MENU_status_byte_2", "Operation", 1, "xmtr_specific_status_2/0", "xmtr_specific_status_2/0",
       1, 1},
      {"MENU_status_byte_3", "Summary Byte", 1, "xmtr_specific_status_3/0",
       "xmtr_specific_status_3/0", 1, 1},
      {"MENU_status_byte_4", "Sensor Info", 1, "xmtr_specific_status_4/0",
       "xmtr_specific_status_4/0", 1, 1},
      {"calibration", "Calibration|fr|Etalonnage|de|Einstellung|kt|kyaribure-syonn", 3,
       "MENU_sensor_trim/2", "scaled_dac_trim/4", 0, 0},
      {"MENU_sensor_trim", "Sensor Trim", 3, "METHOD_sensor_input_trim/4", "calibrator_mode/0", 1,
       0},
      {"MENU_configuration", "Configuration", 6, "MENU_variable_mapping/2",
       "MENU_measurement_filtering/2", 0, 0},
      {"MENU_variable_mapping", "Variable Mapping", 5, "primary_variable_code/0",
       "METHOD_variable_remapping/4", 4, 4},
      {"MENU_sensor_configuration", "Sensor Config", 5, "METHOD_change_sensor_type_conn/4",
       "MENU_terminal_temperature_configuration/2", 0, 0},
      {"MENU_sensor_1_setup", "Sensor 1 Setup", 9, "sensor1_digital_units/0",
       "sensor_1_tc_resistance/0", 9, 2},
      {"MENU_sensor_2_setup", "Sensor 2 Setup", 9, "sensor2_digital_units/0",
       "sensor_2_tc_resistance/0", 9, 2},
      {"MENU_terminal_temperature_configuration", "Term Temp Setup", 4,
       "electronics_temperature_digital_units/0", "electronics_temperature_upper_sensor_limit/0", 4,
       2},
      {"MENU_dual_configuration", "Dual Sensor Config", 5, "MENU_differential_configuration/2",
       "MENU_drift_alert/2", 0, 0},
      {"MENU_differential_configuration", "Diff Config", 4, "differential_digital_units/0",
       "differential_upper_sensor_limit/0", 4, 2},
      {"MENU_average_configuration", "Avg Config", 4, "average_digital_units/0",
       "average_upper_sensor_limit/0", 4, 2},
      {"MENU_first_good_configuration", "1st Good Config", 4, "first_good_digital_units/0",
       "first_good_upper_sensor_limit/0", 4, 2},
      {"MENU_drift_alert", "Drift Alert", 3, "drift_alert_option_code/0", "drift_damping_value/0",
       3, 0},
      {"device_info",
       "Device information|fr|Infos instrument|de|Geräteinformation|kt|debaisu zyouhou", 5, "tag/0",
       "final_assembly_number/0", 5, 0},
      {"MENU_measurement_filtering", "Msmt Filtering", 4, "a_to_d_conversion_info/0",
       "open_sensor_holdoff_mode/0", 4, 0},
      {"MENU_device_output_configuration", "Dev Output Config", 4, "MENU_pv_range_values/2",
       "MENU_meter_variables/2", 0, 0},
      {"MENU_pv_range_values", "PV Range Values", 7, "sensor1_lower_range_value/0",
       "sensor1_minimum_span/0", 7, 3},
      {"MENU_alarm_saturation", "Alarm/Saturation", 3, "ma_analog_output_1_alarm_select/0",
       "METHOD_configure_non_pv_errors/4", 1, 0},
      {"MENU_alarm_levels", "AO Levels", 5, "low_alarm_value/0", "METHOD_preset_alarms/4", 4, 0},
      {"hart_output", "HART output|fr|Sortie HART|de|HART Ausgang|kt|.b.HART .e.syuturyoku", 4,
       "polling_address/0", "burst_command_number/0", 4, 0},
      {"MENU_meter_variables", "Meter Options", 3, "meter_option/0", "meter_bar_graph/0", 3, 0},
      {"review_dynamic_variables", "Dynamic variables", 4, "review_primary_variable/2",
       "review_quaternary_variable/2", 0, 4},
      {"review_primary_variable", "Review PV", 14, "primary_variable_code/0",
       "analog_output_transfer_function/0", 14, 14},
      {"review_secondary_variable", "Review SV", 8, "secondary_variable_code/0",
       "sensor2_serial_number/0", 8, 8},
      {"review_tertiary_variable", "Review TV", 8, "tertiary_variable_code/0",
       "electronics_temperature_serial_number/0", 8, 8},
      {"review_quaternary_variable", "Review QV", 8, "fourth_variable_code/0",
       "differential_serial_number/0", 8, 8},
      {"reviews", "Review menus", 5, "MENU_revisions_review/2", "review/2", 0, 1},
      {"MENU_revisions_review",
       "Revision #'s|fr|Indices rév.|de|Revisionsnummern|kt|rebizyonn #'.b.s.e.", 4,
       "universal_revision/0", "hardware_revision/0", 4, 4},
      {"review", "Other variables", 33, "tag/0", "request_preambles/0", 33, 33},
      {"review_transmitter_variables", "Device variables", 6, "review_first_transmitter_variable/2",
       "review_sixth_transmitter_variable/2", 0, 6},
      {"review_first_transmitter_variable", "Sensor 1", 9, "sensor1_digital_value/0",
       "sensor1_serial_number/0", 9, 9},
      {"review_second_transmitter_variable", "Sensor 2", 9, "sensor2_digital_value/0",
       "sensor2_serial_number/0", 9, 9},
      {"review_third_transmitter_variable", "Term Temp", 8,
       "electronics_temperature_digital_value/0", "electronics_temperature_damping_value/0", 8, 8},
      {"review_fourth_transmitter_variable", "Diff Temp", 8, "differential_digital_value/0",
       "differential_damping_value/0", 8, 8},
      {"review_fifth_transmitter_variable", "Avg Temp", 8, "average_digital_value/0",
       "average_damping_value/0", 8, 8},
      {"review_sixth_transmitter_variable", "1st Good", 8, "first_good_digital_value/0",
       "first_good_damping_value/0", 8, 8},
      {"review_sensor_variables", "Sensor variables", 2, "review_sensor_1_variables/2",
       "review_sensor_2_variables/2", 0, 2},
      {"review_sensor_1_variables", "Review Snsr 1", 16, "sensor_1_type/0",
       "sensor_1_special_snsr_coeff_c/0", 16, 16},
      {"review_sensor_2_variables", "Review Snsr 2", 16, "sensor_2_type/0",
       "sensor_2_special_snsr_coeff_c/0", 16, 16},
  };
  return cases;
}

// The names of the catalogue's items of one kind, in catalogue order.
std::vector<std::string> CatalogueNames(const json& dump, int kind) {
  std::vector<std::string> names;
  for (const json& ref : dump.at("catalogue"))
    if (ref.at("kind") == kind) names.push_back(ref.at("name"));
  return names;
}

bool Has(const json& item, int option) {
  const json& options = item.at("Options");
  return std::find(options.begin(), options.end(), option) != options.end();
}

class MenusTest : public HostTest {
 protected:
  // Evaluates a menu and returns the messages it reported.
  std::vector<std::string> Reported(const std::string& menu, json* written = nullptr) {
    const std::size_t before = host().Errors().size();
    json item = Evaluated(menu);
    if (written) *written = std::move(item);
    std::vector<std::string> all = host().Errors();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
};

// The whole catalogue evaluated as `ddhost dump` does: every menu in the dump with its label,
// its items in order and their options.
TEST_F(MenusTest, EveryMenuHasItsLabelItemsAndOptionsInTheDump) {
  ASSERT_EQ(host().EvaluateAll(), S_OK);
  const json dump = host().Dump();
  std::vector<std::string> names;
  for (const MenuCase& m : Menus()) names.push_back(m.name);
  std::vector<std::string> catalogue = CatalogueNames(dump, 2);
  std::sort(names.begin(), names.end());
  std::sort(catalogue.begin(), catalogue.end());
  ASSERT_EQ(names, catalogue) << "the table covers the 53 menus of the catalogue";
  ASSERT_EQ(names.size(), 53u);

  for (const MenuCase& m : Menus()) {
    SCOPED_TRACE(m.name);
    const json& menu = dump.at("items").at(m.name);
    EXPECT_EQ(menu.at("kind"), 2);
    EXPECT_EQ(menu.at("Label"), m.label);
    const json& items = menu.at("Items");
    ASSERT_EQ(items.size(), m.items);
    EXPECT_EQ(Short(items.front().at("Reference")), m.first);
    EXPECT_EQ(Short(items.back().at("Reference")), m.last);
    int displayValue = 0, readOnly = 0;
    for (const json& item : items) {
      EXPECT_EQ(item.size(), 2u) << "a reference and the options: " << item;
      for (const json& option : item.at("Options")) EXPECT_TRUE(option == 0 || option == 1);
      displayValue += Has(item, 0);
      readOnly += Has(item, 1);
    }
    EXPECT_EQ(displayValue, m.displayValue);
    EXPECT_EQ(readOnly, m.readOnly);
  }
  EXPECT_TRUE(dump.at("errors").empty()) << "every path resolves in the usual state";
}

// Every named item is an item of the catalogue of the kind named; the menus form three trees:
// root_menu reaches every menu but the other two roots, and every other menu has one parent.
TEST_F(MenusTest, MenusNameCatalogueItemsAndFormThreeTrees) {
  ASSERT_EQ(host().EvaluateAll(), S_OK);
  const json dump = host().Dump();
  std::set<std::string> catalogue;
  for (const json& ref : dump.at("catalogue")) catalogue.insert(Short(ref));
  std::map<std::string, int> parents;
  std::map<std::string, std::vector<std::string>> children;
  for (const std::string& menu : CatalogueNames(dump, 2)) {
    for (const json& item : dump.at("items").at(menu).at("Items")) {
      const std::string ref = Short(item.at("Reference"));
      EXPECT_TRUE(catalogue.count(ref)) << menu << " names " << ref;
      if (item.at("Reference").at("kind") == 2) {
        ++parents[item.at("Reference").at("name")];
        children[menu].push_back(item.at("Reference").at("name"));
      }
    }
  }
  for (const std::string& menu : CatalogueNames(dump, 2)) {
    const bool root = menu == "root_menu" || menu == "hot_key" || menu == "upload_variables";
    EXPECT_EQ(parents[menu], root ? 0 : 1) << menu;
  }
  std::set<std::string> reached;
  std::vector<std::string> open = {"root_menu"};
  while (!open.empty()) {
    const std::string menu = open.back();
    open.pop_back();
    if (!reached.insert(menu).second) continue;
    for (const std::string& child : children[menu]) open.push_back(child);
  }
  EXPECT_EQ(reached.size(), 51u);
  EXPECT_FALSE(reached.count("hot_key"));
  EXPECT_FALSE(reached.count("upload_variables"));
}

// With no element in dynamic_variables every array-path item is left without a reference, so
// the item forms can be told apart and counted over all menus, with the options of each form
// and the element index every path hands to the kernel.
TEST_F(MenusTest, TotalsOfItemsAndOptionsOverAllMenus) {
  ASSERT_NO_FATAL_FAILURE(Stage(host()).Elements("dynamic_variables", {}));
  std::map<std::string, int> items, displayValue, readOnly;
  std::map<std::string, int> indices;
  std::size_t reports = 0;
  for (const MenuCase& m : Menus()) {
    reports += Reported(m.name).size();
    for (const std::string& line : host().Log()) {
      const std::string call = "IHartKernel.GetArrayElement(dynamic_variables/8, ";
      if (line.starts_with(call)) ++indices[line.substr(call.size())];
    }
    const json menu = host().ItemJson(m.name);
    for (const json& item : menu.at("Items")) {
      const json& ref = item.at("Reference");
      const std::string form = ref.is_null() ? "path" : std::to_string(ref.at("kind").get<int>());
      ++items[form];
      displayValue[form] += Has(item, 0);
      readOnly[form] += Has(item, 1);
    }
  }
  // Forms: 0 variable, 2 sub-menu, 4 method, path.
  EXPECT_EQ(items, (std::map<std::string, int>{{"0", 221}, {"2", 50}, {"4", 15}, {"path", 64}}));
  EXPECT_EQ(displayValue,
            (std::map<std::string, int>{{"0", 199}, {"2", 0}, {"4", 0}, {"path", 60}}));
  EXPECT_EQ(readOnly, (std::map<std::string, int>{{"0", 152}, {"2", 18}, {"4", 0}, {"path", 50}}));
  EXPECT_EQ(indices,
            (std::map<std::string, int>{{"I2:1)", 43}, {"I2:2)", 7}, {"I2:3)", 7}, {"I2:4)", 7}}));
  EXPECT_EQ(reports, 128u) << "an empty element is reported twice";
}

struct SiteCase {
  const char* menu;
  std::vector<std::size_t> positions;      // of the path items, from 0
  std::vector<std::pair<int, int>> sites;  // line and column of each, in item order
};

constexpr const char* kDeviceSource =
    R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl)";
constexpr const char* kNothing = "reference evaluates to Nothing";
constexpr const char* kWrongKind =
    "reference must evaluate to variables, menus, edit displays, or methods ";

// The message as a reader of the description source would write it.
std::string Message(std::pair<int, int> site, const char* text) {
  char position[16];
  std::snprintf(position, sizeof position, ":%4d,%3d: ", site.first, site.second);
  return kDeviceSource + std::string(position) + text;
}

std::vector<std::pair<int, int>> Lines(int first, int last, int column) {
  std::vector<std::pair<int, int>> sites;
  for (int line = first; line <= last; ++line) sites.push_back({line, column});
  return sites;
}

std::vector<std::size_t> Positions(std::size_t first, std::size_t last) {
  std::vector<std::size_t> positions;
  for (std::size_t p = first; p <= last; ++p) positions.push_back(p);
  return positions;
}

// With no element, each path item reports its own position twice, in item order, and keeps its
// place and its options with no reference; the named items are as usual.
TEST_F(MenusTest, EveryPathSiteReportsItsOwnPositionAndKeepsItsItem) {
  const std::vector<SiteCase> cases = {
      {"root_menu", Positions(2, 6), {{7175, 40}, {7176, 40}, {7177, 40}, {7178, 60}, {7179, 40}}},
      {"hot_key", Positions(0, 5), Lines(7188, 7193, 40)},
      {"upload_variables", Positions(5, 8), Lines(7898, 7901, 32)},
      {"process_variables", Positions(2, 9), Lines(7233, 7240, 41)},
      {"MENU_pv_range_values", Positions(0, 6), Lines(7548, 7554, 32)},
      {"review_primary_variable", Positions(1, 13), Lines(7627, 7639, 40)},
      {"review_secondary_variable", Positions(1, 7), Lines(7651, 7657, 40)},
      {"review_tertiary_variable", Positions(1, 7), Lines(7669, 7675, 40)},
      {"review_quaternary_variable", Positions(1, 7), Lines(7687, 7693, 41)},
  };
  std::map<std::string, json> usual;
  for (const SiteCase& c : cases) usual[c.menu] = Evaluated(c.menu);
  ASSERT_NO_FATAL_FAILURE(Stage(host()).Elements("dynamic_variables", {}));
  for (const SiteCase& c : cases) {
    SCOPED_TRACE(c.menu);
    std::vector<std::string> expected;
    for (auto site : c.sites) expected.insert(expected.end(), 2, Message(site, kNothing));
    json menu;
    EXPECT_EQ(Reported(c.menu, &menu), expected);
    const json& items = menu.at("Items");
    const json& before = usual[c.menu].at("Items");
    ASSERT_EQ(items.size(), before.size()) << "every item keeps its place";
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool path = std::count(c.positions.begin(), c.positions.end(), i) > 0;
      EXPECT_EQ(items[i].at("Options"), before[i].at("Options")) << i;
      if (path) {
        EXPECT_TRUE(items[i].at("Reference").is_null()) << i;
        EXPECT_FALSE(before[i].at("Reference").is_null()) << i;
      } else {
        EXPECT_EQ(items[i].at("Reference"), before[i].at("Reference")) << i;
      }
    }
  }
}

// Element 1 is found; the member LOWER_RANGE_VALUE of hot_key's item 3 (line 7190, column 40)
// is missing, or refers to an item of each kind in turn.
TEST_F(MenusTest, AMemberMissingOrOfEachKindIsReportedOrAccepted) {
  struct Case {
    const char* what;
    const char* item;  // nullptr: no such member
    host::ReferenceKind kind;
    const char* report;  // nullptr: accepted without a report
  };
  using enum host::ReferenceKind;
  const Case cases[] = {
      {"missing", nullptr, Variable, kNothing},
      {"variable", "sensor2_lower_range_value", Variable, nullptr},
      {"command", "read_pv", Command, kWrongKind},
      {"menu", "device_setup", Menu, nullptr},
      {"edit display", "an_edit_display", EditDisplay, nullptr},
      {"method", "dac_trim", Method, nullptr},
      {"refresh relation", "sensor_1_connection_relation", RefreshRelation, kWrongKind},
      {"unit relation", "sensor1_measurement_relation", UnitRelation, kWrongKind},
      {"write-as-one relation", "sensor_1_connect", WriteAsOneRelation, kWrongKind},
      {"item array", "transmitter_variables", ItemArray, kWrongKind},
      {"collection", "sensor2_measurement", Collection, kWrongKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost(true);
    testing_support::Register<host::IHartEditDisplay>(host(), refhost::kHartEditDisplay,
                                                      "an_edit_display", EditDisplay);
    // The member's own item is computed first: what it reports is not the menu's.
    if (c.item) host().Evaluate(c.item);
    Stage stage(host());
    ASSERT_NO_FATAL_FAILURE(stage.Elements("dynamic_variables", {{1, "sensor1_measurement"}}));
    std::vector<testing_support::Member> members = {
        {"DIGITAL_UNITS", "sensor1_digital_units", 0},
        {"DAMPING_VALUE", "sensor1_damping_value", 0},
        {"UPPER_RANGE_VALUE", "sensor1_upper_range_value", 0},
        {"LOWER_SENSOR_LIMIT", "sensor1_lower_sensor_limit", 0},
        {"UPPER_SENSOR_LIMIT", "sensor1_upper_sensor_limit", 0},
    };
    if (c.item) members.push_back({"LOWER_RANGE_VALUE", c.item, host::Int(c.kind)});
    ASSERT_NO_FATAL_FAILURE(stage.Members("sensor1_measurement", members));
    json menu;
    const std::vector<std::string> reported = Reported("hot_key", &menu);
    EXPECT_EQ(reported, c.report ? std::vector<std::string>{Message({7190, 40}, c.report)}
                                 : std::vector<std::string>{});
    const json& items = menu.at("Items");
    ASSERT_EQ(items.size(), 6u);
    if (c.report) {
      EXPECT_TRUE(items[2].at("Reference").is_null());
    } else {
      EXPECT_EQ(Short(items[2].at("Reference")),
                c.item + ("/" + std::to_string(host::Int(c.kind))));
    }
    EXPECT_EQ(items[2].at("Options"), json({0}));
    EXPECT_EQ(Short(items[1].at("Reference")), "sensor1_damping_value/0") << "the others resolve";
    EXPECT_EQ(Short(items[3].at("Reference")), "sensor1_upper_range_value/0");
  }
}

// The member of each path follows the current mapping of its dynamic variable.
TEST_F(MenusTest, PathsFollowTheCurrentMapping) {
  host().SetValue("primary_variable_code", Variant::I2(4));
  host().SetValue("fourth_variable_code", Variant::I2(5));
  const json pv = Evaluated("MENU_pv_range_values");
  EXPECT_EQ(Short(pv.at("Items").at(0).at("Reference")), "average_lower_range_value/0");
  const json qv = Evaluated("review_quaternary_variable");
  EXPECT_EQ(Short(qv.at("Items").at(1).at("Reference")), "first_good_digital_value/0");
  EXPECT_TRUE(host().Errors().empty());
  // A code that selects no record leaves that dynamic variable's paths empty.
  host().SetValue("primary_variable_code", Variant::I2(7));
  ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);
  EXPECT_EQ(Reported("review_primary_variable").size(), 26u);
  EXPECT_TRUE(Reported("review_quaternary_variable").empty()) << "element 4 is unaffected";
}

// Every host call of root_menu, in order: a sub-menu, a variable and a path item.
TEST_F(MenusTest, RootMenuMakesExactlyTheseCalls) {
  Evaluated("root_menu");
  using Lines = std::vector<std::string>;
  Lines expected = {
      "IHartMenu.put_Label(\"Online|fr|Exploitation|de|Online|kt|onnrainn\")",
      "create HartMenuItemList",
      "IHartMenu.putref_Items(HartMenuItemList)",
  };
  auto add = [&](const Lines& reference, const std::string& attached, Lines options) {
    expected.push_back("create HartMenuItem");
    expected.insert(expected.end(), reference.begin(), reference.end());
    expected.push_back("IHartMenuItem.putref_Reference(" + attached + ")");
    expected.insert(expected.end(), options.begin(), options.end());
    expected.push_back("IHartMenu.get_Items()");
    expected.push_back("IHartMenuItemList.Add(HartMenuItem, 0, 0)");
  };
  auto named = [](const std::string& name, int kind) {
    return Lines{"create HartItemRef",
                 "IHartItemRef.Init(\"" + name + "\", " + std::to_string(kind) + ")"};
  };
  auto path = [](const std::string& member) {
    return Lines{
        "create HartItemRef",
        "IHartItemRef.Init(\"dynamic_variables\", 8)",
        "IHartKernel.ResolveItemArray(dynamic_variables/8)",
        "IHartItemArray.get_AsItem()",
        "IHartItem.get_AsItemArray()",
        "IHartKernel.GetArrayElement(dynamic_variables/8, I2:1)",
        "IHartItem.get_AsCollection()",
        "IHartKernel.GetCollectionMember(sensor1_measurement/9, BSTR:\"" + member + "\")",
        "IHartItem.get_Reference()",
        "IHartItemRef.get_Kind()",  // compared with Variable,
        "IHartItemRef.get_Kind()",  // Menu,
        "IHartItemRef.get_Kind()",  // EditDisplay
        "IHartItemRef.get_Kind()",  // and Method
    };
  };
  const Lines both = {"IHartMenuItem.SetOption(0, true)", "IHartMenuItem.SetOption(1, true)"};
  const Lines value = {"IHartMenuItem.SetOption(0, true)"};
  add(named("device_setup", 2), "device_setup/2", {});
  add(named("primary_variable_code", 0), "primary_variable_code/0", both);
  add(path("DIGITAL_VALUE"), "sensor1_digital_value/0", both);
  add(path("ANALOG_VALUE"), "ma_analog_output_1_value/0", both);
  add(path("PERCENT_RANGE"), "input_percent_range/0", both);
  add(path("LOWER_RANGE_VALUE"), "sensor1_lower_range_value/0", value);
  add(path("UPPER_RANGE_VALUE"), "sensor1_upper_range_value/0", value);
  EXPECT_EQ(host().Log(), expected);
}

// The option calls of the other forms: a read-only sub-menu, a method, and the upload list,
// which switches no option on.
TEST_F(MenusTest, SubMenusAndMethodsTakeOnlyTheirOwnOptionCalls) {
  Evaluated("status_display");
  const std::vector<std::string>& log = host().Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "IHartMenuItem.SetOption(1, true)"), 5);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("SetOption(0") != l.npos; }),
            0);
  for (const char* menu : {"test_device", "upload_variables"}) {
    Evaluated(menu);
    EXPECT_EQ(std::count_if(host().Log().begin(), host().Log().end(),
                            [](const std::string& l) { return l.find("SetOption") != l.npos; }),
              0)
        << menu;
  }
}

// A second request attaches a list of its own: the menu holds one copy of its items.
TEST_F(MenusTest, ASecondRequestReplacesTheItemList) {
  for (const char* menu : {"root_menu", "test_device", "review_primary_variable"}) {
    SCOPED_TRACE(menu);
    const json first = Evaluated(menu);
    const json second = Evaluated(menu);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(host().Log().at(1) == "create HartMenuItemList" &&
                host().Log().at(2) == "IHartMenu.putref_Items(HartMenuItemList)");
  }
  host().SetValue("primary_variable_code", Variant::I2(3));
  ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);
  const json again = Evaluated("root_menu");
  ASSERT_EQ(again.at("Items").size(), 7u);
  EXPECT_EQ(Short(again.at("Items")[2].at("Reference")), "sensor2_digital_value/0");
}

// A failing call at each point of a request ends it with that call's code: nothing after it is
// called, the label, the new list and the items added before stay, the item being built is not
// added, and no reference is left behind (checked by the fixture).
TEST_F(MenusTest, AFailingCallAnywhereEndsTheRequestAndLeavesWhatWasWritten) {
  for (bool element : {true, false}) {
    SCOPED_TRACE(element ? "paths found" : "no element");
    StartHost(true);
    if (!element) {
      ASSERT_NO_FATAL_FAILURE(Stage(host()).Elements("dynamic_variables", {}));
    }
    const std::vector<std::string> clean = [&] {
      Evaluated("root_menu");
      return host().Log();
    }();
    for (std::size_t k = 1; k <= clean.size(); ++k) {
      SCOPED_TRACE("failing call " + std::to_string(k) + ": " + clean[k - 1]);
      StartHost(true);
      if (!element) {
        ASSERT_NO_FATAL_FAILURE(Stage(host()).Elements("dynamic_variables", {}));
      }
      const HRESULT code = platform::Code(0x80040300u + static_cast<unsigned>(k));
      host().ClearLog();
      host().InjectFault({static_cast<int>(k), "", code});
      ASSERT_EQ(host().Evaluate("root_menu"), code);
      ASSERT_EQ(host().Log().size(), k) << "nothing is called after the failing call";
      const auto before = clean.begin() + static_cast<std::ptrdiff_t>(k - 1);
      const auto added =
          std::count(clean.begin(), before, "IHartMenuItemList.Add(HartMenuItem, 0, 0)");
      const json menu = host().ItemJson("root_menu");
      EXPECT_EQ(menu.contains("Label"), k > 1);
      if (k > 3) {
        EXPECT_EQ(static_cast<std::ptrdiff_t>(menu.at("Items").size()), added);
      } else {
        EXPECT_FALSE(menu.contains("Items"));
      }
    }
  }
}

TEST_F(MenusTest, AFailingCallOfAReviewMenuEndsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(
      testing_support::ExpectEveryCallEndsTheRequest(host(), "review_quaternary_variable"));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::ExpectEveryCallEndsTheRequest(host(), "MENU_sensor_trim"));
}

// What the description leaves untested (the item array, its generic view, the member's
// reference, the records and the menu's own list) ends the request with E_POINTER when the
// host hands back nothing, instead of calling through it; nothing is reported for it. The
// array view and the element's collection view are handed to the kernel as they come, and the
// kernel's answer to an empty one (here E_POINTER) ends the request.
TEST_F(MenusTest, AnEmptyObjectWhereOneIsNeededEndsTheRequest) {
  struct Case {
    Fault empty;       // the call that hands back nothing
    const char* last;  // the last call of the request
  };
  const Case cases[] = {
      {Fault::Matching("IHartKernel.ResolveItemArray", S_OK),
       "IHartKernel.ResolveItemArray(dynamic_variables/8) -> "},
      {Fault::Matching("IHartItemArray.get_AsItem", S_OK), "IHartItemArray.get_AsItem() -> "},
      {Fault::Matching("IHartItem.get_AsItemArray", S_OK),
       "IHartKernel.GetArrayElement(Nothing, I2:1) -> "},
      {Fault::Matching("IHartItem.get_AsCollection", S_OK),
       "IHartKernel.GetCollectionMember(Nothing, BSTR:\"DIGITAL_UNITS\") -> "},
      {Fault::Matching("IHartItem.get_Reference", S_OK), "IHartItem.get_Reference() -> "},
      {Fault::Matching("IHartMenu.get_Items", S_OK), "IHartMenu.get_Items() -> "},
      {Fault::Nth(4, S_OK), "create HartMenuItem -> "},  // after the label and the list
      {Fault::Matching("create HartItemRef", S_OK), "create HartItemRef -> "},
      {Fault::Matching("create HartMenuItemList", S_OK), "create HartMenuItemList -> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    StartHost(true);
    host().ClearLog();
    host().InjectFault(c.empty);
    EXPECT_EQ(host().Evaluate("hot_key"), E_POINTER);
    EXPECT_TRUE(host().Errors().empty());
    ASSERT_FALSE(host().Log().empty());
    EXPECT_TRUE(host().Log().back().starts_with(c.last)) << host().Log().back();
  }
  // The error log itself, when an element is missing.
  StartHost(true);
  ASSERT_NO_FATAL_FAILURE(Stage(host()).Elements("dynamic_variables", {}));
  host().InjectFault(Fault::Matching("IHartComponentModel.get_ErrorLog", S_OK));
  EXPECT_EQ(host().Evaluate("hot_key"), E_POINTER);
  // No item array registered at all.
  StartHost(false);
  ASSERT_EQ(host().Model()->InitMenus(host().ComponentModel().get(), host().CommandList().get(),
                                      host().RelationList().get()),
            S_OK);
  EXPECT_EQ(host().Evaluate("hot_key"), E_POINTER);
  EXPECT_TRUE(host().Errors().empty());
  EXPECT_EQ(host().ItemJson("hot_key").at("Items").size(), 0u) << "the label and list stay";
}

}  // namespace
