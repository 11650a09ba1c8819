// The ddhost command-line tool, run as a program: its outputs, exit codes and one-line errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#include "ddhost_process.h"
#include "host/component_ids.h"
#include "module_copy.h"
#include "platform/registration_store.h"
#include "pseudo_terminal.h"
#include "refhost/message.h"
#include "store_fixture.h"
#include "store_trust.h"
#include "tools/render.h"

namespace {

using nlohmann::json;

using testing_support::Ddhost;
using testing_support::ReadFile;
using testing_support::Result;
using testing_support::ScriptFile;

// With no command, ddhost prints a summary. The blanks in front of the counts belong to the
// expected text: 185 and 70 are padded to line up on the right, so a change of the column width
// fails here. The last check wants the summary to point to the `show` command.
TEST(Ddhost, DefaultOutputCountsTheCatalogueByKind) {
  Result r = Ddhost("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Catalogue: 361 items"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 185  variable (kind 0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  70  command (kind 1)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ddhost show NAME"), std::string::npos) << r.out;
}

TEST(Ddhost, DumpIsOneDocumentWithTheWholeCatalogue) {
  // The two settings cover both ways to write a value. The bare 130 takes the type I2 in the dump,
  // while `I4:3` names its own type and keeps it.
  Result r = Ddhost("dump --set sensor_1_type=130 --set device_options=I4:3");
  ASSERT_EQ(r.status, 0) << r.err;
  // The parser throws on text after the document as well as on broken JSON, so any extra line on
  // standard output fails the test here.
  json doc = json::parse(r.out);
  EXPECT_TRUE(doc["identity"].is_object());
  // A key that is missing from `doc` reads as null, whose size is 0, so these size checks fail
  // cleanly instead of throwing. The lookups with `at` further down throw for a missing name.
  EXPECT_EQ(doc["catalogue"].size(), 361u);
  EXPECT_EQ(doc["CommandList"].size(), 70u);
  EXPECT_EQ(doc["RelationList"].size(), 13u);
  EXPECT_EQ(doc["RelationList"][0], json({{"name", "sensor1_measurement_relation"}, {"kind", 6}}));
  EXPECT_EQ(doc["values"].at("sensor_1_type"), json({{"I2", 130}}));
  EXPECT_EQ(doc["values"].at("device_options"), json({{"I4", 3}}));
  // No --set names sensor_2_type, so it shows that the settings change just the items they name:
  // its value is still 2.
  EXPECT_EQ(doc["values"].at("sensor_2_type"), json({{"I2", 2}}));
}

TEST(Ddhost, ShowPrintsOneItemReadableOrAsInTheDump) {
  Result text = Ddhost("show read_pv");
  ASSERT_EQ(text.status, 0) << text.err;
  // Only the heading is compared, up to the first line break. The properties below it can change
  // without touching this test.
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "read_pv (command, kind 1)");
  Result js = Ddhost("show read_pv --json");
  ASSERT_EQ(js.status, 0) << js.err;
  EXPECT_EQ(json::parse(js.out)["kind"], 1);
}

TEST(Ddhost, ShowPrintsAMenuAsATree) {
  // Depth 1 lists the menu's own entries and goes no deeper: the five entries are menus
  // themselves, and none of them is opened. The whole text is compared, so indentation, branch
  // marks and option names are all fixed here.
  Result r = Ddhost("show status_display --depth 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "status_display (menu, kind 2)\n"
            "  Label: \"Status|fr|Etat|de|Zustand|kt|sute-tasu\"\n"
            "  Items: 5\n"
            "    |-- 1  MENU_status_byte_0/2 (Menu)  [1 (OptionReadOnly)]\n"
            "    |-- 2  MENU_status_byte_1/2 (Menu)  [1 (OptionReadOnly)]\n"
            "    |-- 3  MENU_status_byte_2/2 (Menu)  [1 (OptionReadOnly)]\n"
            "    |-- 4  MENU_status_byte_3/2 (Menu)  [1 (OptionReadOnly)]\n"
            "    `-- 5  MENU_status_byte_4/2 (Menu)  [1 (OptionReadOnly)]\n");
  // The item is shown with a value set for another one, primary_variable_code. The entry without a
  // reference still takes its position, 6, and still lists its options, and as the last entry it
  // gets the closing branch mark.
  r = Ddhost("show hot_key --set primary_variable_code=7");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("`-- 6  (no reference)  [0 (OptionDisplayValue), 1 (OptionReadOnly)]\n"),
            std::string::npos)
      << r.out;
}

TEST(Ddhost, CallsRunsOneRequest) {
  Result r = Ddhost("calls sensor_1_type --set sensor_1_type=3");
  EXPECT_EQ(r.status, 0) << r.err;
  // The log of a method run opens with a line of this form, `create HartMethodLocal`. The output
  // of `calls` must leave such lines out.
  EXPECT_EQ(r.out.find("create HartVariable"), std::string::npos) << "registration is not shown";
}

// Each help page, and what it says that a user needs to know: where the module comes from, the
// forms of a value, the icon's "-", the registration store and how to choose another.
TEST(Ddhost, EveryCommandHasHelp) {
  const testing_support::TempFolder temp;
  // The store file itself is not created here. The help pages only have to name the path that the
  // variable gives.
  const std::string store = (temp.Path() / "registrations").string();
  setenv("DD_REGISTRATION_STORE", store.c_str(), 1);  // inherited by ddhost
  // `named` looks for the variable's name in a page, and `here` for the path in force at this
  // moment. The full stop after the path is part of the expected text.
  const std::string named = "DD_REGISTRATION_STORE", here = "Here: " + store + ".";
  // Each row pairs a command with one piece of text that its page must hold, so a command with
  // several such pieces has several rows. The empty command asks for the help of ddhost itself.
  // DD_COMPONENT_FILE is joined to its neighbours at compile time and so has to be a string
  // literal.
  const std::pair<std::string, std::string> rows[] = {
      {"", "(default: " DD_COMPONENT_FILE " in ddhost's own folder;"},
      {"dump", "TYPE:value (I2:5, R4:3.5 ...)"},
      {"show", "--json"},
      {"calls", "ITEM"},
      {"run", "--script"},
      {"invoke",
       "The member's arguments, each an integer, a number, true/false, \"text\" or "
       "TYPE:value (I2:5, R4:3.5 ...)"},
      {"invoke", "Member name, matched whatever its case"},
      {"icon", "- writes the icon to standard output, unless that is a terminal"},
      {"register", named},
      {"register", here},
      {"unregister", here},
      {"registrations", named},
      {"registrations", here},
      {"create", here},
  };
  for (const auto& [command, says] : rows) {
    SCOPED_TRACE(command);
    const Result r = Ddhost(command + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("=<"), std::string::npos) << "a default shown as syntax\n" << r.out;
  }
  // The variable was set in the test process itself, so it has to go again, or later tests in the
  // same process would hand this folder's path to their own ddhost.
  unsetenv("DD_REGISTRATION_STORE");
}

TEST(DdhostRender, ItemReadsAsOnePropertyPerLine) {
  // The item is written out by hand, so the layout is tested without starting ddhost or loading a
  // module. It mixes the shapes a property can have: plain values, lists, nested objects,
  // references, typed values, null and an empty object.
  const json item = json::parse(R"({
    "kind": 0, "Label": "PV is", "Classes": [7], "Validity": false,
    "EditActions": [{"name": "warning_message", "kind": 4}],
    "Type": {"TypeCode": 6, "IndexedArray": {"name": "transmitter_variables", "kind": 8},
             "ValidValues": [{"I2": 2}, {"EMPTY": null}], "MinValues": {"0": {"R8": 3.3}},
             "EnumValues": [{"Value": 32, "Description": "degC", "Help": ""}, {}],
             "BitEnumValues": [{"Value": 1, "StatusClasses": null, "Actions": null}]}})");
  std::ostringstream out;
  ddhost::PrintItem("primary_variable_code", item, out);
  // Properties come out in the order of their names, because the JSON library keeps the keys of an
  // object sorted: Label is first in the input but follows Classes and EditActions here. `kind`
  // moves into the heading. A typed value {"I2": 2} reads as I2:2, {"EMPTY": null} as EMPTY, and a
  // reference as its name, a slash, its kind number and the kind's name.
  EXPECT_EQ(out.str(),
            "primary_variable_code (variable, kind 0)\n"
            "  Classes: [7 (ClassHart)]\n"
            "  EditActions: [warning_message/4 (Method)]\n"
            "  Label: \"PV is\"\n"
            "  Type:\n"
            "    BitEnumValues:\n"
            "      - Actions: null\n"
            "        StatusClasses: null\n"
            "        Value: 1\n"
            "    EnumValues:\n"
            "      - Description: \"degC\"\n"
            "        Help: \"\"\n"
            "        Value: 32\n"
            "      - {}\n"
            "    IndexedArray: transmitter_variables/8 (ItemArray)\n"
            "    MinValues:\n"
            "      0: R8:3.3\n"
            "    TypeCode: 6 (Index)\n"
            "    ValidValues: [I2:2, EMPTY]\n"
            "  Validity: false\n");
  std::ostringstream empty;
  // An item with nothing but its kind still gets a heading, then a line that says so in place of
  // an empty body.
  ddhost::PrintItem("read_pv", json{{"kind", 1}}, empty);
  EXPECT_EQ(empty.str(), "read_pv (command, kind 1)\n  (no attributes written)\n");
}

// Numbers of the host model's enumerations read with their names wherever they stand; one the
// enumeration lacks stands alone.
TEST(DdhostRender, EnumerationNumbersCarryTheirNames) {
  // The same number means different things by where it stands. Here 6 is both a response code,
  // which has no name, and a response type, which reads MiscError. The type 5 in the second
  // response code tries a number that the enumeration lacks.
  const json command = json::parse(R"({
    "kind": 1, "Number": 1, "Operation": 0,
    "Transactions": [{"Number": 0, "Request": [{"Kind": 0, "ConstantValue": {"I2": 254}}],
                      "Reply": [{"Kind": 1, "Reference": {"name": "tag", "kind": 0}}]}],
    "ResponseCodes": [{"Code": 6, "Type": 6}, {"Code": 9, "Type": 5}]})");
  std::ostringstream out;
  ddhost::PrintItem("read_pv", command, out);
  // `Kind` inside a request or reply takes its names from Reference and Constant, and `Operation`
  // 0 reads Read. `Number` and `Code` are plain numbers and stay bare. Within a transaction the
  // sorted order puts Reply before Request.
  EXPECT_EQ(out.str(),
            "read_pv (command, kind 1)\n"
            "  Number: 1\n"
            "  Operation: 0 (Read)\n"
            "  ResponseCodes:\n"
            "    - Code: 6\n"
            "      Type: 6 (MiscError)\n"
            "    - Code: 9\n"
            "      Type: 5\n"
            "  Transactions:\n"
            "    - Number: 0\n"
            "      Reply:\n"
            "        - Kind: 1 (Reference)\n"
            "          Reference: tag/0 (Variable)\n"
            "      Request:\n"
            "        - ConstantValue: I2:254\n"
            "          Kind: 0 (Constant)\n");
  // This input has the keys `Classes` and `Kind` again, in another place. Under StatusClasses, 0
  // in `Classes` reads StatusHardware, though an item's own `Classes` uses names such as
  // ClassHart. `Kind` 2 under OutputClasses reads OutputAnalogOutput, where a request's `Kind` has
  // Constant and Reference. A lookup by key alone would get these wrong.
  const json variable = json::parse(R"({
    "kind": 0, "Type": {"BitEnumValues": [{"FunctionalClass": [3], "StatusClasses":
      {"Classes": [0, 13], "OutputClasses": [{"Kind": 2, "Manual": true}]}}]}})");
  std::ostringstream bits;
  ddhost::PrintItem("xmtr_specific_status_0", variable, bits);
  EXPECT_EQ(bits.str(),
            "xmtr_specific_status_0 (variable, kind 0)\n"
            "  Type:\n"
            "    BitEnumValues:\n"
            "      - FunctionalClass: [3 (ClassLocalDisplay)]\n"
            "        StatusClasses:\n"
            "          Classes: [0 (StatusHardware), 13 (StatusMore)]\n"
            "          OutputClasses:\n"
            "            - Kind: 2 (OutputAnalogOutput)\n"
            "              Manual: true\n");
}

// A menu's items read as the branches of a tree: position, what each shows and its options.
TEST(DdhostRender, MenuItemsReadAsATree) {
  // The three entries differ in what they lack: the first has a reference and no options, the
  // second has both, and the third has options and a null reference.
  const json menu = json::parse(R"({
    "kind": 2, "Label": "Online",
    "Items": [{"Reference": {"name": "device_setup", "kind": 2}, "Options": []},
              {"Reference": {"name": "tag", "kind": 0}, "Options": [0, 1]},
              {"Reference": null, "Options": [0]}]})");
  std::ostringstream out;
  ddhost::PrintItem("root_menu", menu, out);
  // Positions count from 1, although the array starts at 0. An empty option list prints no
  // brackets at all, and a null reference is spelled out so that the position stays visible. The
  // last entry takes the closing mark, the ones before it the open one.
  EXPECT_EQ(out.str(),
            "root_menu (menu, kind 2)\n"
            "  Label: \"Online\"\n"
            "  Items: 3\n"
            "    |-- 1  device_setup/2 (Menu)\n"
            "    |-- 2  tag/0 (Variable)  [0 (OptionDisplayValue), 1 (OptionReadOnly)]\n"
            "    `-- 3  (no reference)  [0 (OptionDisplayValue)]\n");
  std::ostringstream none;
  // A menu without entries still prints its count, 0, with no branch below it.
  ddhost::PrintItem("root_menu", json::parse(R"({"kind": 2, "Label": "x", "Items": []})"), none);
  EXPECT_EQ(none.str(), "root_menu (menu, kind 2)\n  Label: \"x\"\n  Items: 0\n");
}

// ---- identity, icons, late binding and registration ---------------------------------------

TEST(Ddhost, IdentityAppearsInTheDefaultOutputAndTheDump) {
  Result r = Ddhost("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Manufacturer:   KORVANTH\n"), std::string::npos) << r.out;
  // The version text begins with a blank. The summary puts it in quotes, which makes the blank
  // visible; the dump below carries the same text as it is.
  EXPECT_NE(r.out.find("Version:        \" 1.4.138.1\"\n"), std::string::npos) << r.out;

  r = Ddhost("dump");
  ASSERT_EQ(r.status, 0) << r.err;
  // The identity is copied out, because the parsed document is a temporary that is gone after this
  // statement. A reference into it would dangle.
  const json identity = json::parse(r.out)["identity"];
  EXPECT_EQ(identity.at("ManufacturerName"), "KORVANTH");
  EXPECT_EQ(identity.at("DeviceName"), "7720T V04.01");
  EXPECT_EQ(identity.at("DeviceDescription"), "Temperature()");
  EXPECT_EQ(identity.at("ExternalHelpFile"), "");
  EXPECT_EQ(identity.at("ServerName"), "ZUZEVER26190401.dll");
  // The module reports the folder it was loaded from, without its file name. In this run that is
  // the folder of the build.
  EXPECT_EQ(identity.at("ServerPath"), DD_BIN_DIR);
  EXPECT_EQ(identity.at("GetLocalVersion"), " 1.4.138.1");
  // The entries are an object keyed by their index written as text, from "0" to "12", not an
  // array. That is why the lookups below pass strings. Entry 3 is the same one that the `invoke`
  // test reads through the member itself.
  ASSERT_EQ(identity.at("StdMenuEntry").size(), 13u);
  EXPECT_EQ(identity.at("StdMenuEntry").at("0"), "");
  EXPECT_EQ(identity.at("StdMenuEntry").at("3"), "root_menu");
  EXPECT_EQ(identity.at("StdMenuEntry").at("12"), "");
  EXPECT_EQ(identity.at("ExtMenuEntry"), json({{"0", ""}}));
}

TEST(Ddhost, InvokeCallsMembersByName) {
  Result r = Ddhost("invoke KernelInformation StdMenuEntry 3");
  ASSERT_EQ(r.status, 0) << r.err;
  // `invoke` prints a text result bare, without quotes and with one line break after it, so a
  // shell can use it directly.
  EXPECT_EQ(r.out, "root_menu\n");
  r = Ddhost("invoke DDDataModel GetCompilerAttrs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "OBJECT\n");
  // Late binding matches a member's name whatever its case; a class name is matched exactly.
  r = Ddhost("invoke KernelInformation manufacturername");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "KORVANTH\n");
  r = Ddhost("invoke kernelinformation ManufacturerName");
  // A class name that matches nothing counts as an unusable argument and gives exit status 2. The
  // calls below reach a member that then fails, and they give 1.
  EXPECT_EQ(r.status, 2) << r.err;

  // The first call leaves out the index that StdMenuEntry needs. In the second, the single quotes
  // are for the shell: ddhost receives the 3 still in its double quotes, reads it as text rather
  // than as an integer, and the member refuses that type.
  const std::pair<std::string, std::string> failures[] = {
      {"invoke KernelInformation StdMenuEntry", "DISP_E_BADPARAMCOUNT"},
      {"invoke KernelInformation StdMenuEntry '\"3\"'", "DISP_E_TYPEMISMATCH"},
  };
  for (const auto& [args, message] : failures) {
    r = Ddhost(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << "\n" << r.err;
  }
}

TEST(Ddhost, IconWritesAnIcoFile) {
  const testing_support::TempFolder temp;
  const std::string file = (temp.Path() / "device.ico").string();
  Result r = Ddhost("icon 101 " + file);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ico = ReadFile(file);
  std::remove(file.c_str());
  // An icon file has a 6-byte header, a 16-byte directory entry for each image, then the image
  // data. With two images of 744 and 296 bytes that makes 6 + 32 + 744 + 296 = 1078 bytes.
  ASSERT_EQ(ico.size(), 6u + 2 * 16 + 744 + 296);
  // The length is given because the literal starts with a zero byte, at which a plain C string
  // would end. The three little-endian fields read 0, then 1 for an icon, then 2 images.
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\2\0", 6)) << "icon file with two images";
  // "-" is standard output: the file's bytes and nothing else.
  r = Ddhost("icon 101 -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ico);
  EXPECT_EQ(r.err, "");
  // Only "-" refuses a terminal: with a file named, the terminal gets the line that says so.
  const testing_support::PseudoTerminal terminal;
  // Without a terminal the redirection below would have no target, so the test stops here instead
  // of running a broken command.
  ASSERT_NE(terminal.Path(), "");
  // The file was removed after the first run, so the content read back below can only come from
  // this one. The shell sends standard output to the terminal, which leaves nothing in `r.out` to
  // check.
  r = Ddhost("icon 101 " + file + " >" + terminal.Path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(file), ico);
  std::remove(file.c_str());
  r = Ddhost("icon 7 " + file);
  EXPECT_EQ(r.status, 2) << "a group the module does not have is no usable name";
  EXPECT_EQ(r.err,
            "ddhost: no icon group 7 (the icon groups are 100 the manufacturer's, 101 the "
            "device's)\n");
}

TEST(Ddhost, RegisterCreateAndUnregisterThroughTheStore) {
  const testing_support::TempFolder temp;
  const std::string store = (temp.Path() / "registrations").string();
  setenv("DD_REGISTRATION_STORE", store.c_str(), 1);  // inherited by ddhost
  Result r = Ddhost("register");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("registered "), std::string::npos) << r.out;
  // Registering again must succeed and add nothing: the listing that follows still counts 2
  // classes, not 4.
  r = Ddhost("register");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Ddhost("registrations");
  EXPECT_NE(r.out.find(": 2 classes\n"), std::string::npos) << r.out;
  // The braces need no quotes, since the shell expands them only around a comma or a range. The
  // class id stands for KernelInformation, as the name in the reply shows.
  r = Ddhost("create {7A1E3C21-5B4D-4E61-9C72-772054040102}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("created ZUZEVER26190401.KernelInformation"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Manufacturer:   KORVANTH"), std::string::npos) << r.out;
  r = Ddhost("unregister");
  EXPECT_EQ(r.status, 0) << r.err;
  // A class the store does not hold is no usable name, by name as by class id; the store now
  // holds nothing, and the line says to register first.
  const std::string empty = "; it holds no class: register the module first (ddhost register)\n";
  r = Ddhost("create KernelInformation");
  EXPECT_EQ(r.status, 2) << "no class of that name is registered";
  EXPECT_EQ(r.err, "ddhost: no registered class named \"KernelInformation\" in " +
                       testing_support::ShownPath(store) + empty);
  // The id is given in lower case and comes back in capitals: the message shows the id in its
  // standard form, not the words that were typed.
  r = Ddhost("create {7a1e3c21-5b4d-4e61-9c72-772054040102}");
  EXPECT_EQ(r.status, 2) << "no class of that id is registered";
  EXPECT_EQ(r.err, "ddhost: no registered class {7A1E3C21-5B4D-4E61-9C72-772054040102} in " +
                       testing_support::ShownPath(store) + empty);

  // A store in a folder that cannot be made: the line names the store and says why.
  setenv("DD_REGISTRATION_STORE", "/proc/no such folder/registrations", 1);
  // Folders cannot be made under /proc, whatever rights the test runs with, so this failure is
  // dependable. The command was usable but could not be carried out, hence exit status 1 and not
  // 2.
  r = Ddhost("register");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "ddhost: cannot change the registration store /proc/no such folder/registrations: "
            "cannot make its folder: No such file or directory\n");
  unsetenv("DD_REGISTRATION_STORE");
}

// A module registered by a path relative to the current folder, in a folder whose name holds a
// line break, is stored by its true absolute path: another folder's ddhost creates its class
// from there, and the module names its own folder whole.
TEST(Ddhost, AModuleInAFolderWithALineBreakIsRegisteredWhereItLies) {
  const testing_support::TempFolder folder;
  const std::filesystem::path where = folder.Path() / "d\nx";
  testing_support::CopyModule(where, DD_COMPONENT_FILE);
  // The line break would end the command if the shell saw it bare, so the path is quoted as one
  // word.
  const std::string relative = testing_support::ShellWord("d\nx/" DD_COMPONENT_FILE);
  const std::filesystem::path store = folder.Path() / "registrations";
  setenv("DD_REGISTRATION_STORE", store.c_str(), 1);  // inherited by ddhost
  // The folder is resolved first, because the temporary folder may itself be reached through a
  // symbolic link, and the store is expected to hold the resolved path.
  const std::string module = (std::filesystem::canonical(where) / DD_COMPONENT_FILE).string();

  // The second argument is the folder ddhost runs in, the one that makes the relative path valid.
  Result r = Ddhost("register " + relative, folder.Path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<platform::ClassRegistration> entries;
  // The store is read back in the test process, which finds it through the same environment
  // variable. This gives the stored path itself, before anything is escaped for display.
  ASSERT_EQ(platform::ReadRegistrations(&entries), S_OK);
  // The count has to hold before the first entry is touched, so this check ends the test when it
  // fails.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].module, module);
  // From the root folder the relative path leads nowhere, so creation works only if the absolute
  // path was stored.
  r = Ddhost("create KernelInformation", "/");
  EXPECT_EQ(r.status, 0) << r.err;
  // The path is shown with its line break escaped, which keeps the message on one line. The stored
  // path compared above has the real line break.
  EXPECT_NE(r.out.find(" from " + refhost::Escaped(module) + "\n"), std::string::npos) << r.out;
  r = Ddhost("--module " + relative + " invoke KernelInformation ServerPath",
             folder.Path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, refhost::Escaped(std::filesystem::canonical(where).string()) + "\n");
  unsetenv("DD_REGISTRATION_STORE");
}

// `create` loads the module of the entry it read, and names it: another store put in the store's
// place once it is open for that read (by a library preloaded into ddhost), which registers the
// same class in another module, changes nothing of what is created. That other module leaves a
// mark where it is loaded.
TEST(Ddhost, CreateLoadsTheModuleOfTheEntryItRead) {
  const testing_support::TempFolder folder;
  const std::filesystem::path read = testing_support::CopyModule(folder.Path() / "read", "mod.so");
  const std::filesystem::path other = testing_support::StoreModuleCopy(folder.Path() / "other");
  const std::filesystem::path store = folder.Path() / "store" / "registrations";
  const std::filesystem::path swapped = folder.Path() / "store" / "swapped";
  const std::filesystem::path mark = folder.Path() / "mark";
  // A file stream does not make missing folders, so the store's folder has to exist before the two
  // files are written.
  std::filesystem::create_directories(store.parent_path());
  // Both stores hold one entry for the same class id. They differ in name and module path, so the
  // output tells which of the two was used.
  const auto entry = [](const std::string& name, const std::filesystem::path& module) {
    return testing_support::StoreText(
        {{host::CLSID_KernelInformation, name, module.string(), "Apartment", {}, "1.0"}});
  };
  // The stream is a temporary and closes at the end of the statement, so the text is fully written
  // before ddhost starts.
  std::ofstream(store) << entry("Read.KernelInformation", read);
  std::ofstream(swapped) << entry("Swapped.KernelInformation", other);
  const testing_support::Setting use("DD_REGISTRATION_STORE", store.string());
  // The preloaded library gets the path of the store to replace and the file to put in its place.
  // The third variable tells the other module where to leave its mark.
  const testing_support::Preloaded swap("swap-at-open", {{"DD_SWAP_PATH", store.string()},
                                                         {"DD_SWAP_AFTER", swapped.string()},
                                                         {"DD_STORE_MODULE_MARK", mark.string()}});
  const Result r = Ddhost("create KernelInformation");
  // The exchange takes the second file away from its place. If it is still there, nothing was
  // exchanged and the checks below would prove nothing, so the test stops.
  ASSERT_FALSE(std::filesystem::exists(swapped)) << "the other store was not put in place";
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // output begins with the line.
  EXPECT_EQ(r.out.rfind("created Read.KernelInformation from " + read.string() + "\n", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("Manufacturer:   KORVANTH"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the module of the other store was loaded";
}

// ---- run ---------------------------------------------------------------------------------

// Runs `ddhost ARGS` with `script` written to a file given with --script, when not empty.
Result RunScripted(const std::string& args, const std::string& script) {
  if (script.empty()) return Ddhost(args);
  const testing_support::TempFolder temp;
  // The script's folder has to last until ddhost has read the file. It does, because the result is
  // built before `temp` is destroyed on return.
  return Ddhost(args + " --script " + ScriptFile(temp.Path(), script));
}

TEST(Ddhost, RunPrintsTheTranscriptOfTheExampleScript) {
  Result r =
      Ddhost("run dac_trim --script " + std::string(DD_SOURCE_DIR) + "/examples/dac_trim.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json t = json::parse(r.out);
  EXPECT_EQ(t["method"], "dac_trim");
  EXPECT_EQ(t["result"], "0x00000000");
  // A null here means that the host did not cut the run short; the method came to its own end.
  EXPECT_EQ(t["stopped"], nullptr);
  EXPECT_EQ(t["abort_list"], json({"leave_fixed_current_mode"}));
  EXPECT_EQ(t["steps"].at(0), json::parse(R"({"run": "dac_trim", "call": "GetMethodContext",
                                           "args": ["dac_trim"], "in_abort": false})"));
  EXPECT_EQ(t["values"].at("ma_analog_output_1_value"), json({{"R4", 0.0}}));
  EXPECT_EQ(t["log"].at(0), "create HartMethodLocal");
  // --language wins over the script's; --set over its values.
  r = Ddhost("run return_to_normal --language fr --set tag='\"X\"'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The run is in French though only the option asks for it, and the text set for `tag` arrives as
  // a BSTR without its quotes.
  const json fr = json::parse(r.out);
  EXPECT_EQ(fr["steps"].at(3).at("shown"), "NOTA- La boucle peut être remise en mode automatique");
  EXPECT_EQ(fr["values"].at("tag"), json({{"BSTR", "X"}}));
}

// A run whose component returns a failure prints its transcript and exits 1; the line on
// standard error names the failure and, when the host stopped the run, why (as `stopped` says).
TEST(Ddhost, RunExitsOneWhenTheComponentFails) {
  struct Row {
    std::string args;
    std::string script;  // written to a file given with --script when not empty
    const char* result;
    std::string error;  // the whole line on standard error
  };
  // The number in each message counts from 1. In the second row "ok" answers the first
  // Acknowledge, so the next one finds the list empty and is reported as answer 2. An answer of
  // the wrong kind gives E_INVALIDARG instead, with the prompt it was meant for. loop_test gets no
  // script and runs until the host's bound on calls stops it.
  const Row rows[] = {
      {"run warning_message", R"({"fault": {"call": "Acknowledge", "code": "E_ACCESSDENIED"}})",
       "0x80070005",
       "ddhost: warning_message failed: 0x80070005 E_ACCESSDENIED: planned fault: call 1 of "
       "Acknowledge failed with 0x80070005 E_ACCESSDENIED"},
      {"run dac_trim", R"({"user": ["ok"]})", "0x80004005",
       "ddhost: dac_trim failed: 0x80004005 E_FAIL: script exhausted: no answer left for "
       "Acknowledge (answer 2)"},
      {"run dac_trim", R"({"user": [{"choose": 1}]})", "0x80070057",
       "ddhost: dac_trim failed: 0x80070057 E_INVALIDARG: wrong answer for Acknowledge: "
       "{\"choose\":1} (answer 1) at the prompt \"WARN-Loop should be removed from automatic "
       "control\""},
      // The prompt as the user saw it, escaped and shortened.
      {"run METHOD_change_sensor_type_conn", R"({"user": [{"choose": 1}, {"enter": 2}]})",
       "0x80070057",
       "ddhost: METHOD_change_sensor_type_conn failed: 0x80070057 E_INVALIDARG: wrong answer for "
       "Acknowledge: {\"enter\":2} (answer 2) at the prompt \" >>> ABORTING <<<\\r\\nSensor 2 is "
       "not available when Sensor 1 h... (104 characters)\""},
      {"run loop_test", "", "0x80004005",
       "ddhost: loop_test failed: 0x80004005 E_FAIL: call bound: more than 10000 context calls"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args + " " + row.script);
    const Result r = RunScripted(row.args, row.script);
    EXPECT_EQ(r.status, 1);
    // The transcript is complete JSON on standard output even though the run failed, and its
    // result is the same code that the error line names.
    EXPECT_EQ(json::parse(r.out)["result"], row.result);
    // A fatal check inside a helper leaves only the helper. The wrapper makes it end this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(
        testing_support::ExpectOneLine(r.err, row.error, testing_support::Holds::Whole));
  }
}

// Unusable arguments or scripts: one line on standard error, exit 2, nothing run.
TEST(Ddhost, RunRefusesUnusableScriptsAndArguments) {
  struct Row {
    std::string args;
    std::string script;  // written to a file given with --script when not empty
    const char* error;
  };
  // Scripts are checked for their form and also against the catalogue: `tag` exists there, but as
  // a variable, so an abort list cannot name it. Messages about a bad entry give its place, such
  // as user[0].enter. Rows with an empty script get no script file; one of them names a missing
  // file itself.
  const Row rows[] = {
      {"run dac_trim", "{\"user\": [", "ddhost: the script "},
      {"run dac_trim", R"({"answers": []})", "unknown key \"answers\""},
      {"run dac_trim", R"({"in_abort": "yes"})", "in_abort: expected true or false"},
      {"run dac_trim", R"({"user": [{"enter": [1]}]})", "user[0].enter: expected a number"},
      {"run no_such_method", "", "ddhost: no method named \"no_such_method\""},
      {"run dac_trim", R"({"abort_list": ["tag"]})", ": abort_list[0]: no method named \"tag\""},
      {"run dac_trim --script /no/such/script.json", "", "ddhost: cannot read the script"},
      {"run dac_trim --set tag", "", "ddhost: --set tag: expected NAME=VALUE"},
      {"run dac_trim --language es", "", "--language"},
      {"run", "", "METHOD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args + " " + row.script);
    const Result r = RunScripted(row.args, row.script);
    EXPECT_EQ(r.status, 2);
    // Even the start of a transcript would show here, so the refusal has to come before the method
    // runs.
    EXPECT_EQ(r.out, "");
    ASSERT_NO_FATAL_FAILURE(
        testing_support::ExpectOneLine(r.err, row.error, testing_support::Holds::Within));
  }
  Result help = Ddhost("run --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--script"), std::string::npos) << help.out;
  // What each exit status covers, as the command ends a run.
  EXPECT_NE(help.out.find("(exit 0: the method returned success; 1: it returned a failure, as it "
                          "does when the script runs out of answers, an answer does not fit its "
                          "prompt, the run passes 10,000 context calls or a planned fault "
                          "strikes;"),
            std::string::npos)
      << help.out;
}

}  // namespace
