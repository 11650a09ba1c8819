// The universal and common-practice commands as the host sees them: number, operation, the data
// items of each transaction in wire order and the response codes with their classes and texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "command_forms.h"
#include "fixture.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::HostTest;

using command_forms::CodeClass;
using command_forms::Items;
using command_forms::ShortForms;
using command_forms::TextCase;

// One expected command. Items are short strings in wire order: a leading '@' marks an array path,
// and the other tests find paths by that first character alone. Suffixes such as '+ix' or '&0xF8'
// are part of the string, so a lost mask or qualifier shows up as a mismatch.
struct CommandCase {
  // Also the key under which the command is evaluated, found in the dump and matched against the
  // path table, so it has to equal the item's name exactly.
  const char* name;
  int number;
  // In the table, 0 stands on commands that read, 1 on those that write, and 2 on 11, 38, 40, 41,
  // 42, 45 and 46. Command 11 therefore has 2 although its reply is the same identity as that of
  // command 0.
  int operation;
  // Empty for commands that send no data; the test then still demands a list and not a null.
  Items request;
  Items reply;
  // Pairs of code and class in ascending order of code. They are compared as a whole vector, so a
  // missing, extra or reordered pair fails.
  std::vector<CodeClass> codes;
};

// The table behind nearly all tests here. It is built on the first call and lives until the
// program ends, so the returned reference and the pointers taken into its rows stay valid.
const std::vector<CommandCase>& Commands() {
  // The 13 reply items shared by commands 0 and 11, declared before the table because its rows
  // copy them. The masks 0xF8 and 0x07 do not overlap: the first keeps the upper five bits of a
  // byte, the second the lower three.
  static const Items identity = {"response_code",
                                 "device_status",
                                 "#254",
                                 "manufacturer_id",
                                 "device_type",
                                 "request_preambles",
                                 "universal_revision",
                                 "transmitter_revision",
                                 "software_revision",
                                 "hardware_revision&0xF8",
                                 "physical_signaling_code&0x07",
                                 "device_flags",
                                 "device_id"};
  // The class cannot be derived from the code, so each row spells out both. Code 8 has class 1 in
  // commands 34 and 55 but 2 in the reads; code 2 has class 6 in 33 and 54 but 3 in the writes;
  // code 9 has class 3 in 35 but 4 in 45 and 46; code 11 has class 3 in 35 and 53 but 4 in 40, 45
  // and 46. Command 48 is the one row without code 6.
  static const std::vector<CommandCase> cases = {
      {"read_unique_identifier", 0, 0, {}, identity, {{0, 0}, {6, 6}, {16, 4}}},
      {"read_pv",
       1,
       0,
       {},
       {"response_code", "device_status", "@DIGITAL_UNITS", "@DIGITAL_VALUE"},
       {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
      {"read_pv_current_and_percent_range",
       2,
       0,
       {},
       {"response_code", "device_status", "@ANALOG_VALUE", "@PERCENT_RANGE"},
       {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
      {"read_dynamic_variables_and_pv_current",
       3,
       0,
       {},
       {"response_code", "device_status", "@ANALOG_VALUE", "@DIGITAL_UNITS", "@DIGITAL_VALUE",
        "@DIGITAL_UNITS", "@DIGITAL_VALUE", "@DIGITAL_UNITS", "@DIGITAL_VALUE", "@DIGITAL_UNITS",
        "@DIGITAL_VALUE"},
       {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
      {"write_polling_address",
       6,
       1,
       {"polling_address"},
       {"response_code", "device_status", "polling_address"},
       {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"read_unique_identifier_with_tag",
       11,
       2,
       {"tag"},
       identity,
       {{0, 0}, {5, 6}, {6, 6}, {16, 4}}},
      {"read_message",
       12,
       0,
       {},
       {"response_code", "device_status", "message"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"read_tag_descriptor_date",
       13,
       0,
       {},
       {"response_code", "device_status", "tag", "descriptor", "date"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"read_pv_sensor_info",
       14,
       0,
       {},
       {"response_code", "device_status", "@SENSOR_SERIAL_NUMBER", "@SENSOR_UNITS",
        "@UPPER_SENSOR_LIMIT", "@LOWER_SENSOR_LIMIT", "@MINIMUM_SPAN"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"read_pv_output_info",
       15,
       0,
       {},
       {"response_code", "device_status", "@ALARM_CODE", "@TRANSFER_FUNCTION", "@RANGE_UNITS",
        "@UPPER_RANGE_VALUE", "@LOWER_RANGE_VALUE", "@DAMPING_VALUE", "write_protect",
        "private_label_distributor"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"read_final_assembly_number",
       16,
       0,
       {},
       {"response_code", "device_status", "final_assembly_number"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"write_message",
       17,
       1,
       {"message"},
       {"response_code", "device_status", "message"},
       {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"write_tag_descriptor_date",
       18,
       1,
       {"tag", "descriptor", "date"},
       {"response_code", "device_status", "tag", "descriptor", "date"},
       {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"write_final_assembly_number",
       19,
       1,
       {"final_assembly_number"},
       {"response_code", "device_status", "final_assembly_number"},
       {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"read_transmitter_variables",
       33,
       0,
       {"transmitter_variable_code_1+ix", "transmitter_variable_code_2+ix",
        "transmitter_variable_code_3+ix", "transmitter_variable_code_4+ix"},
       {"response_code", "device_status", "transmitter_variable_code_1", "@DIGITAL_UNITS",
        "@DIGITAL_VALUE", "transmitter_variable_code_2", "@DIGITAL_UNITS", "@DIGITAL_VALUE",
        "transmitter_variable_code_3", "@DIGITAL_UNITS", "@DIGITAL_VALUE",
        "transmitter_variable_code_4", "@DIGITAL_UNITS", "@DIGITAL_VALUE"},
       {{0, 0}, {2, 6}, {5, 6}, {6, 6}, {8, 2}, {16, 4}}},
      {"write_pv_damping_value",
       34,
       1,
       {"@DAMPING_VALUE"},
       {"response_code", "device_status", "@DAMPING_VALUE"},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {8, 1}, {16, 4}}},
      {"write_pv_range_values",
       35,
       1,
       {"@RANGE_UNITS+i", "@UPPER_RANGE_VALUE", "@LOWER_RANGE_VALUE"},
       {"response_code", "device_status", "@RANGE_UNITS+i", "@UPPER_RANGE_VALUE",
        "@LOWER_RANGE_VALUE"},
       {{0, 0},
        {2, 3},
        {5, 6},
        {6, 6},
        {7, 4},
        {9, 3},
        {10, 3},
        {11, 3},
        {12, 3},
        {13, 3},
        {14, 3},
        {16, 4}}},
      {"reset_configuration_change_flag",
       38,
       2,
       {},
       {"response_code", "device_status"},
       {{0, 0}, {6, 6}, {7, 4}, {16, 4}}},
      {"enter_exit_fixed_pv_current_mode",
       40,
       2,
       {"@ANALOG_VALUE"},
       {"response_code", "device_status", "@ANALOG_VALUE"},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {11, 4}, {16, 4}}},
      {"perform_transmitter_self_test",
       41,
       2,
       {},
       {"response_code", "device_status"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"perform_master_reset",
       42,
       2,
       {},
       {"response_code", "device_status"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"write_pv_units",
       44,
       1,
       {"@DIGITAL_UNITS"},
       {"response_code", "device_status", "@DIGITAL_UNITS"},
       {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"trim_pv_current_dac_zero",
       45,
       2,
       {"@ANALOG_VALUE"},
       {"response_code", "device_status", "@ANALOG_VALUE"},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {9, 4}, {11, 4}, {16, 4}}},
      {"trim_pv_current_dac_gain",
       46,
       2,
       {"@ANALOG_VALUE"},
       {"response_code", "device_status", "@ANALOG_VALUE"},
       {{0, 0}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {9, 4}, {11, 4}, {16, 4}}},
      {"read_additional_transmitter_status",
       48,
       0,
       {},
       {"response_code", "device_status", "xmtr_specific_status_0", "xmtr_specific_status_1",
        "xmtr_specific_status_2", "xmtr_specific_status_3", "xmtr_specific_status_4"},
       {{0, 0}, {8, 2}, {16, 4}}},
      {"write_pv_sensor_serial_number",
       49,
       1,
       {"@SENSOR_SERIAL_NUMBER"},
       {"response_code", "device_status", "@SENSOR_SERIAL_NUMBER"},
       {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"read_transmitter_variable_assignments",
       50,
       0,
       {},
       {"response_code", "device_status", "primary_variable_code", "secondary_variable_code",
        "tertiary_variable_code", "fourth_variable_code"},
       {{0, 0}, {6, 6}, {16, 4}}},
      {"write_transmitter_variable_assignments",
       51,
       1,
       {"primary_variable_code", "secondary_variable_code", "tertiary_variable_code",
        "fourth_variable_code"},
       {"response_code", "device_status", "primary_variable_code", "secondary_variable_code",
        "tertiary_variable_code", "fourth_variable_code"},
       {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"write_transmitter_variable_units",
       53,
       1,
       {"transmitter_variable_code+ix", "@DIGITAL_UNITS"},
       {"response_code", "device_status", "transmitter_variable_code+ix", "@DIGITAL_UNITS"},
       {{0, 0}, {5, 6}, {6, 6}, {7, 4}, {11, 3}, {12, 3}, {16, 4}}},
      {"read_transmitter_variable_information",
       54,
       0,
       {"transmitter_variable_code+ix"},
       {"response_code", "device_status", "transmitter_variable_code", "@SENSOR_SERIAL_NUMBER",
        "@SENSOR_UNITS", "@UPPER_SENSOR_LIMIT", "@LOWER_SENSOR_LIMIT", "@DAMPING_VALUE",
        "@MINIMUM_SPAN"},
       {{0, 0}, {2, 6}, {5, 6}, {6, 6}, {16, 4}}},
      {"write_transmitter_variable_damping_value",
       55,
       1,
       {"transmitter_variable_code+ix", "@DAMPING_VALUE"},
       {"response_code", "device_status", "transmitter_variable_code+ix", "@DAMPING_VALUE"},
       {{0, 0}, {2, 3}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 4}, {8, 1}, {16, 4}}},
      {"write_transmitter_variable_sensor_serial_number",
       56,
       1,
       {"transmitter_variable_code+ix", "@SENSOR_SERIAL_NUMBER"},
       {"response_code", "device_status", "transmitter_variable_code+ix", "@SENSOR_SERIAL_NUMBER"},
       {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"write_burst_command_number",
       108,
       1,
       {"burst_command_number"},
       {"response_code", "device_status", "burst_command_number"},
       {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"burst_mode_control",
       109,
       1,
       {"burst_mode_select"},
       {"response_code", "device_status", "burst_mode_select"},
       {{0, 0}, {2, 3}, {5, 6}, {6, 6}, {7, 4}, {16, 4}}},
      {"read_all_dynamic_variables",
       110,
       0,
       {},
       {"response_code", "device_status", "@DIGITAL_UNITS", "@DIGITAL_VALUE", "@DIGITAL_UNITS",
        "@DIGITAL_VALUE", "@DIGITAL_UNITS", "@DIGITAL_VALUE", "@DIGITAL_UNITS", "@DIGITAL_VALUE"},
       {{0, 0}, {6, 6}, {8, 2}, {16, 4}}},
  };
  return cases;
}

using CommandsTest = HostTest;

// Evaluates each command by name and compares the resulting JSON with its row. Most checks are
// EXPECT, so one run shows several differences of a command; the ASSERT lines stand where the
// following lines could not work on a wrong shape.
TEST_F(CommandsTest, EveryCommandHasItsNumberOperationItemsAndCodes) {
  // The tests loop over this table, so a row lost from it would shrink their coverage without a
  // failure. A new command needs its row and a new count here.
  ASSERT_EQ(Commands().size(), 35u);
  for (const CommandCase& c : Commands()) {
    // Adds the command's name to each failure inside the loop, which would otherwise show only the
    // line and not the row.
    SCOPED_TRACE(c.name);
    const json cmd = Evaluated(c.name);
    EXPECT_EQ(cmd.at("kind"), 1);
    EXPECT_EQ(cmd.at("Number"), c.number);
    EXPECT_EQ(cmd.at("Operation"), c.operation);
    // Has to be fatal: the next line indexes element 0 of a const json array, which is undefined
    // when the array is empty. The call to at() has also proved by then that the key exists.
    ASSERT_EQ(cmd.at("Transactions").size(), 1u);
    const json& t = cmd["Transactions"][0];
    EXPECT_EQ(t.at("Number"), 0);
    // A null json value also has size 0, so only the type tells an empty list from an absent one.
    // Command 0, with no request items, is such a case.
    ASSERT_TRUE(t.at("Request").is_array()) << "an empty request is still an attached list";
    // Whole lists are compared, so the count and order of the items matter as well as their names.
    EXPECT_EQ(ShortForms(t["Request"], c.request), c.request);
    EXPECT_EQ(ShortForms(t.at("Reply"), c.reply), c.reply);
    EXPECT_EQ(command_forms::Codes(cmd), c.codes);
  }
}

// The previous test asks for commands one at a time; this one evaluates everything in one go and
// then looks each command up in the dump of the whole host.
TEST_F(CommandsTest, EveryCommandIsReachedThroughTheDispatchAndAppearsInTheDump) {
  // Comes before the dump and is fatal: if the evaluation returns anything but S_OK, there is no
  // point in comparing what the dump holds.
  ASSERT_EQ(host().EvaluateAll(), S_OK);
  const json dump = host().Dump();
  for (const CommandCase& c : Commands()) {
    // Guards the lookup on the next line, since operator[] on a const json must not be given a key
    // that is absent. The name is streamed into the message because this loop sets no trace.
    ASSERT_TRUE(dump["items"].contains(c.name)) << c.name;
    // The number ties the dumped item to its row: an entry of the right name but with another
    // command's content fails here.
    EXPECT_EQ(dump["items"][c.name].at("Number"), c.number) << c.name;
  }
}

// Codes whose text or class differs from one command to another.
constexpr TextCase kTexts[] = {
    {"read_additional_transmitter_status", 8, 2,
     "Update In progress|fr|Mise \u00e0 jour en cours|de|Aktualis.in Arbeit|kt|altupude-to "
     "ziltukoutyuudesu"},
    {"read_all_dynamic_variables", 8, 2,
     "Update fail|fr|La mise \u00e0 jour a \u00e9chou\u00e9|de|Fehlerbehebung|kt|altupude-toni "
     "siltupaisimasita"},
    {"write_transmitter_variable_damping_value", 8, 1,
     "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf "
     "n\u00e4chstm\u00f6gl.Wert gesetzt|kt|tikai ataini seltutosimasu"},
    {"read_transmitter_variables", 2, 6,
     "Invalid selection|fr|Mauvaise s\u00e9lection|de|Ung\u00fcltige Wahl|kt|mukouna "
     "senntakudesu"},
    {"write_pv_range_values", 2, 3,
     "Invalid selection|fr|Mauvaise s\u00e9lection|de|Ung\u00fcltige Wahl|kt|mukouna "
     "senntakudesu"},
    {"write_pv_range_values", 9, 3,
     "Lower range value too high|fr|Val basse \u00e9ch trop haute|de|Me\u00dfanfang zu "
     "hoch|kt|.b.Lower .e.rennzino ataiga takasugimasu"},
    {"trim_pv_current_dac_zero", 9, 4,
     "Not in fixed current mode|fr|Pas en mode courant constant|de|Stromausg.ni.auf "
     "Festwert|kt|kotei dennryuumo-doni naltuteimasenn"},
    {"write_pv_range_values", 11, 3,
     "Upper range value too high|fr|Valeur haute \u00e9ch trop haute|de|Me\u00dfende zu "
     "hoch|kt|.b.Upper .e.rennzino ataiga takasugimasu"},
    {"enter_exit_fixed_pv_current_mode", 11, 4,
     "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni "
     "naltuteimasu"},
    {"write_transmitter_variable_units", 11, 3,
     "Invalid field device variable code|fr|Mauvais code variable d'instrument|de|Ung\u00fclt."
     "Code:Feldger\u00e4te Variable|kt|mukouna fwi-rudodebaisuno koumokuko-dodesu"},
    {"write_pv_range_values", 12, 3,
     "Upper range value too low|fr|Valeur haute \u00e9ch trop basse|de|Me\u00dfende zu "
     "niedrig|kt|.b.Upper .e.rennzino ataiga hikusugimasu"},
    {"write_transmitter_variable_units", 12, 3,
     "Invalid unit|fr|Mauvaise unit\u00e9|de|Ung\u00fclt.phys.Einh|kt|mukouna tannidesu"},
    {"write_pv_range_values", 13, 3,
     "Lower range value and upper range value out of limits|fr|Valeurs haute et basse \u00e9ch "
     "hors limites|de|Me\u00dfanfang und -ende au\u00dferhalb Me\u00dfgrenzen|kt|.b.Lower "
     ".e.rennzino ataito .b.Upper .e.rennzino ataiga rimiltutowo koeteimasu"},
    {"read_unique_identifier", 0, 0,
     "No specific error|fr|Pas d'erreur sp\u00e9cifique|de|Kein spez.Fehler|kt|tokuteino era-ha "
     "arimasenn"},
    {"perform_master_reset", 16, 4,
     "Access restricted|fr|Acc\u00e8s limit\u00e9|de|Zugriff eingeschr|kt|"
     "siyouseigennsareteimasu"},
};

// Code and class together do not settle the text, which is why the table is keyed by command too.
// Code 12 of class 3 reads "Upper range value too low" in write_pv_range_values but "Invalid unit"
// in write_transmitter_variable_units, and code 8 of class 2 also has two texts.
TEST_F(CommandsTest, ResponseTextsBelongToTheirCommand) {
  // A fatal failure inside a helper returns only from that helper; the macro carries it on and
  // ends this test as well.
  ASSERT_NO_FATAL_FAILURE(command_forms::ExpectTexts(host(), kTexts));
}

// The texts of the universal commands' codes and classes where no command gives one of its own
// (the cases above), beside those every command shares.
constexpr command_forms::DefaultText kDefaultTexts[] = {
    {6, 6,
     "Field device specific error|fr|Erreur sp\u00e9cifique instrument|de|Feldger\u00e4te-spez."
     "Fehler|kt|fwi-rudodebaisu era-"},
    {8, 1,
     "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf "
     "n\u00e4chstm\u00f6gl.Wert gesetzt|kt|tikai ataini seltutosimasu"},
    {8, 2,
     "Update fail|fr|La mise \u00e0 jour a \u00e9chou\u00e9|de|Fehlerbehebung|kt|altupude-toni "
     "siltupaisimasita"},
    {9, 3,
     "Lower range value too high|fr|Val basse \u00e9ch trop haute|de|Me\u00dfanfang zu "
     "hoch|kt|.b.Lower .e.rennzino ataiga takasugimasu"},
    {9, 4,
     "Not in fixed current mode|fr|Pas en mode courant constant|de|Stromausg.ni.auf "
     "Festwert|kt|kotei dennryuumo-doni naltuteimasenn"},
    {10, 3,
     "Lower range value too low|fr|Val basse \u00e9ch trop basse|de|Me\u00dfanfang zu "
     "niedrig|kt|.b.Lower .e.rennzino ataiga hikusugimasu"},
    {11, 3,
     "Upper range value too high|fr|Valeur haute \u00e9ch trop haute|de|Me\u00dfende zu "
     "hoch|kt|.b.Upper .e.rennzino ataiga takasugimasu"},
    {11, 4,
     "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni "
     "naltuteimasu"},
    {12, 3,
     "Upper range value too low|fr|Valeur haute \u00e9ch trop basse|de|Me\u00dfende zu "
     "niedrig|kt|.b.Upper .e.rennzino ataiga hikusugimasu"},
    {13, 3,
     "Lower range value and upper range value out of limits|fr|Valeurs haute et basse \u00e9ch "
     "hors limites|de|Me\u00dfanfang und -ende au\u00dferhalb Me\u00dfgrenzen|kt|.b.Lower "
     ".e.rennzino ataito .b.Upper .e.rennzino ataiga rimiltutowo koeteimasu"},
    {14, 3,
     "Span too small|fr|Etendue de mesure r\u00e9gl\u00e9e trop petite|de|Me\u00dfsp.zu "
     "klein|kt|supannwo hirogetekudasai"},
};

// Every code of every command, byte for byte: its command's own text where it has one,
// otherwise the text of its code and class.
TEST_F(CommandsTest, EveryResponseCodeCarriesItsWholeText) {
  // The names come from the command table, so a command added there is covered here without a
  // second list to maintain.
  std::vector<std::string> names;
  for (const CommandCase& c : Commands()) names.push_back(c.name);
  // The command's own texts are passed apart from the defaults because they take precedence. Code
  // 11 of class 3 in write_transmitter_variable_units is "Invalid field device variable code" from
  // kTexts, not the default "Upper range value too high". Code 10 of write_pv_range_values has no
  // entry in kTexts and takes the default "Lower range value too low". Pairs in neither local
  // table, such as 3 with 3 or 7 with 4, are left to the shared defaults.
  command_forms::ExpectEveryCodeText(host(), names, kTexts,
                                     {command_forms::kSharedDefaultTexts, kDefaultTexts});
}

// Plain references need no lookup while a command is built; only array paths do. The test
// evaluates just the 17 commands without an '@' item, so every line in the log stems from a
// command that should make no such call.
TEST_F(CommandsTest, CommandsWithoutPathsNeverTouchKernelOrErrorLog) {
  for (const CommandCase& c : Commands()) {
    // Set if either list holds a path. Both have to be searched, because the reads, such as
    // command 1, have their paths in the reply alone.
    bool hasPath = false;
    for (const Items* list : {&c.request, &c.reply})
      for (const std::string& item : *list) hasPath |= item[0] == '@';
    // Must come before the evaluation: a command with paths would put kernel calls into the log
    // and fail the checks for a legitimate reason.
    if (hasPath) continue;
    SCOPED_TRACE(c.name);
    Evaluated(c.name);
    // The log holds one string per call, led by the interface name and a dot, so searching for
    // that prefix catches every method of the interface.
    for (const std::string& line : host().Log()) {
      EXPECT_EQ(line.find("IHartKernel."), std::string::npos) << line;
      EXPECT_EQ(line.find("IHartComponentModel."), std::string::npos) << line;
    }
  }
  // Checked once after the loop, so it covers the errors of all commands evaluated in this test.
  EXPECT_TRUE(host().Errors().empty());
}

}  // namespace

namespace {

// The variables each command's array paths name with the host's usual mapping (PV sensor 1,
// SV sensor 2, TV terminal temperature, QV differential; the four slot codes of command 33 the
// same; `transmitter_variable_code` sensor 1), request paths first, each list in wire order.
struct Resolved {
  // Matched by content with the name in the command table, where PathReferences finds out which
  // items are paths.
  const char* command;
  // One name for each '@' item, duplicates included. A write carries its path in both request and
  // reply and so lists it twice: write_pv_range_values has 3 + 3 = 6 entries.
  std::vector<std::string> references;
};

// One row for each of the 18 commands with at least one '@' item; a further command with paths
// needs its own row to be checked. The different unit members meet in one variable: with PV on
// sensor 1, '@DIGITAL_UNITS', '@SENSOR_UNITS' and '@RANGE_UNITS' all come out as
// sensor1_digital_units.
const std::vector<Resolved>& ResolvedPaths() {
  // Items that are not paths are left out. read_transmitter_variables has four slot codes in its
  // request and four more in its reply, yet lists only the 4 x 2 = 8 units and values between
  // them.
  static const std::vector<Resolved> table = {
      {"read_pv", {"sensor1_digital_units", "sensor1_digital_value"}},
      {"read_pv_current_and_percent_range", {"ma_analog_output_1_value", "input_percent_range"}},
      {"read_dynamic_variables_and_pv_current",
       {"ma_analog_output_1_value", "sensor1_digital_units", "sensor1_digital_value",
        "sensor2_digital_units", "sensor2_digital_value", "electronics_temperature_digital_units",
        "electronics_temperature_digital_value", "differential_digital_units",
        "differential_digital_value"}},
      {"read_pv_sensor_info",
       {"sensor1_serial_number", "sensor1_digital_units", "sensor1_upper_sensor_limit",
        "sensor1_lower_sensor_limit", "sensor1_minimum_span"}},
      {"read_pv_output_info",
       {"ma_analog_output_1_alarm_select", "analog_output_transfer_function",
        "sensor1_digital_units", "sensor1_upper_range_value", "sensor1_lower_range_value",
        "sensor1_damping_value"}},
      {"read_transmitter_variables",
       {"sensor1_digital_units", "sensor1_digital_value", "sensor2_digital_units",
        "sensor2_digital_value", "electronics_temperature_digital_units",
        "electronics_temperature_digital_value", "differential_digital_units",
        "differential_digital_value"}},
      {"write_pv_damping_value", {"sensor1_damping_value", "sensor1_damping_value"}},
      {"write_pv_range_values",
       {"sensor1_digital_units", "sensor1_upper_range_value", "sensor1_lower_range_value",
        "sensor1_digital_units", "sensor1_upper_range_value", "sensor1_lower_range_value"}},
      {"enter_exit_fixed_pv_current_mode",
       {"ma_analog_output_1_value", "ma_analog_output_1_value"}},
      {"write_pv_units", {"sensor1_digital_units", "sensor1_digital_units"}},
      {"trim_pv_current_dac_zero", {"ma_analog_output_1_value", "ma_analog_output_1_value"}},
      {"trim_pv_current_dac_gain", {"ma_analog_output_1_value", "ma_analog_output_1_value"}},
      {"write_pv_sensor_serial_number", {"sensor1_serial_number", "sensor1_serial_number"}},
      {"write_transmitter_variable_units", {"sensor1_digital_units", "sensor1_digital_units"}},
      {"read_transmitter_variable_information",
       {"sensor1_serial_number", "sensor1_digital_units", "sensor1_upper_sensor_limit",
        "sensor1_lower_sensor_limit", "sensor1_damping_value", "sensor1_minimum_span"}},
      {"write_transmitter_variable_damping_value",
       {"sensor1_damping_value", "sensor1_damping_value"}},
      {"write_transmitter_variable_sensor_serial_number",
       {"sensor1_serial_number", "sensor1_serial_number"}},
      {"read_all_dynamic_variables",
       {"sensor1_digital_units", "sensor1_digital_value", "sensor2_digital_units",
        "sensor2_digital_value", "electronics_temperature_digital_units",
        "electronics_temperature_digital_value", "differential_digital_units",
        "differential_digital_value"}},
  };
  return table;
}

// The references of a command's array-path items (request first), as written.
std::vector<std::string> PathReferences(const std::string& command, const json& written) {
  // Stays empty for a command that is not in the table or has no '@' items, so a misspelt name
  // shows up as a difference from the expected list.
  std::vector<std::string> names;
  for (const CommandCase& c : Commands()) {
    if (command != c.name) continue;
    // Calling back() on an empty array is undefined. The exception makes the test fail with the
    // command's name instead.
    if (written.at("Transactions").empty()) throw std::runtime_error(command + ": no transaction");
    // The last transaction is also the first here, since each command is expected to have exactly
    // one.
    const json& t = written.at("Transactions").back();
    // Request before reply, the order in which the expected lists are written. The table tells
    // which positions are paths and the evaluated command what stands there, so both lists must
    // agree in order. For read_pv the reply positions 2 and 3 are paths and give
    // sensor1_digital_units and sensor1_digital_value.
    for (auto [list, items] : {std::pair{"Request", &c.request}, std::pair{"Reply", &c.reply}})
      for (std::size_t i = 0; i < items->size(); ++i)
        if ((*items)[i][0] == '@') {
          // The checked access throws if the evaluated list is shorter than the table says, so a
          // missing item cannot pass unnoticed.
          const json& ref = t.at(list).at(i).at("Reference");
          // A path without a target gets a placeholder and is not skipped; otherwise the names
          // after it would move up and hide which item was empty.
          names.push_back(ref.is_null() ? "(none)" : ref.at("name").get<std::string>());
        }
  }
  return names;
}

// Runs with the host's initial mapping and changes no variable, so the expected names rest on the
// fixture alone.
TEST_F(CommandsTest, PathsNameTheVariablesOfTheMappedRecords) {
  for (const Resolved& r : ResolvedPaths()) {
    SCOPED_TRACE(r.command);
    const json cmd = Evaluated(r.command);
    // Order matters: units and values swapped within a record, or two records exchanged, would
    // fail although the same names are present.
    EXPECT_EQ(PathReferences(r.command, cmd), r.references);
  }
  // A path that leads nowhere would add entries here, so an empty list confirms that no path
  // failed along the way.
  EXPECT_TRUE(host().Errors().empty()) << "everything resolves, nothing is reported";
}

// The host recomputes the dynamic variables after their mapping changes; the next evaluation
// of a command follows it, and a slot code follows its own value.
TEST_F(CommandsTest, PathsFollowTheCurrentMappingAndCodes) {
  // Code 3 selects the record of sensor 2. Giving it to both PV and SV shows that two elements may
  // name the same record: read_all_dynamic_variables then lists the sensor2 pair twice.
  host().SetValue("primary_variable_code", Variant::I2(3));
  host().SetValue("secondary_variable_code", Variant::I2(3));
  // The commands reach PV and SV through this array, so it has to be evaluated after the codes
  // change and before any command is; otherwise the paths would still lead to sensor 1.
  ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);
  // Set after the array was evaluated, and with no further evaluation, because a slot code is used
  // directly by the command's own path. Code 250 leads to the not_used_measurement record.
  host().SetValue("transmitter_variable_code_1", Variant::I2(250));
  host().SetValue("transmitter_variable_code", Variant::I2(250));
  // Only what depends on a changed code moves. The analog output keeps its variable although PV is
  // now sensor 2. In read_transmitter_variables only slot 1 changes; slot 2 names sensor2 through
  // its own code and not through SV.
  const Resolved cases[] = {
      {"write_pv_units", {"sensor2_digital_units", "sensor2_digital_units"}},
      {"enter_exit_fixed_pv_current_mode",
       {"ma_analog_output_1_value", "ma_analog_output_1_value"}},
      {"read_all_dynamic_variables",
       {"sensor2_digital_units", "sensor2_digital_value", "sensor2_digital_units",
        "sensor2_digital_value", "electronics_temperature_digital_units",
        "electronics_temperature_digital_value", "differential_digital_units",
        "differential_digital_value"}},
      {"read_transmitter_variables",
       {"not_used_measurement_digital_units", "not_used_measurement_digital_value",
        "sensor2_digital_units", "sensor2_digital_value", "electronics_temperature_digital_units",
        "electronics_temperature_digital_value", "differential_digital_units",
        "differential_digital_value"}},
      {"read_transmitter_variable_information",
       {"not_used_measurement_serial_number", "not_used_measurement_digital_units",
        "not_used_measurement_upper_sensor_limit", "not_used_measurement_lower_sensor_limit",
        "not_used_measurement_damping_value", "not_used_measurement_minimum_span"}},
  };
  // Taken after the array was evaluated, so the comparison at the end concerns only what the
  // commands report.
  const std::size_t before = host().Errors().size();
  for (const Resolved& r : cases) {
    SCOPED_TRACE(r.command);
    EXPECT_EQ(PathReferences(r.command, Evaluated(r.command)), r.references);
  }
  // The record for code 250 is a real one with its own variables, so even those paths resolve and
  // report nothing.
  EXPECT_EQ(host().Errors().size(), before);
}

// A primary variable code that selects no record leaves element 1 of the dynamic variables
// without a reference: every path into it reports twice and keeps its place.
TEST_F(CommandsTest, AnUnmappedPrimaryVariableLeavesItsPathsEmpty) {
  // Unlike 250, which has a record of its own, 6 matches none, so element 1 is left without a
  // target.
  host().SetValue("primary_variable_code", Variant::I2(6));
  ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);
  // Marks where the command's own reports begin; whatever evaluating the array has reported before
  // is cut off below.
  const std::size_t before = host().Errors().size();
  // A small command with exactly one path in the request and one in the reply, so each report can
  // be assigned to its place.
  const json cmd = Evaluated("write_pv_damping_value");
  // A copy, so that both iterators of the slice below belong to the same container.
  const std::vector<std::string> all = host().Errors();
  // The slice from the old count to the end. The cast is there because iterator offsets are signed
  // while the count is not.
  const std::vector<std::string> reported(all.begin() + static_cast<std::ptrdiff_t>(before),
                                          all.end());
  // In a raw string a backslash is an ordinary character, so the doubled ones are really expected
  // twice in the message.
  const std::string req = R"(00\\03\\0701\\COMMON7.DDL: 130, 48: reference evaluates to Nothing)";
  const std::string rep = R"(00\\03\\0701\\COMMON7.DDL: 135, 78: reference evaluates to Nothing)";
  // Two paths with two reports each give four entries. Their order shows that the request is
  // worked through before the reply, and that a failure in the request does not stop the reply.
  EXPECT_EQ(reported, (std::vector<std::string>{req, req, rep, rep}));
  // One placeholder per path, although each path was reported twice.
  EXPECT_EQ(PathReferences("write_pv_damping_value", cmd),
            (std::vector<std::string>{"(none)", "(none)"}));
  const json reply = cmd.at("Transactions").at(0).at("Reply");
  // The response code, the device status and the empty path make 3: the item without a reference
  // is kept, so the wire positions do not shift. Fatal because element 0 is read next.
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[0].at("Reference").at("name"), "response_code");
  // The eight codes of command 34 (0, 3, 4, 5, 6, 7, 8 and 16) are all there, so the evaluation
  // went on to the end after the failed paths.
  EXPECT_EQ(cmd.at("ResponseCodes").size(), 8u);
}

}  // namespace
