// ddhost's error convention, across every subcommand: a command line it cannot carry out ends
// with exit 2, a request that fails with exit 1; either way one line on standard error that
// begins "ddhost:", with the names and values it repeats escaped and shortened. What ddhost
// repeats on standard output is escaped too: nothing a terminal acts on reaches it raw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ddhost_process.h"
#include "host/component_ids.h"
#include "module_copy.h"
#include "platform/registration_store.h"
#include "pseudo_terminal.h"
#include "refhost/message.h"
#include "store_fixture.h"
#include "tools/errors.h"

namespace {

using testing_support::Ddhost;
using testing_support::Holds;
using testing_support::PseudoTerminal;
using testing_support::RawControlIn;
using testing_support::Result;
using testing_support::ShellWord;

// One command line and how ddhost ends it.
struct Row {
  std::string args;
  int status;
  // The line on standard error, without its line break; "" for none.
  std::string err{};
  // False: the line on standard error begins so (the rest comes from the system).
  bool whole = true;
  // Whole lines that standard output holds; "" for no output.
  std::string out{};
  // The registration store before the command, when given.
  std::optional<std::string> store{};
  // Shell commands run before ddhost, in its shell: a limit on what it may write.
  std::string before{};
  // The line says that the command's process died (ExpectDeathLine).
  bool death = false;
};

// What a line that refuses a name adds when no name is near: how to list them.
const std::string listItems = "; to list the items: ddhost dump | jq -r '.catalogue[].name'";
const std::string listMethods =
    "; to list the methods: ddhost dump | jq -r '.catalogue[] | select(.kind == 4) | .name'";
const std::string listVariables =
    "; to list the variables: ddhost dump | jq -r '.catalogue[] | select(.kind == 0) | .name'";
const std::string listSubcommands = "; to list the subcommands: ddhost --help";
const std::string kernelMembers =
    "; the members of KernelInformation are ManufacturerIcon, ManufacturerName, DeviceIcon, "
    "DeviceName, DeviceDescription, ExternalHelpFile, StdMenuEntry, ExtMenuEntry, "
    "GetExtMenuDescription, ServerPath, ServerName, GetLocalVersion";

// Why a module path in the store that is no absolute path is never loaded.
const std::string kRelativeModule =
    "a relative path, which would be looked for in whatever folder the process runs in, and its "
    "code would run as you; register it again by its full path";

// Runs one row in `workdir` (the current folder when empty) and checks its status, its lines,
// and that neither stream holds anything raw that a terminal acts on.
void Check(const Row& row, const std::string& workdir = {}) {
  SCOPED_TRACE(refhost::Escaped(row.args.substr(0, 200)));
  if (row.store)
    std::ofstream(std::getenv("DD_REGISTRATION_STORE"), std::ios::binary) << *row.store;
  const Result r = Ddhost(row.args, workdir, {}, row.before);
  EXPECT_EQ(r.status, row.status) << refhost::Escaped(r.err);
  EXPECT_EQ(RawControlIn(r.out), "") << refhost::Escaped(r.out.substr(0, 2000));
  if (row.out.empty()) {
    EXPECT_EQ(r.out, "") << refhost::Escaped(r.out.substr(0, 2000));
  } else {
    const std::size_t at = r.out.find(row.out);
    EXPECT_TRUE(at != std::string::npos && (at == 0 || r.out[at - 1] == '\n'))
        << refhost::Escaped(r.out.substr(0, 2000));
  }
  if (row.err.empty()) {
    EXPECT_EQ(r.err, "") << refhost::Escaped(r.err);
  } else {
    const Holds how = row.whole ? Holds::Whole : Holds::Start;
    ASSERT_NO_FATAL_FAILURE(row.death ? testing_support::ExpectDeathLine(r.err, row.err, how)
                                      : testing_support::ExpectOneLine(r.err, row.err, how));
  }
}

// The registration store of these tests: a file of their own, inherited by ddhost.
class DdhostErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = (temp_.Path() / "registrations").string();
    setenv("DD_REGISTRATION_STORE", store_.c_str(), 1);
  }
  void TearDown() override { unsetenv("DD_REGISTRATION_STORE"); }
  testing_support::TempFolder temp_;
  std::string store_;
};

// What the command-line parser finds: the subcommand it concerns, what is wrong, where the
// usage is. Exit 2 and nothing done. Run in a folder of its own, where a file may be written.
TEST_F(DdhostErrors, ParserFindingsAreUsageErrors) {
  const std::string noValue = "no value given";
  const std::string groups = "; the icon groups are 100 the manufacturer's, 101 the device's";
  const Row rows[] = {
      {"foo", 2, "ddhost: unknown subcommand \"foo\"" + listSubcommands},
      // The end-of-options marker is no argument: the word after it is the one named, and after
      // it no word is a subcommand either (ddhost itself takes no argument).
      {"-- x", 2, "ddhost: unexpected argument \"x\" after \"--\" (see ddhost --help)"},
      {"--bogus", 2, "ddhost: unknown option \"--bogus\" (see ddhost --help)"},
      {"show tag --bogus", 2, "ddhost: show: unknown option \"--bogus\" (see ddhost show --help)"},
      {"show tag extra", 2, "ddhost: show: unexpected argument \"extra\" (see ddhost show --help)"},
      {"calls tag extra", 2,
       "ddhost: calls: unexpected argument \"extra\" (see ddhost calls --help)"},
      {"dump extra", 2, "ddhost: dump: unexpected argument \"extra\" (see ddhost dump --help)"},
      {"run dac_trim extra", 2,
       "ddhost: run: unexpected argument \"extra\" (see ddhost run --help)"},
      {"icon 100 a.ico extra", 2,
       "ddhost: icon: unexpected argument \"extra\" (see ddhost icon --help)"},
      {"register a.so extra", 2,
       "ddhost: register: unexpected argument \"extra\" (see ddhost register --help)"},
      {"unregister a.so extra", 2,
       "ddhost: unregister: unexpected argument \"extra\" (see ddhost unregister --help)"},
      {"registrations extra", 2,
       "ddhost: registrations: unexpected argument \"extra\" (see ddhost registrations --help)"},
      {"create KernelInformation extra", 2,
       "ddhost: create: unexpected argument \"extra\" (see ddhost create --help)"},
      {"show", 2, "ddhost: show: ITEM is required (see ddhost show --help)"},
      {"calls", 2, "ddhost: calls: ITEM is required (see ddhost calls --help)"},
      {"run", 2, "ddhost: run: METHOD is required (see ddhost run --help)"},
      {"invoke KernelInformation", 2,
       "ddhost: invoke: MEMBER is required (see ddhost invoke --help)"},
      {"create", 2, "ddhost: create: CLASS is required (see ddhost create --help)"},
      {"icon", 2, "ddhost: icon: ID is required (see ddhost icon --help)"},
      // An icon group is a whole number as it is written in decimal digits.
      {"icon abc a.ico", 2,
       "ddhost: icon: ID: expected a whole number in decimal digits, not \"abc\"" + groups +
           " (see ddhost icon --help)"},
      {"icon 0x64 a.ico", 2,
       "ddhost: icon: ID: expected a whole number in decimal digits, not \"0x64\"" + groups +
           " (see ddhost icon --help)"},
      {"icon +100 a.ico", 2,
       "ddhost: icon: ID: expected a whole number in decimal digits, not \"+100\"" + groups +
           " (see ddhost icon --help)"},
      {"icon 0100 a.ico", 0, "", true, "wrote a.ico (766 bytes)\n"},
      {"icon 0145 a.ico", 2,
       "ddhost: no icon group 145 (the icon groups are 100 the manufacturer's, 101 the device's)"},
      {"show tag --depth 0x1", 2,
       "ddhost: show: --depth: expected a whole number in decimal digits, 1 or more, not \"0x1\" "
       "(see ddhost show --help)"},
      {"show tag --depth 2147483648", 2,
       "ddhost: show: --depth: out of range: \"2147483648\" (see ddhost show --help)"},
      {"icon 2147483648 a.ico", 2,
       "ddhost: icon: ID: out of range: \"2147483648\"" + groups + " (see ddhost icon --help)"},
      {"show tag --depth 00", 2,
       "ddhost: show: --depth: expected a whole number in decimal digits, 1 or more, not \"0\" "
       "(see ddhost show --help)"},
      {"icon 100 ''", 2, "ddhost: icon: FILE: no file name given (see ddhost icon --help)"},
      // Whatever the parser says underneath, each kind of its findings in ddhost's words: a
      // value missing, an option given more than once, a flag given a value.
      {"--module", 2, "ddhost: --module needs a FILE (see ddhost --help)"},
      {"run dac_trim --script", 2, "ddhost: run: --script needs a FILE (see ddhost run --help)"},
      {"run dac_trim --language", 2,
       "ddhost: run: --language needs a LANGUAGE (see ddhost run --help)"},
      {"show tag --depth", 2, "ddhost: show: --depth needs a NUMBER (see ddhost show --help)"},
      {"dump --set tag=1 --set", 2,
       "ddhost: dump: --set needs a NAME=VALUE (see ddhost dump --help)"},
      // "--" is no value but the end of the options: an option it follows has none, whatever
      // stands after it, and nothing is loaded or run.
      {"--module -- show tag", 2, "ddhost: --module needs a FILE (see ddhost --help)"},
      {"--module -- " + testing_support::BuiltModulePath(), 2,
       "ddhost: --module needs a FILE (see ddhost --help)"},
      {"run dac_trim --script -- x", 2,
       "ddhost: run: --script needs a FILE (see ddhost run --help)"},
      {"show tag --depth --", 2, "ddhost: show: --depth needs a NUMBER (see ddhost show --help)"},
      {"calls --set -- tag", 2,
       "ddhost: calls: --set needs a NAME=VALUE (see ddhost calls --help)"},
      {"show tag --depth 1 --depth 2", 2,
       "ddhost: show: --depth given twice (see ddhost show --help)"},
      {"--module a.so --module b.so", 2, "ddhost: --module given twice (see ddhost --help)"},
      // ddhost's own option is described by ddhost's help, whatever subcommand follows.
      {"--module a.so --module b.so show tag", 2,
       "ddhost: --module given twice (see ddhost --help)"},
      {"run dac_trim --script a.json --script b.json --script c.json", 2,
       "ddhost: run: --script given 3 times (see ddhost run --help)"},
      {"show tag --json=x", 2,
       "ddhost: show: --json takes no value, not \"x\" (see ddhost show --help)"},
      // A flag given twice is refused as an option given twice is.
      {"show tag --json --json", 2, "ddhost: show: --json given twice (see ddhost show --help)"},
      // A setting without its own --set, where the item or method name belongs or after it.
      {"show --set tag=BSTR:a message=BSTR:b tag", 2,
       "ddhost: show: \"message=BSTR:b\" was taken as the ITEM; give each setting its own --set "
       "(see ddhost show --help)"},
      {"calls --set tag=1 message=2", 2,
       "ddhost: calls: \"message=2\" was taken as the ITEM; give each setting its own --set (see "
       "ddhost calls --help)"},
      {"run --set tag=1 x=2 dac_trim", 2,
       "ddhost: run: \"x=2\" was taken as the METHOD; give each setting its own --set (see ddhost "
       "run --help)"},
      {"dump --set tag=1 message=2", 2,
       "ddhost: dump: unexpected argument \"message=2\"; give each setting its own --set (see "
       "ddhost dump --help)"},
      {"show tag --set tag=1 message=2", 2,
       "ddhost: show: unexpected argument \"message=2\"; give each setting its own --set (see "
       "ddhost show --help)"},
      // A command without --set is given no such hint, in either line.
      {"registrations x=1", 2,
       "ddhost: registrations: unexpected argument \"x=1\" (see ddhost registrations --help)"},
      {"icon 100 a.ico x=y", 2,
       "ddhost: icon: unexpected argument \"x=y\" (see ddhost icon --help)"},
      {"invoke a=b DeviceName", 2,
       "ddhost: no class named \"a=b\" (KernelInformation or DDDataModel)"},
      // An empty value of an option is refused wherever it stands before "--", written
      // "--module=" or "--module ''": never the next argument taken as the value. The line
      // names the help that describes the option: --module is ddhost's own, not a subcommand's.
      {"--module ''", 2, "ddhost: --module: " + noValue + " (see ddhost --help)"},
      {"--module=", 2, "ddhost: --module: " + noValue + " (see ddhost --help)"},
      {"--module= dump", 2, "ddhost: --module: " + noValue + " (see ddhost --help)"},
      {"--module '' register a.so", 2, "ddhost: --module: " + noValue + " (see ddhost --help)"},
      {"run dac_trim --script ''", 2,
       "ddhost: run: --script: " + noValue + " (see ddhost run --help)"},
      {"run warning_message --script= a.json", 2,
       "ddhost: run: --script: " + noValue + " (see ddhost run --help)"},
      {"run warning_message --language= fr", 2,
       "ddhost: run: --language: " + noValue + " (see ddhost run --help)"},
      {"run warning_message --set= tag=1", 2,
       "ddhost: run: --set: " + noValue + " (see ddhost run --help)"},
      {"dump --set ''", 2, "ddhost: dump: --set: " + noValue + " (see ddhost dump --help)"},
      {"show tag --depth= 1", 2, "ddhost: show: --depth: " + noValue + " (see ddhost show --help)"},
      {"calls tag --set= --set tag=1", 2,
       "ddhost: calls: --set: " + noValue + " (see ddhost calls --help)"},
      // After "--" an argument is no option: this one names the file to write.
      {"icon 100 -- --module=", 0, "", true, "wrote --module= (766 bytes)\n"},
      // "--" ends the options of ddhost and of every subcommand: after it a word is a positional
      // argument of the subcommand, where it has one left, and never an option; here no module
      // is loaded, though the one named loads well.
      {"show tag -- --module " + testing_support::BuiltModulePath(), 2,
       "ddhost: show: unexpected argument \"--module\" after \"--\" (see ddhost show --help)"},
      {"show tag -- --json", 2,
       "ddhost: show: unexpected argument \"--json\" after \"--\" (see ddhost show --help)"},
      {"show -- --json", 2, "ddhost: no item named \"--json\"" + listItems},
      {"show -- tag", 0, "", true, "tag (variable, kind 0)\n"},
      {"show -- -- tag", 2,
       "ddhost: show: unexpected argument \"tag\" after \"--\" (see ddhost show --help)"},
      {"dump -- --set=tag=1", 2,
       "ddhost: dump: unexpected argument \"--set=tag=1\" after \"--\" (see ddhost dump --help)"},
      {"invoke KernelInformation StdMenuEntry -- 3", 0, "", true, "root_menu\n"},
      // After "--" every word is one of the member's ARGS, as many as there are, whatever was
      // written before it: the member says how many it takes. None is read as an option of
      // ddhost's, though the module named loads well.
      {"invoke KernelInformation GetExtMenuDescription -- 1 2 3 4", 0},
      {"invoke KernelInformation GetExtMenuDescription 1 2 -- 3 4", 0},
      {"invoke KernelInformation ServerName -- 1 2", 1,
       "ddhost: KernelInformation.ServerName failed: 0x8002000E DISP_E_BADPARAMCOUNT"},
      {"invoke KernelInformation StdMenuEntry 3 -- --module " + testing_support::BuiltModulePath(),
       2, "ddhost: cannot read the argument \"--module\" (", false},
      // A short option before "--" is no argument that leaves one place fewer after it.
      {"show -x -- tag", 2, "ddhost: show: unknown option \"-x\" (see ddhost show --help)"},
      {"-- show tag", 2, "ddhost: unexpected argument \"show\" after \"--\" (see ddhost --help)"},
      // "-" is standard output; a file of that name is written as ./-.
      {"icon 100 ./-", 0, "", true, "wrote ./- (766 bytes)\n"},
      {"register ''", 2,
       "ddhost: register: MODULE: no module path given (see ddhost register --help)"},
      {"run dac_trim --language es", 2,
       "ddhost: run: --language: expected en, fr, de or kt, not \"es\" (see ddhost run --help)"},
      // An option of a subcommand written before the subcommand: where it goes.
      {"--set tag=1 show tag", 2,
       "ddhost: --set goes after the subcommand: ddhost show tag --set ... (see ddhost show "
       "--help)"},
      {"--set= show tag --json", 2,
       "ddhost: --set goes after the subcommand: ddhost show tag --json --set ... (see ddhost "
       "show --help)"},
      {"--json --module x.so show tag", 2,
       "ddhost: --json goes after the subcommand: ddhost show tag --json (see ddhost show --help)"},
      {"--module x.so --script=a.json --language fr run dac_trim --set tag=1", 2,
       "ddhost: --script goes after the subcommand: ddhost run dac_trim --set tag=1 --script ... "
       "(see ddhost run --help)"},
      // Before the "--" that ends the subcommand's options, where after it it would be ITEM.
      {"--json show -- tag", 2,
       "ddhost: --json goes after the subcommand: ddhost show --json -- tag (see ddhost show "
       "--help)"},
      {"--depth 2 calls tag", 2,
       "ddhost: calls: unknown option \"--depth\" (see ddhost calls --help)"},
      // An option of ddhost itself written after the subcommand: where it goes, whatever its
      // value, empty ones included.
      {"show tag --module x.so", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag (see ddhost "
       "--help)"},
      {"dump --module=", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... dump (see ddhost --help)"},
      {"show tag --json --module=", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag --json (see "
       "ddhost --help)"},
      {"dump --module ''", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... dump (see ddhost --help)"},
      {"register a.so --module=", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... register a.so (see "
       "ddhost --help)"},
      // The whole command, whatever stands after the option: its other words as written, the
      // option and its value left out.
      {"show --module=x.so tag", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag (see ddhost "
       "--help)"},
      {"show --json --module x.so tag", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show --json tag (see "
       "ddhost --help)"},
      {"run --set tag=1 --module x.so dac_trim --language fr", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... run --set tag=1 "
       "dac_trim --language fr (see ddhost --help)"},
      // The command's words are those from the subcommand on, whatever stands before it.
      {"--module a.so show tag --module=b.so", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag (see ddhost "
       "--help)"},
  };
  const testing_support::TempFolder folder;
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row, folder.Path().string()));
}

// Where the parser read a line otherwise than its writer likely meant, the line says what it
// read and how to write the command; exit 2 and nothing done.
TEST_F(DdhostErrors, LinesSayWhatWasReadAndHowToGoOn) {
  const std::string badCount = "DISP_E_BADPARAMCOUNT";
  const std::string member = "ddhost: KernelInformation.GetExtMenuDescription failed: 0x8002000E ";
  const Row rows[] = {
      // A subcommand's name near the one written is offered, as an item's is.
      {"registration", 2,
       "ddhost: unknown subcommand \"registration\"; did you mean "
       "\"registrations\"?"},
      {"regster", 2, "ddhost: unknown subcommand \"regster\"; did you mean \"register\"?"},
      {"Show tag", 2, "ddhost: unknown subcommand \"Show\"; did you mean \"show\"?"},
      // A subcommand's name that --module took as its FILE, where the rest cannot be read as
      // ddhost's own words: where the FILE goes, in the command as written.
      {"--module show tag", 2,
       "ddhost: --module took \"show\" as its FILE; write the FILE after it: ddhost --module FILE "
       "show tag (see ddhost --help)"},
      {"--module=calls tag --set tag=1", 2,
       "ddhost: --module took \"calls\" as its FILE; write the FILE after it: ddhost --module "
       "FILE calls tag --set tag=1 (see ddhost --help)"},
      {"--module run -- dac_trim", 2,
       "ddhost: --module took \"run\" as its FILE; write the FILE after it: ddhost --module FILE "
       "run -- dac_trim (see ddhost --help)"},
      // Where a subcommand was parsed after the one --module took, the line is about what is
      // wrong with the command line as read, never about --module.
      {"--module show show tag --bogus", 2,
       "ddhost: show: unknown option \"--bogus\" (see ddhost show --help)"},
      {"--module=calls calls tag extra", 2,
       "ddhost: calls: unexpected argument \"extra\" (see ddhost calls --help)"},
      {"--module dump dump -- x", 2,
       "ddhost: dump: unexpected argument \"x\" after \"--\" (see ddhost dump --help)"},
      // The proposal leaves out every --module written after the subcommand, with its value,
      // however it was written, and keeps "--" and the words after it where they stand.
      {"show tag --module a.so --module b.so", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag (see ddhost "
       "--help)"},
      {"show --module=a.so tag --module b.so --json", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag --json (see "
       "ddhost --help)"},
      {"show tag --module -- x", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag -- x (see "
       "ddhost --help)"},
      {"show tag --module a.so -- x --json", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... show tag -- x --json "
       "(see ddhost --help)"},
      // A value that is the same word as --module is no --module of its own.
      {"run --set --module dac_trim --module a.so", 2,
       "ddhost: --module goes before the subcommand: ddhost --module ... run --set --module "
       "dac_trim (see ddhost --help)"},
      // A word before "--" that the parser reads as an argument is one: a negative number is a
      // member's argument (the member takes four), the words after "--" follow it.
      {"invoke KernelInformation GetExtMenuDescription -1 -- 2 3 4", 0},
      {"invoke KernelInformation GetExtMenuDescription -1 -- 2 3", 1, member + badCount},
      {"invoke KernelInformation GetExtMenuDescription -1 2 -- 3 4 5", 1, member + badCount},
      {"invoke KernelInformation StdMenuEntry ---x -- 3", 2,
       "ddhost: cannot read the argument \"---x\" (", false},
      {"invoke KernelInformation StdMenuEntry --!x -- 3", 2,
       "ddhost: cannot read the argument \"--!x\" (", false},
      {"show tag -1", 2, "ddhost: show: unexpected argument \"-1\" (see ddhost show --help)"},
      {"show tag ---x", 2, "ddhost: show: unexpected argument \"---x\" (see ddhost show --help)"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// Every kind of finding the parser has is said in ddhost's words, never in the parser's: also
// the kinds no ddhost command line meets (a configuration file, options that need or exclude
// others, the parser's own faults), which name the option they concern, else the command line.
TEST(DdhostParseErrors, EveryKindIsSaidInDdhostsWords) {
  CLI::App app;
  int depth = 0;
  app.add_option("--depth", depth);
  using Error = std::shared_ptr<const CLI::ParseError>;
  const std::string unreadable = "--depth: cannot be read as given (see ddhost --help)";
  const std::pair<Error, std::string> rows[] = {
      {std::make_shared<CLI::FileError>(CLI::FileError::Missing("a.ini")),
       "the command line cannot be read (see ddhost --help)"},
      {std::make_shared<CLI::ConfigError>(CLI::ConfigError::Extras("--depth")), unreadable},
      {std::make_shared<CLI::RequiresError>("--depth", "--json"), unreadable},
      {std::make_shared<CLI::ExcludesError>("--depth", "--json"), unreadable},
      {std::make_shared<CLI::ConversionError>("--depth", std::vector<std::string>{"x"}),
       unreadable},
      {std::make_shared<CLI::ValidationError>("not --depth's words"), unreadable},
      {std::make_shared<CLI::InvalidError>("ddhost"),
       "the command line cannot be read (see ddhost --help)"},
      {std::make_shared<CLI::HorribleError>("you should not see this"),
       "the command line cannot be read (see ddhost --help)"},
      {std::make_shared<CLI::RuntimeError>(),
       "the command line cannot be read (see ddhost --help)"},
  };
  for (const auto& [error, line] : rows) {
    SCOPED_TRACE(error->what());
    EXPECT_EQ(ddhost::ParseErrorLine(app, *error), line);
  }
}

// A store that holds KernelInformation of the built module.
std::string KernelInformationRegistered() {
  return "{7A1E3C21-5B4D-4E61-9C72-772054040102}\t"
         "ZUZEVER26190401.KernelInformation\t" +
         testing_support::BuiltModulePath() +
         "\tBoth\t{7A1E3C10-5B4D-4E61-9C72-772054040100}\t1.0\n";
}

// What the command itself finds wrong with its arguments: exit 2 and nothing done. A name that
// names nothing comes with the names near it, or, when none is, how to list them.
TEST_F(DdhostErrors, UnknownNamesAndUnreadableValuesAreUsageErrors) {
  const std::string listClasses = "; to list the classes it holds: ddhost registrations";
  const PseudoTerminal terminal;
  ASSERT_NE(terminal.Path(), "");
  const std::string registration = KernelInformationRegistered();
  const Row rows[] = {
      {"show no_such_item", 2, "ddhost: no item named \"no_such_item\"" + listItems},
      {"show ''", 2, "ddhost: no item named \"\"" + listItems},
      {"show tagg", 2, "ddhost: no item named \"tagg\"; did you mean \"tag\"?"},
      // Nearest first; among names equally near, in catalogue order; three at most.
      {"show sensor_1_conection", 2,
       "ddhost: no item named \"sensor_1_conection\"; did you mean \"sensor_1_connection\" or "
       "\"sensor_2_connection\"?"},
      {"calls Sensor_1_type", 2,
       "ddhost: no item named \"Sensor_1_type\"; did you mean \"sensor_1_type\" or "
       "\"sensor_2_type\"?"},
      // The nearer name first where the catalogue lists it later.
      {"show sensor_2_conection", 2,
       "ddhost: no item named \"sensor_2_conection\"; did you mean \"sensor_2_connection\" or "
       "\"sensor_1_connection\"?"},
      {"run no_such_method", 2, "ddhost: no method named \"no_such_method\"" + listMethods},
      {"run dac-trim", 2, "ddhost: no method named \"dac-trim\"; did you mean \"dac_trim\"?"},
      {"run tag", 2, "ddhost: no method named \"tag\"" + listMethods},
      {"dump --set no_such_variable=1", 2,
       "ddhost: --set no_such_variable=1: no variable named \"no_such_variable\"" + listVariables},
      {"show tag --set tagg=1", 2,
       "ddhost: --set tagg=1: no variable named \"tagg\"; did you mean \"tag\"?"},
      {"show tag --set read_pv=1", 2,
       "ddhost: --set read_pv=1: no variable named \"read_pv\"" + listVariables},
      {"calls tag --set sensor_1_type", 2, "ddhost: --set sensor_1_type: expected NAME=VALUE"},
      {"dump --set =1", 2, "ddhost: --set =1: expected NAME=VALUE"},
      {"run warning_message --set =1", 2, "ddhost: --set =1: expected NAME=VALUE"},
      {"run warning_message --set nosuch=1", 2,
       "ddhost: --set nosuch=1: no variable named \"nosuch\"" + listVariables},
      // A name three edits from the nearest one is near when it is nine characters or longer.
      {"show snsr_1_tye", 2,
       "ddhost: no item named \"snsr_1_tye\"; did you mean \"sensor_1_type\"?"},
      // A variable that holds a number is given the number forms, not the quoting of a text.
      {"dump --set ma_analog_output_1_value=4,03", 2,
       "ddhost: --set ma_analog_output_1_value=4,03: cannot read the value \"4,03\": expected an "
       "integer, a number, true, false, \"text\" or TYPE:value; ma_analog_output_1_value holds a "
       "number: write one as 4.03 or R4:4.03"},
      {"run dac_trim --set sensor_1_connection=3wire", 2,
       "ddhost: --set sensor_1_connection=3wire: cannot read the value \"3wire\": expected an "
       "integer, a number, true, false, \"text\" or TYPE:value; sensor_1_connection holds a "
       "number: write one as 4 or I2:4"},
      // An enumerated variable that holds no value yet: its type says it holds a number.
      {"dump --set alarm_selection_code=3x", 2,
       "ddhost: --set alarm_selection_code=3x: cannot read the value \"3x\": expected an "
       "integer, a number, true, false, \"text\" or TYPE:value; alarm_selection_code holds a "
       "number: write one as 2 or I2:2"},
      // An exponent past any range is out of range, never wrapped to a small one.
      {"dump --set sensor_1_type=I4:1e18446744073709551617", 2,
       "ddhost: --set sensor_1_type=I4:1e18446744073709551617: cannot read the value "
       "\"I4:1e18446744073709551617\": out of range for I4"},
      {"dump --set sensor_1_type=I4:-1e18446744073709551617", 2,
       "ddhost: --set sensor_1_type=I4:-1e18446744073709551617: cannot read the value "
       "\"I4:-1e18446744073709551617\": out of range for I4"},
      {"dump --set sensor_1_type=abc", 2,
       "ddhost: --set sensor_1_type=abc: cannot read the value \"abc\"", false},
      {"dump --set sensor_1_type=99999999999999999999999999", 2,
       "ddhost: --set sensor_1_type=99999999999999999999999999: cannot read the value", false},
      {"dump --set sensor_1_type=R4:1e300", 2, "ddhost: --set sensor_1_type=R4:1e300: cannot read",
       false},
      {"dump --set sensor_1_type=0x10", 2, "ddhost: --set sensor_1_type=0x10: cannot read", false},
      {"invoke NoSuchClass DeviceName", 2,
       "ddhost: no class named \"NoSuchClass\" (KernelInformation or DDDataModel)"},
      {"invoke kernelinformation DeviceName", 2,
       "ddhost: no class named \"kernelinformation\" (KernelInformation or DDDataModel)"},
      // Standard output as the icon file, where that is a terminal.
      {"icon 101 - >" + terminal.Path(), 2,
       "ddhost: standard output is a terminal, which cannot show an icon: send it to a file or a "
       "pipe (ddhost icon 101 - > icon.ico) or give the file's name"},
      {"invoke KernelInformation NoSuchMember", 2,
       "ddhost: no member named \"NoSuchMember\" in KernelInformation" + kernelMembers},
      {"invoke KernelInformation StdMenuEntri 3", 2,
       "ddhost: no member named \"StdMenuEntri\" in KernelInformation; did you mean "
       "\"StdMenuEntry\"?"},
      {"invoke DDDataModel InitMenu", 2,
       "ddhost: no member named \"InitMenu\" in DDDataModel; did you mean \"InitMenus\"?"},
      {"invoke DDDataModel devicename", 2,
       "ddhost: no member named \"devicename\" in DDDataModel; the members of DDDataModel are "
       "GetCompilerAttrs, InitVariables, InitCommands, InitCollections, InitMenus, "
       "InitEditDisplays, InitMethods, InitRelations, InitArrays, ComputeArrayAttrs, "
       "ComputeCmdAttrs, ComputeCollectionAttrs, ComputeEditDisplayAttrs, ComputeMenuAttrs, "
       "ComputeMethodAttrs, ComputeRefreshSpecifier, ComputeUnitSpecifier, ComputeVarAttrs, "
       "ComputeWriteAsOneSpecifier, ExecuteMethodBody, ComputeMethodValidity, ComputeVarType, "
       "ComputeVarValidity"},
      // A store that holds nothing says to register first, by name as by class id.
      {"create NoSuchClass", 2,
       "ddhost: no registered class named \"NoSuchClass\" in " +
           testing_support::ShownPath(store_) +
           "; it holds no class: register the module first (ddhost register)"},
      {.args = "create NoSuchClass",
       .status = 2,
       .err = "ddhost: no registered class named \"NoSuchClass\" in " +
              testing_support::ShownPath(store_) + listClasses,
       .store = registration},
      {.args = "create KernelInformatoin",
       .status = 2,
       .err = "ddhost: no registered class named \"KernelInformatoin\" in " +
              testing_support::ShownPath(store_) + "; did you mean \"KernelInformation\"?",
       .store = registration},
      {.args = "create ZUZEVER26190401.KernelInformatin",
       .status = 2,
       .err = "ddhost: no registered class named \"ZUZEVER26190401.KernelInformatin\" in " +
              testing_support::ShownPath(store_) +
              "; did you mean \"ZUZEVER26190401.KernelInformation\"?",
       .store = registration},
      {.args = "create {7A1E3C20-5B4D-4E61-9C72-772054040101}",
       .status = 2,
       .err = "ddhost: no registered class {7A1E3C20-5B4D-4E61-9C72-772054040101} in " +
              testing_support::ShownPath(store_) + listClasses,
       .store = registration},
      {"invoke KernelInformation StdMenuEntry abc", 2, "ddhost: cannot read the argument \"abc\"",
       false},
      // An icon group the module does not have, as a class the store does not hold, names
      // nothing: the line says which there are.
      {"icon 70000 a.ico", 2,
       "ddhost: no icon group 70000 (the icon groups are 100 the manufacturer's, 101 the "
       "device's)"},
      {"icon 65535 a.ico", 2,
       "ddhost: no icon group 65535 (the icon groups are 100 the manufacturer's, 101 the "
       "device's)"},
      {"icon -1 a.ico", 2,
       "ddhost: no icon group -1 (the icon groups are 100 the manufacturer's, 101 the device's)"},
      {"icon 102 a.ico", 2,
       "ddhost: no icon group 102 (the icon groups are 100 the manufacturer's, 101 the device's)"},
      {.args = "create {7A1E3C21-5B4D-4E61-9C72-772054040102}",
       .status = 2,
       .err = "ddhost: no registered class {7A1E3C21-5B4D-4E61-9C72-772054040102} in " +
              testing_support::ShownPath(store_) +
              "; it holds no class: register the module first (ddhost register)",
       .store = ""},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// A name typed with two neighbouring characters swapped is offered the name meant, whatever it
// names: a subcommand, an item, a variable, a class's member, a registered class; one swapped
// otherwise, too far for its length, is offered nothing.
TEST_F(DdhostErrors, NamesTypedWithNeighboursSwappedAreOffered) {
  const Row rows[] = {
      {"shwo", 2, "ddhost: unknown subcommand \"shwo\"; did you mean \"show\"?"},
      {"clals tag", 2, "ddhost: unknown subcommand \"clals\"; did you mean \"calls\"?"},
      {"show tga", 2, "ddhost: no item named \"tga\"; did you mean \"tag\"?"},
      {"calls dsecritpor", 2, "ddhost: no item named \"dsecritpor\"; did you mean \"descriptor\"?"},
      {"show tag --set tga=1", 2,
       "ddhost: --set tga=1: no variable named \"tga\"; did you mean \"tag\"?"},
      {"invoke KernelInformation DeviecNmae", 2,
       "ddhost: no member named \"DeviecNmae\" in KernelInformation; did you mean "
       "\"DeviceName\"?"},
      {.args = "create KrenelInfromatoin",
       .status = 2,
       .err = "ddhost: no registered class named \"KrenelInfromatoin\" in " +
              testing_support::ShownPath(store_) + "; did you mean \"KernelInformation\"?",
       .store = KernelInformationRegistered()},
      // "w" and "h" are no neighbours; "tag" is two edits from "gat", and three characters
      // allow one.
      {"swoh", 2, "ddhost: unknown subcommand \"swoh\"" + listSubcommands},
      {"show gat", 2, "ddhost: no item named \"gat\"" + listItems},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// A line break or an escape sequence in a name or value never reaches the terminal raw, and a
// value of 100,000 characters is shortened, wherever the message repeats it. A long path is
// shortened in its middle and keeps its file name, in every message that names a file.
TEST_F(DdhostErrors, RepeatedNamesAndValuesAreEscapedAndShortened) {
  const std::string folder = "/no/" + std::string(100, 'a');  // 104 characters
  const std::string path80 = "/no/" + std::string(71, 'a') + "/m.so";
  const std::string a30 = "/no/" + std::string(30, 'a'), name58 = std::string(58, 'm');
  const std::string unreadable = ": cannot be read: No such file or directory";
  const std::string longName(100000, 'n');
  const std::string shortened = std::string(60, 'n') + "... (100000 characters)";
  const std::string x30(30, 'x');
  const std::string groups = "; the icon groups are 100 the manufacturer's, 101 the device's";
  std::string e30;
  for (int i = 0; i < 30; ++i) e30 += "\xc3\xa9";  // e acute, two bytes
  const Row rows[] = {
      {"show " + ShellWord("a\nb"), 2, "ddhost: no item named \"a\\nb\"" + listItems},
      {"calls " + ShellWord("\x1b[31mred"), 2,
       "ddhost: no item named \"\\x1b[31mred\"" + listItems},
      {"calls " + ShellWord("\x1f\x7f"), 2, "ddhost: no item named \"\\x1f\\x7f\"" + listItems},
      {"show " + ShellWord(longName), 2, "ddhost: no item named \"" + shortened + "\"" + listItems},
      // The limit and the length count characters: 60 are repeated whole, however many bytes.
      {"show " + ShellWord(e30 + x30), 2,
       "ddhost: no item named \"" + e30 + x30 + "\"" + listItems},
      {"show " + ShellWord(e30 + e30 + e30), 2,
       "ddhost: no item named \"" + e30 + e30 + "... (90 characters)\"" + listItems},
      {"run " + ShellWord("a\tb\\c"), 2, "ddhost: no method named \"a\\tb\\\\c\"" + listMethods},
      {ShellWord("fo\no"), 2, "ddhost: unknown subcommand \"fo\\no\"" + listSubcommands},
      {ShellWord(longName), 2,
       "ddhost: unknown subcommand \"" + shortened + "\"" + listSubcommands},
      {"show tag " + ShellWord("--x\x1b"), 2,
       "ddhost: show: unknown option \"--x\\x1b\" (see ddhost show --help)"},
      {"icon " + ShellWord("1\n2") + " a.ico", 2,
       "ddhost: icon: ID: expected a whole number in decimal digits, not \"1\\n2\"" + groups +
           " (see ddhost icon --help)"},
      {"icon " + ShellWord(longName) + " a.ico", 2,
       "ddhost: icon: ID: expected a whole number in decimal digits, not \"" + shortened + "\"" +
           groups + " (see ddhost icon --help)"},
      {"dump --set " + ShellWord("tag=" + longName), 2,
       "ddhost: --set tag=" + shortened.substr(0, 56) +
           "... (100004 characters): cannot read the "
           "value \"" +
           shortened +
           "\": expected an integer, a number, true, false, \"text\" or "
           "TYPE:value; to give a text, quote it for the shell too: --set 'tag=\"" +
           shortened.substr(0, 54) + "... (100008 characters)"},
      // What the parser found repeats a value as every other line does.
      {"show tag " + ShellWord("--json=" + longName), 2,
       "ddhost: show: --json takes no value, not \"" + shortened + "\" (see ddhost show --help)"},
      {"show tag --json=" + ShellWord("x\ny"), 2,
       "ddhost: show: --json takes no value, not \"x\\ny\" (see ddhost show --help)"},
      {"run dac_trim " + ShellWord("--language=" + longName), 2,
       "ddhost: run: --language: expected en, fr, de or kt, not \"" + shortened +
           "\" (see ddhost run --help)"},
      {"icon " + ShellWord("9" + std::string(99999, '0')) + " a.ico", 2,
       "ddhost: icon: ID: out of range: \"9" + std::string(59, '0') + "... (100000 characters)\"" +
           groups + " (see ddhost icon --help)"},
      {"dump --set " + ShellWord("tag\n=1"), 2,
       "ddhost: --set tag\\n=1: no variable named \"tag\\n\"; did you mean \"tag\"?"},
      {"run dac_trim --set " + ShellWord("x\ny=1"), 2,
       "ddhost: --set x\\ny=1: no variable named \"x\\ny\"" + listVariables},
      {"invoke KernelInformation StdMenuEntry " + ShellWord("x\ny"), 2,
       "ddhost: cannot read the argument \"x\\ny\"", false},
      {"invoke " + ShellWord(longName) + " DeviceName", 2,
       "ddhost: no class named \"" + shortened + "\" (KernelInformation or DDDataModel)"},
      {"run dac_trim --script " + ShellWord("/no/such\n.json"), 2,
       "ddhost: cannot read the script /no/such\\n.json: No such file or directory"},
      {"--module " + ShellWord("/no/such\x1b.so"), 1,
       "ddhost: cannot load module /no/such\\x1b.so: ", false},
      // A long path is shortened in its middle: the file's name stays whole, escaped.
      {"run dac_trim --script " + folder + "/dac_trim.json", 2,
       "ddhost: cannot read the script /no/" + std::string(42, 'a') +
           ".../dac_trim.json (118 characters): No such file or directory"},
      {"run dac_trim --script " + ShellWord(folder + "/dac\ntrim.json"), 2,
       "ddhost: cannot read the script /no/" + std::string(42, 'a') +
           ".../dac\\ntrim.json (118 characters): No such file or directory"},
      {"--module " + folder + "/m.so", 1,
       "ddhost: cannot load module /no/" + std::string(51, 'a') +
           ".../m.so (109 characters): cannot be read: No such file or directory"},
      {"icon 100 " + folder + "/a.ico", 1,
       "ddhost: cannot write /no/" + std::string(50, 'a') +
           ".../a.ico (110 characters): No such file or directory"},
      // At the limits' edges: a path of 80 characters is whole, one of 81 shortened; a file
      // name of 58 characters is kept, one of 59 (60 with its slash, all that a shortened path
      // keeps) is cut as any text.
      {"--module " + path80, 1, "ddhost: cannot load module " + path80 + unreadable},
      {"--module " + path80 + "1", 1,
       "ddhost: cannot load module /no/" + std::string(50, 'a') + ".../m.so1 (81 characters)" +
           unreadable},
      {"--module " + a30 + "/" + name58, 1,
       "ddhost: cannot load module /.../" + name58 + " (93 characters)" + unreadable},
      {"--module " + a30 + "/" + name58 + "m", 1,
       "ddhost: cannot load module " + a30 + "/" + std::string(25, 'm') + "... (94 characters)" +
           unreadable},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
  // The store's path, in a store that holds nothing.
  setenv("DD_REGISTRATION_STORE", (folder + "/store").c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(Check(Row{"create KernelInformation", 2,
                                    "ddhost: no registered class named \"KernelInformation\" in "
                                    "/no/" +
                                        std::string(50, 'a') +
                                        ".../store (110 characters); it holds no class: register "
                                        "the module first (ddhost register)"}));
}

// A C1 control, a bidirectional control, a byte that is not UTF-8, ESC, DEL and CR, in a file name,
// a module path, a store field, a --set name or value, a script path or key, a member or class
// name: each is escaped wherever ddhost repeats it, on standard output and on standard error.
TEST_F(DdhostErrors, NothingRawReachesEitherStream) {
  const std::string hostile = "e\x1b[2J\x7f\xc2\x9b\xe2\x80\xae\xff";
  const std::string shown = "e\\x1b[2J\\x7f\\u009b\\u202e\\xff";
  const testing_support::TempFolder folder;
  const std::string dir = folder.Path().string() + "/";
  store_ = dir + "store" + hostile;
  setenv("DD_REGISTRATION_STORE", store_.c_str(), 1);
  const std::string shownStore = dir + "store" + shown;
  const std::string module =
      testing_support::CopyModule(dir + "lib" + hostile, DD_COMPONENT_FILE).string();
  const std::string shownFolder = dir + "lib" + shown;
  const std::string shownModule = shownFolder + "/" + DD_COMPONENT_FILE;
  // The component's KernelInformation class from that module, as a store with CRLF lines
  // holds it.
  const std::string registration = "{7A1E3C21-5B4D-4E61-9C72-772054040102}\tVendor" + hostile +
                                   ".KernelInformation\t" + module + "\tBoth" + hostile +
                                   "\t{7A1E3C10-5B4D-4E61-9C72-772054040100}\t1.0\r\n";
  const std::string scriptKey = dir + "values.json";
  // ESC as JSON writes it, the C1 and bidirectional controls raw (JSON takes them so).
  std::ofstream(scriptKey) << "{\"values\": {\"a\\u001b[2J\xc2\x9b\xe2\x80\xae\": 1}}";
  const std::string scriptPath = dir + "named" + hostile + ".json";
  std::ofstream(scriptPath) << "{\"values\": {\"a\": 1}}";
  const std::string server = "Server:         ZUZEVER26190401.dll in " + shownFolder + "\n";

  const Row rows[] = {
      // Standard output.
      {.args = "icon 101 " + ShellWord(dir + "icon" + hostile + ".ico"),
       .status = 0,
       .out = "wrote " + dir + "icon" + shown + ".ico (1078 bytes)\n"},
      {.args = "--module " + ShellWord(module),
       .status = 0,
       .out = "Module:         " + shownModule +
              "\n"
              "Manufacturer:   KORVANTH\n"
              "Device:         7720T V04.01 (Temperature())\n" +
              server},
      {.args = "--module " + ShellWord(module) + " invoke KernelInformation ServerPath",
       .status = 0,
       .out = shownFolder + "\n"},
      {.args = "register " + ShellWord(module),
       .status = 0,
       .out = "registered " + shownModule + " in " + shownStore + "\n"},
      {.args = "registrations",
       .status = 0,
       .out = shownStore + ": 1 classes\n  {7A1E3C21-5B4D-4E61-9C72-772054040102}  Vendor" + shown +
              ".KernelInformation  Both" + shown + "  " + shownModule +
              "  type library {7A1E3C10-5B4D-4E61-9C72-772054040100} 1.0\\r\n",
       .store = registration},
      {.args = "create KernelInformation",
       .status = 0,
       .out = "created Vendor" + shown + ".KernelInformation from " + shownModule + "\n",
       .store = registration},
      {.args = "create KernelInformation", .status = 0, .out = server, .store = registration},
      {.args = "unregister " + ShellWord(module),
       .status = 0,
       .out = "unregistered " + shownModule + " from " + shownStore + "\n",
       .store = registration},
      // The classes are found by class id: the line names the path the store held, not the one
      // given (here the module beside ddhost).
      {.args = "unregister",
       .status = 0,
       .out = "unregistered " + shownModule + " from " + shownStore + "\n",
       .store = registration},
      // The call log spells a text as JSON does; U+FFFD stands for what is not UTF-8.
      {.args = "calls read_2_wire_ohms_lead_correction --set " +
               ShellWord("sensor_number_variable_code=\"" + hostile + "\""),
       .status = 0,
       .out = "IHartKernel.GetArrayElement(sensor_variables/8, "
              "BSTR:\"e\\u001b[2J\\u007f\\u009b\\u202e\xef\xbf\xbd\")\n"},
      // Standard error.
      {"show " + ShellWord(hostile), 2, "ddhost: no item named \"" + shown + "\"" + listItems},
      {ShellWord(hostile), 2, "ddhost: unknown subcommand \"" + shown + "\"" + listSubcommands},
      {"show tag " + ShellWord("--x" + hostile), 2,
       "ddhost: show: unknown option \"--x" + shown + "\" (see ddhost show --help)"},
      {"dump --set " + ShellWord("tag" + hostile + "=1"), 2,
       "ddhost: --set tag" + shown + "=1: no variable named \"tag" + shown + "\"" + listVariables},
      {"dump --set " + ShellWord("tag=" + hostile), 2,
       "ddhost: --set tag=" + shown + ": cannot read the value \"" + shown +
           "\": expected an integer, a number, true, false, \"text\" or TYPE:value; to give a "
           "text, quote it for the shell too: --set 'tag=\"" +
           shown + "\"'"},
      {"run dac_trim --set " + ShellWord("x" + hostile + "=1"), 2,
       "ddhost: --set x" + shown + "=1: no variable named \"x" + shown + "\"" + listVariables},
      {"run dac_trim --script " + ShellWord(dir + "script" + hostile + ".json"), 2,
       "ddhost: cannot read the script " +
           testing_support::ShownPath(dir + "script" + hostile + ".json") +
           ": No such file or directory"},
      {"run dac_trim --script " + scriptKey, 2,
       "ddhost: the script " + testing_support::ShownPath(scriptKey) +
           ": values.\"a\\x1b[2J\\u009b\\u202e\": no variable named \"a\\x1b[2J\\u009b\\u202e\""},
      {"run dac_trim --script " + ShellWord(scriptPath), 2,
       "ddhost: the script " + testing_support::ShownPath(scriptPath) +
           ": values.a: no variable named \"a\""},
      {"invoke KernelInformation " + ShellWord("Name" + hostile), 2,
       "ddhost: no member named \"Name" + shown + "\" in KernelInformation" + kernelMembers},
      {.args = "create " + ShellWord("Name" + hostile),
       .status = 2,
       .err = "ddhost: no registered class named \"Name" + shown + "\" in " +
              testing_support::ShownPath(store_) +
              "; to list the classes it holds: ddhost registrations",
       .store = registration},
      {"icon 101 " + ShellWord("/proc/no" + hostile + "/a.ico"), 1,
       "ddhost: cannot write /proc/no" + shown + "/a.ico: No such file or directory"},
      {"--module " + ShellWord("/no/such" + hostile + ".so"), 1,
       "ddhost: cannot load module /no/such" + shown +
           ".so: cannot be read: No such file or directory"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// A request that fails: exit 1, one line naming what failed and why.
TEST_F(DdhostErrors, FailingRequestsExitOne) {
  const testing_support::TempFolder folder;  // removed however the test ends
  const std::string dir = folder.Path().string() + "/";
  const std::string notAModule = dir + "not-a-module.so";
  std::ofstream(notAModule) << "not a module\n";
  const std::string bin = DD_BIN_DIR;
  const Row rows[] = {
      {"--module /nonexistent/module.so", 1,
       "ddhost: cannot load module /nonexistent/module.so: ", false},
      {"--module " + notAModule + " dump", 1,
       "ddhost: cannot load module " + testing_support::ShownPath(notAModule) + ": ", false},
      {"--module " + ::testing::TempDir(), 1,
       "ddhost: cannot load module " + testing_support::ShownPath(::testing::TempDir()), false},
      {"--module " + bin + "/libddplatform.so", 1,
       "ddhost: cannot load module " + testing_support::ShownPath(bin + "/libddplatform.so") +
           ": it does not export DllGetClassObject and DllCanUnloadNow"},
      {"register /nonexistent/module.so", 1,
       "ddhost: cannot load module /nonexistent/module.so: ", false},
      // A text where the sensor type is compared with numbers ends that item's request; the
      // line names the item and the value read last, the cause. A failing dump or show prints
      // no half-written document or item; calls prints the calls up to the failure.
      {"dump --set sensor_1_type='\"x\"'", 1,
       "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
       "DISP_E_TYPEMISMATCH: the last value it read was sensor_1_type = BSTR:\"x\""},
      {"show sensor_1_upper_lower_trim_units --set sensor_1_type='\"x\"'", 1,
       "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
       "DISP_E_TYPEMISMATCH: the last value it read was sensor_1_type = BSTR:\"x\""},
      {"show sensor_1_connection --set sensor_2_type=BSTR:250", 1,
       "ddhost: evaluating sensor_1_connection failed: 0x80020005 DISP_E_TYPEMISMATCH: the last "
       "value it read was sensor_2_type = BSTR:\"250\""},
      {"show sensor_1_connection --json --set sensor_2_type=BSTR:250", 1,
       "ddhost: evaluating sensor_1_connection failed: 0x80020005 DISP_E_TYPEMISMATCH: the last "
       "value it read was sensor_2_type = BSTR:\"250\""},
      {"calls sensor_1_upper_lower_trim_units --set sensor_1_type='\"x\"'", 1,
       "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
       "DISP_E_TYPEMISMATCH: the last value it read was sensor_1_type = BSTR:\"x\"",
       true, "IHartVariable.put_Label(\"Snsr 1 trim units\")\n"},
      // A file that cannot be written says why, in the system's words.
      {"icon 100 '/proc/no such folder/a.ico'", 1,
       "ddhost: cannot write /proc/no such folder/a.ico: No such file or directory"},
      {"icon 100 /dev/full", 1, "ddhost: cannot write /dev/full: No space left on device"},
      {"icon 100 " + dir, 1,
       "ddhost: cannot write " + testing_support::ShownPath(dir) + ": Is a directory"},
      // The last group there could be: the module is loaded before the group is looked for.
      {"--module /nonexistent/module.so icon 65535 a.ico", 1,
       "ddhost: cannot load module /nonexistent/module.so: cannot be read: No such file or "
       "directory"},
      {"unregister", 1,
       "ddhost: the classes of " + testing_support::ShownPath(bin + "/ZUZEVER26190401.so") +
           " are not registered in " + testing_support::ShownPath(store_) + "; nothing removed"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// Output that cannot be written, to a full disk or a closed standard output, fails every command
// that writes it: exit 1 and one line that says why, also where all is written at the end, and
// where only a part of it could be written. A command that fails on its own says that instead.
TEST_F(DdhostErrors, AFailedWriteToStandardOutputFailsTheCommand) {
  const testing_support::TempFolder folder;
  const std::string commands[] = {
      "",  // the overview
      "--help",
      "dump",
      "show tag",
      "show root_menu",
      "show tag --json",
      "calls tag",
      "invoke KernelInformation StdMenuEntry 3",
      "run warning_message",
      "icon 101 a.ico",
      "register",
      "registrations",
      "create KernelInformation",
      "unregister",
  };
  const std::pair<std::string, std::string> outputs[] = {
      {" >/dev/full", "No space left on device"},
      {" >&-", "Bad file descriptor"},
  };
  std::vector<Row> rows;
  for (const auto& [redirect, why] : outputs)
    for (const std::string& command : commands)
      rows.push_back({command + redirect, 1, "ddhost: writing standard output failed: " + why});
  // A file that may grow to 1024 bytes takes the first 1024 of 1502 and refuses the rest.
  rows.push_back({.args = "show tag >tag.txt",
                  .status = 1,
                  .err = "ddhost: writing standard output failed: File too large",
                  .before = "trap '' XFSZ && ulimit -f 1"});
  rows.push_back({"show sensor_1_upper_lower_trim_units --set sensor_1_type='\"x\"' >/dev/full", 1,
                  "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
                  "DISP_E_TYPEMISMATCH: the last value it read was sensor_1_type = BSTR:\"x\""});
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row, folder.Path().string()));
}

// A registration store that cannot be read fails every command that reads or changes it, with
// one line that names the store and says why. Nothing but a regular file is opened, nothing is
// read past the bound, and a class id on two lines leaves no doubt which module is meant.
TEST_F(DdhostErrors, AnUnreadableStoreFailsTheRequest) {
  using Path = std::filesystem::path;
  const testing_support::TempFolder folder;
  const auto holding = [](const std::string& text) {
    return [text](const Path& p) { std::ofstream(p, std::ios::binary) << text; };
  };
  const std::string entry = "\t{7A1E3C10-5B4D-4E61-9C72-772054040100}\t1.0\n";
  const std::string first = "{7A1E3C21-5B4D-4E61-9C72-772054040102}\tFirst.KernelInformation\t" +
                            testing_support::BuiltModulePath() + "\tBoth" + entry;
  const std::string second =
      "{7A1E3C21-5B4D-4E61-9C72-772054040102}\tSecond\t"
      "/nonexistent/second.so\tBoth" +
      entry;
  struct Store {
    std::string file;                       // its name in the test's folder
    std::function<void(const Path&)> make;  // makes it at its path
    std::string reason;
  };
  const Store stores[] = {
      {"malformed", holding("not a registration\n"),
       "line 1: expected 6 fields separated by tabs, not 1"},
      {"one-class-twice", holding("# two entries of one class\n" + first + second),
       "line 3: class {7A1E3C21-5B4D-4E61-9C72-772054040102} is registered on line 2 too"},
      {"a-fifo", [](const Path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "a FIFO"},
      {"endless", [](const Path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "a character device"},
      {"a-folder", [](const Path& p) { std::filesystem::create_directory(p); }, "a directory"},
      {"one-byte-too-large", holding(std::string(platform::kRegistrationStoreLimit, '#') + "\n"),
       "larger than 1 MiB, the most a registration store may hold; move it aside, or remove "
       "classes from it by hand, to use it again"},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.file);
    const Path path = folder.Path() / store.file;
    ASSERT_NO_FATAL_FAILURE(store.make(path));
    setenv("DD_REGISTRATION_STORE", path.c_str(), 1);
    const std::string line = "ddhost: cannot read the registration store " +
                             testing_support::ShownPath(path) + ": " + store.reason;
    for (const std::string command :
         {"registrations", "create KernelInformation", "create Second", "register", "unregister"})
      ASSERT_NO_FATAL_FAILURE(Check(Row{command, 1, line}));
  }
}

// Unregistering twice: the second time the store holds none of the classes, and says so.
TEST_F(DdhostErrors, UnregisterSaysWhenNothingIsRegistered) {
  Result r = Ddhost("register");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Ddhost("unregister");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("unregistered ", 0), 0u) << r.out;
  r = Ddhost("unregister");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("are not registered in " + testing_support::ShownPath(store_) +
                       "; nothing removed"),
            std::string::npos)
      << r.err;
}

// A path read in the current folder, where the line would not say so otherwise: a relative
// store path read in another folder than the one it was registered in holds nothing there, and
// the line names the folder it was read in and how to use one store from every folder; in a
// current folder that was removed, a relative path of a module, of the store or of a script
// cannot be read at all, and the line says that, not that the file is missing.
TEST_F(DdhostErrors, APathReadInTheCurrentFolderSaysSo) {
  const testing_support::TempFolder folder;
  const std::filesystem::path registered = folder.Path() / "registered",
                              other = folder.Path() / "other";
  std::filesystem::create_directories(registered);
  std::filesystem::create_directories(other);
  {
    const testing_support::Setting relative("DD_REGISTRATION_STORE", "registrations");
    const Result r = Ddhost("register", registered.string());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string relative = "export DD_REGISTRATION_STORE=registrations";
  const std::string readHere =
      "its path is relative, read in the folder the command runs in (" +
      testing_support::ShownPath(other) +
      "), so each folder has a store of its own by that path; give the store's full path "
      "(DD_REGISTRATION_STORE=$PWD/registrations in the folder that holds it)";
  // Shell commands that make a folder, enter it and remove it.
  int removed = 0;
  const auto inRemoved = [&folder, &removed] {
    const std::string gone =
        ShellWord((folder.Path() / ("gone" + std::to_string(++removed))).string());
    return "mkdir " + gone + " && cd " + gone + " && rmdir \"$PWD\"";
  };
  const std::string cannotBeRead =
      "its path is relative, so it is read in the current folder, which cannot be read (No such "
      "file or directory: was it removed?); ";
  const std::string module =
      "ddhost: cannot load module mod.so: " + cannotBeRead + "give the module's full path";
  const Row rows[] = {
      {.args = "create KernelInformation",
       .status = 2,
       .err = "ddhost: no registered class named \"KernelInformation\" in registrations; it holds "
              "no class: " +
              readHere + ", or register the module first (ddhost register)",
       .before = relative},
      {.args = "unregister",
       .status = 1,
       .err = "ddhost: the classes of " +
              testing_support::ShownPath(testing_support::BuiltModulePath()) +
              " are not registered in registrations; nothing removed: " + readHere,
       .before = relative},
      {.args = "register mod.so", .status = 1, .err = module, .before = inRemoved()},
      {.args = "unregister mod.so", .status = 1, .err = module, .before = inRemoved()},
      {.args = "--module mod.so", .status = 1, .err = module, .before = inRemoved()},
      {.args = "run warning_message --script x.json",
       .status = 2,
       .err =
           "ddhost: cannot read the script x.json: " + cannotBeRead + "give the script's full path",
       .before = inRemoved()},
      {.args = "registrations",
       .status = 1,
       .err = "ddhost: cannot read the registration store s: " + cannotBeRead +
              "set DD_REGISTRATION_STORE to the store's full path",
       .before = inRemoved() + " && export DD_REGISTRATION_STORE=s"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row, other.string()));
}

// A module without the export that registers its classes, or removes them, is no
// self-registering module: `register` and `unregister` say so, as `create` says of a module
// without DllGetClassObject, and the store is left as it was.
TEST_F(DdhostErrors, AModuleThatIsNoSelfRegisteringModuleIsSaidSo) {
  const std::string module = std::string(DD_BIN_DIR) + "/origin/origin_plain_module.so";
  const std::string noExport =
      ", so it is no self-registering module: only such a module says "
      "which classes it serves";
  const Row rows[] = {
      {"register " + module, 1,
       "ddhost: cannot register the module " + testing_support::ShownPath(module) +
           ": it does not export DllRegisterServer" + noExport},
      {"unregister " + module, 1,
       "ddhost: cannot unregister the module " + testing_support::ShownPath(module) +
           ": it does not export DllUnregisterServer" + noExport},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
  EXPECT_FALSE(std::filesystem::exists(store_)) << "the store was made";
}

// What a line that cannot load a module named `name`, a name without a "/" of which nothing is
// in the current folder, adds: that such a name is looked for there only, and how to go on.
std::string OnlyInTheCurrentFolder(const std::string& name) {
  return "; a name without a \"/\" is looked for in the current folder only: give the module's "
         "path, as in build/bin/" +
         name + " or /opt/dd/" + name;
}

// Module files that the loader could not take, each in a folder of the test's own.
class DdhostModuleFiles : public DdhostErrors {
 protected:
  // Every way of loading `module` as the command line names it (run in `workdir`) ends with
  // exit 1, `line` on standard error (whole, or its start), and nothing else: the overview,
  // --module before a subcommand, register, and create through a registration-store entry that
  // names it. `death`: the line says that the command's process died, which it does of the
  // fault itself in both builds.
  void CheckEnds(const std::string& module, const std::string& line, Holds holds,
                 const std::string& workdir = {}, bool death = false) {
    const auto row = [&](const std::string& args) {
      return Row{.args = args,
                 .status = 1,
                 .err = line,
                 .whole = holds == Holds::Whole,
                 .before = death ? testing_support::kFaultsThrough : "",
                 .death = death};
    };
    const std::string word = ShellWord(module);
    for (const std::string& command :
         {"--module " + word, "--module " + word + " dump", "register " + word})
      ASSERT_NO_FATAL_FAILURE(Check(row(command), workdir));
    const platform::ClassRegistration entry{host::CLSID_KernelInformation,
                                            "ZUZEVER26190401.KernelInformation",
                                            module,
                                            "Apartment",
                                            {},
                                            "1.0"};
    // Put in place by hand, as no change registers a relative module path; such a path is
    // refused before anything is looked for.
    Row create = row("create KernelInformation");
    create.store = testing_support::StoreText({entry});
    if (!module.starts_with('/')) {
      create.err = "ddhost: will not load the module " + testing_support::ShownPath(module) +
                   " that the registration store " + testing_support::ShownPath(store_) +
                   " names: " + kRelativeModule;
      create.whole = true;
      create.death = false;
      create.before.clear();
    }
    ASSERT_NO_FATAL_FAILURE(Check(create, workdir));
  }

  // `module` is refused with `reason`, whichever way it is loaded.
  void CheckRefused(const std::string& module, const std::string& reason,
                    const std::string& workdir = {}) {
    CheckEnds(module,
              "ddhost: cannot load module " + testing_support::ShownPath(module) + ": " + reason,
              Holds::Whole, workdir);
  }

  testing_support::TempFolder folder_;
};

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);

// A file that the loader would die on (SIGBUS), wait on for ever (a FIFO), or refuse in its own
// words is refused before the loader sees it, in one line that names the file and says why.
TEST_F(DdhostModuleFiles, FilesTheLoaderCouldNotTakeAreRefused) {
  using testing_support::CutModule;
  using testing_support::PatchModule;
  using Path = std::filesystem::path;
  const Header header = testing_support::BuiltModuleHeader();
  const std::uint64_t end = testing_support::BuiltModuleImageEnd();
  const std::uint64_t size = std::filesystem::file_size(testing_support::BuiltModulePath());
  ASSERT_GT(end, 512u * 1024) << "the cuts below must fall inside the loadable segments";
  const auto cut = [](std::uint64_t length) {
    return [length](const Path& p) { CutModule(p, length); };
  };
  // A whole copy with `value` written at `at`.
  const auto patch = [](std::uint64_t at, auto value) {
    return [at, value](const Path& p) { PatchModule(p, at, value); };
  };
  const auto segment_ends = [end](std::uint64_t length) {
    return "cut short: a segment ends at byte " + std::to_string(end) + " of " +
           std::to_string(length);
  };
  const auto table_ends = [&header](std::uint64_t offset, std::uint64_t length) {
    return "cut short: the program header table ends at byte " +
           std::to_string(offset + header.e_phnum * sizeof(Segment)) + " of " +
           std::to_string(length);
  };
  // Where the length in the file (p_filesz) of the last loadable segment lies in the file: that
  // segment does not start at 0, so a length of all ones takes its end past 64 bits.
  std::uint64_t load_filesz = 0;
  const std::vector<Segment> segments = testing_support::BuiltModuleSegments();
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].p_type == PT_LOAD && segments[i].p_offset > 0)
      load_filesz = header.e_phoff + i * sizeof(Segment) + offsetof(Segment, p_filesz);
  ASSERT_NE(load_filesz, 0u);
  const bool little = std::endian::native == std::endian::little;
  const bool x86 = header.e_machine == EM_X86_64;
  // Where the program headers of the loadable, note and dynamic segments lie, and what the
  // first two loadable ones say.
  const std::vector<std::uint64_t> loads = testing_support::BuiltModuleLoads();
  ASSERT_GE(loads.size(), 2u);
  const auto said = [&](std::uint64_t at) {
    return segments[(at - header.e_phoff) / sizeof(Segment)];
  };
  const Segment first = said(loads[0]), second = said(loads[1]);
  // The first loadable segment one byte longer in memory than the room before the second, or
  // one byte longer in the file than in memory.
  using Length = decltype(Segment::p_memsz);
  const Length overlapping = second.p_vaddr - first.p_vaddr + 1, larger = first.p_memsz + 1;
  const std::uint64_t note = testing_support::BuiltModuleSegmentHeader(PT_NOTE);
  const std::uint64_t dynamic = testing_support::BuiltModuleSegmentHeader(PT_DYNAMIC);
  ASSERT_NE(header.e_shoff, 0u) << "the built module has a section header table";
  const std::uint64_t sections_end = header.e_shoff + header.e_shnum * sizeof(ElfW(Shdr));
  ASSERT_EQ(sections_end, size) << "the section header table ends the file";
  const auto section_table_ends = [](std::uint64_t at, std::uint64_t length) {
    return "cut short: the section header table ends at byte " + std::to_string(at) + " of " +
           std::to_string(length);
  };
  // A reference to a function of the platform library, renamed where the module's names for
  // the loader lie (the first place the file holds it): the loader refuses it, naming the
  // symbol.
  const std::string bytes = testing_support::BuiltModuleBytes();
  const std::size_t renamed = bytes.find("RegistrableModulePath");
  ASSERT_NE(renamed, std::string::npos);
  const std::size_t symbol = bytes.rfind('\0', renamed) + 1;
  std::string missing = bytes.substr(symbol, bytes.find('\0', renamed) - symbol);
  missing[renamed - symbol] = 'X';

  struct BadModule {
    std::string file;                       // its name in the test's folder
    std::function<void(const Path&)> make;  // makes it at its path
    std::string reason;
  };
  const BadModule rows[] = {
      {"cut-1k.so", cut(1024), segment_ends(1024)},
      {"cut-64k.so", cut(64 * 1024), segment_ends(64 * 1024)},
      {"cut-512k.so", cut(512 * 1024), segment_ends(512 * 1024)},
      {"one-byte-short.so", cut(end - 1), segment_ends(end - 1)},
      {"header-only.so", cut(sizeof(Header)), table_ends(sizeof(Header), sizeof(Header))},
      {"half-a-header.so", cut(20),
       "cut short: the ELF header ends at byte " + std::to_string(sizeof(Header)) + " of 20"},
      {"magic-and-class.so",
       [](const Path& p) {
         std::ofstream(p, std::ios::binary) << "\x7f"
                                               "ELF\x02";
       },
       "cut short: the ELF header ends at byte " + std::to_string(sizeof(Header)) + " of 5"},
      {"no-program-headers.so", patch(offsetof(Header, e_phnum), ElfW(Half){0}),
       "damaged: it has no program headers"},
      // The loadable segments whole, and the section header table cut off, or its last byte.
      {"segments-only.so", cut(end), section_table_ends(sections_end, end)},
      {"one-byte-short-of-whole.so", cut(size - 1), section_table_ends(sections_end, size - 1)},
      {"section-table-past-the-end.so", patch(offsetof(Header, e_shoff), ElfW(Off){size}),
       section_table_ends(size + header.e_shnum * sizeof(ElfW(Shdr)), size)},
      {"section-table-past-any-file.so", patch(offsetof(Header, e_shoff), ~ElfW(Off){0}),
       "damaged: the section header table ends past the largest possible file"},
      {"short-section-headers.so", patch(offsetof(Header, e_shentsize), ElfW(Half){32}),
       "damaged: its section headers are 32 bytes each, not " + std::to_string(sizeof(ElfW(Shdr)))},
      // More sections than e_shnum counts: 0 there, and the number in the first section
      // header; one more than the file holds.
      {"counted-in-the-first-section.so",
       [&](const Path& p) {
         PatchModule(p, offsetof(Header, e_shnum), ElfW(Half){0});
         testing_support::PatchFile(p, header.e_shoff + offsetof(ElfW(Shdr), sh_size),
                                    decltype(ElfW(Shdr)::sh_size){header.e_shnum + 1u});
       },
       section_table_ends(sections_end + sizeof(ElfW(Shdr)), size)},
      // The segment table lies about the image.
      {"note-far-in-memory.so", patch(note + offsetof(Segment, p_vaddr), ElfW(Addr){0x40000000}),
       "damaged: a note segment lies outside its loadable segments"},
      {"note-elsewhere-in-the-file.so",
       patch(note + offsetof(Segment, p_offset), ElfW(Off){said(note).p_offset + 8}),
       "damaged: a note segment lies elsewhere in the file than in memory"},
      {"dynamic-far-in-memory.so",
       patch(dynamic + offsetof(Segment, p_vaddr), ElfW(Addr){0x40000000}),
       "damaged: its dynamic segment lies outside its loadable segments"},
      {"dynamic-elsewhere-in-the-file.so",
       patch(dynamic + offsetof(Segment, p_offset), ElfW(Off){said(dynamic).p_offset + 8}),
       "damaged: its dynamic segment lies elsewhere in the file than in memory"},
      {"loads-out-of-order.so",
       [&](const Path& p) {
         PatchModule(p, loads[0], second);
         testing_support::PatchFile(p, loads[1], first);
       },
       "damaged: its loadable segments are not in ascending order"},
      {"loads-overlapping.so", patch(loads[0] + offsetof(Segment, p_memsz), overlapping),
       "damaged: two of its loadable segments overlap"},
      {"larger-in-the-file.so", patch(loads[0] + offsetof(Segment, p_filesz), larger),
       "damaged: a segment is larger in the file than in memory"},
      {"segment-past-any-address.so",
       patch(loads.back() + offsetof(Segment, p_memsz), ~decltype(Segment::p_memsz){0}),
       "damaged: a segment ends past the largest possible address"},
      // A file in /sys says it holds 4096 bytes and holds a few: those decide.
      {"a-short-sys-file.so",
       [](const Path& p) { std::filesystem::create_symlink("/sys/devices/system/cpu/online", p); },
       "not an ELF file"},
      // The loader's own words, whole, without the path it puts in front of them.
      {"missing-symbol.so", patch(renamed, 'X'), "undefined symbol: " + missing},
      {"table-past-the-end.so", patch(offsetof(Header, e_phoff), ElfW(Off){size}),
       table_ends(size, size)},
      {"table-past-any-file.so", patch(offsetof(Header, e_phoff), ~ElfW(Off){0}),
       "damaged: the program header table ends past the largest possible file"},
      {"segment-past-any-file.so", patch(load_filesz, ~decltype(Segment::p_filesz){0}),
       "damaged: a segment ends past the largest possible file"},
      {"short-program-headers.so", patch(offsetof(Header, e_phentsize), ElfW(Half){32}),
       "damaged: its program headers are 32 bytes each, not " + std::to_string(sizeof(Segment))},
      {"a-fifo.so", [](const Path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "a FIFO"},
      {"a-folder.so", [](const Path& p) { std::filesystem::create_directory(p); }, "a directory"},
      {"empty.so", [](const Path& p) { std::ofstream file(p); }, "an empty file"},
      {"text.so", [](const Path& p) { std::ofstream(p) << "not a module\n"; }, "not an ELF file"},
      {"32-bit.so", [](const Path& p) { PatchModule(p, EI_CLASS, std::uint8_t{ELFCLASS32}); },
       "a 32-bit ELF file; this host loads 64-bit modules"},
      {"other-byte-order.so",
       [&](const Path& p) {
         PatchModule(p, EI_DATA, std::uint8_t{little ? ELFDATA2MSB : ELFDATA2LSB});
       },
       little ? "a big-endian ELF file; this host loads little-endian modules"
              : "a little-endian ELF file; this host loads big-endian modules"},
      {"program.so",
       [](const Path& p) { PatchModule(p, offsetof(Header, e_type), ElfW(Half){ET_EXEC}); },
       "an executable program, not a shared library"},
      {"object.so",
       [](const Path& p) { PatchModule(p, offsetof(Header, e_type), ElfW(Half){ET_REL}); },
       "an object file, not a shared library"},
      {"other-machine.so",
       [&](const Path& p) {
         PatchModule(p, offsetof(Header, e_machine),
                     static_cast<ElfW(Half)>(x86 ? EM_AARCH64 : EM_X86_64));
       },
       x86 ? "an ELF file for AArch64; this host loads x86-64 modules"
           : "an ELF file for x86-64; this host loads AArch64 modules"},
  };
  for (const BadModule& row : rows) {
    SCOPED_TRACE(row.file);
    const Path path = folder_.Path() / row.file;
    ASSERT_NO_FATAL_FAILURE(row.make(path));
    ASSERT_NO_FATAL_FAILURE(CheckRefused(path.string(), row.reason));
  }
}

// Copies whose program headers alone were changed, the code and every other byte untouched, in
// the ways that the loader believes: it dies on them (of a signal, or in its own words), or it
// loads them and the module dies at its first call, with code or data left unmapped. Each ends
// the command, whichever loads it, with exit 1 and one line that names the file and says what
// happened: ddhost carries out the command in a process it watches. A change that the file
// checks refuse keeps their reason.
TEST_F(DdhostModuleFiles, FilesTheLoaderOrTheModuleDiesOnEndTheCommandInOneLine) {
  using testing_support::PatchFile;
  using testing_support::PatchModule;
  using Path = std::filesystem::path;
  const Header header = testing_support::BuiltModuleHeader();
  const std::vector<Segment> segments = testing_support::BuiltModuleSegments();
  ASSERT_EQ(header.e_machine, EM_X86_64) << "the rows are what the x86-64 loader dies of";
  // Where each segment's program header lies: the loadable ones (the headers and tables for the
  // loader, the code, the read-only data, the writable data), the note and the stack.
  const std::vector<std::uint64_t> loads = testing_support::BuiltModuleLoads();
  ASSERT_EQ(loads.size(), 4u);
  const Segment tables = segments[(loads[0] - header.e_phoff) / sizeof(Segment)];
  ASSERT_EQ(tables.p_offset, 0u);
  const std::uint64_t note = testing_support::BuiltModuleSegmentHeader(PT_NOTE);
  const std::uint64_t stack = testing_support::BuiltModuleSegmentHeader(PT_GNU_STACK);
  using Word = decltype(Segment::p_type);
  // A whole copy with `value` written over the field at `at`.
  const auto patch = [](std::uint64_t at, auto value) {
    return [at, value](const Path& p) { PatchModule(p, at, value); };
  };
  // The stack segment retyped `type`: 32 bytes at 2^40, aligned as a segment of that type is.
  const auto stack_as = [stack](Word type) {
    return [stack, type](const Path& p) {
      using Length = decltype(Segment::p_memsz);
      PatchModule(p, stack + offsetof(Segment, p_type), type);
      PatchFile(p, stack + offsetof(Segment, p_vaddr), ElfW(Addr){1} << 40);
      PatchFile(p, stack + offsetof(Segment, p_filesz), Length{32});
      PatchFile(p, stack + offsetof(Segment, p_memsz), Length{32});
      PatchFile(p, stack + offsetof(Segment, p_align), Length{8});
    };
  };
  const auto type = [](std::uint64_t at, Word value) {
    return [at, value](const Path& p) { PatchModule(p, at + offsetof(Segment, p_type), value); };
  };
  const auto no_flags = [](std::uint64_t at) {
    return [at](const Path& p) { PatchModule(p, at + offsetof(Segment, p_flags), Word{0}); };
  };
  enum class Ends { LoaderDied, LoaderEnded, Crashed, Refused };
  struct DeadlyModule {
    std::string file;
    std::function<void(const Path&)> make;
    Ends ends;
    std::string how;  // " (SIGSEGV)" or the exit status, when, and the loader's first words;
                      // or the checks' reason
    Holds holds = Holds::Whole;
  };
  const std::string segv = " (SIGSEGV) before the command finished";
  const DeadlyModule rows[] = {
      // Segments that the loader reads by their address, at an address that is not there.
      {"stack-as-program-headers.so", stack_as(PT_PHDR), Ends::LoaderDied, segv},
      {"stack-as-properties.so", stack_as(PT_GNU_PROPERTY), Ends::LoaderDied, segv},
      {"note-as-a-second-dynamic.so", type(note, PT_DYNAMIC), Ends::LoaderDied, segv},
      // The loadable segments as the loader maps them.
      {"tables-unreadable.so", no_flags(loads[0]), Ends::LoaderDied, segv},
      {"code-unused.so", type(loads[1], PT_NULL), Ends::LoaderDied, segv},
      {"code-as-interpreter.so", type(loads[1], PT_INTERP), Ends::LoaderDied, segv},
      {"code-as-thread-data.so", type(loads[1], PT_TLS), Ends::LoaderDied, segv},
      {"code-from-the-start.so", patch(loads[1] + offsetof(Segment, p_offset), ElfW(Off){0}),
       Ends::LoaderDied, segv},
      // Half of the tables in the file, the rest zeros in memory: the loader meets a relocation
      // of type 0 and ends the process (exit status 127) in its own words.
      {"tables-half-in-the-file.so",
       patch(loads[0] + offsetof(Segment, p_filesz),
             decltype(Segment::p_filesz){tables.p_filesz / 2}),
       Ends::LoaderEnded,
       " (exit status 127) before the command finished: Inconsistency detected by ld.so: ",
       Holds::Start},
      // The read-only data left unmapped or unreadable: loaded, and dead at the first call.
      {"data-unused.so", type(loads[2], PT_NULL), Ends::Crashed, segv},
      {"data-unreadable.so", no_flags(loads[2]), Ends::Crashed, segv},
      // Retyped a note, it lies outside the loadable segments that are left: the checks say so.
      {"data-as-a-note.so", type(loads[2], PT_NOTE), Ends::Refused,
       "damaged: a note segment lies outside its loadable segments"},
  };
  for (const DeadlyModule& row : rows) {
    SCOPED_TRACE(row.file);
    const Path path = folder_.Path() / row.file;
    ASSERT_NO_FATAL_FAILURE(row.make(path));
    const std::string module = path.string();
    const std::string loading =
        "ddhost: cannot load module " + testing_support::ShownPath(module) + ": ";
    const std::string line =
        row.ends == Ends::Crashed ? "ddhost: module " + testing_support::ShownPath(module) +
                                        " crashed the command's process" + row.how
        : row.ends == Ends::LoaderDied
            ? loading + "the system loader crashed the command's process" + row.how
        : row.ends == Ends::LoaderEnded
            ? loading + "loading it ended the command's process" + row.how
            : loading + row.how;
    ASSERT_NO_FATAL_FAILURE(CheckEnds(module, line, row.holds, {}, row.ends != Ends::Refused));
  }
}

// A module that the user may not read says so (as root every file can be read).
TEST_F(DdhostModuleFiles, AModuleThatCannotBeReadIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000 all the same";
  const std::filesystem::path path = testing_support::CopyModule(folder_.Path(), "locked.so");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  ASSERT_NO_FATAL_FAILURE(CheckRefused(path.string(), "cannot be read: Permission denied"));
}

// A module path without a slash names a file in the current folder, in every way a module is
// loaded: never one that the loader finds on its library path.
TEST_F(DdhostModuleFiles, AModuleNameWithoutASlashIsAFileInTheCurrentFolder) {
  const std::string name = DD_COMPONENT_FILE;
  const std::filesystem::path with = folder_.Path() / "with", without = folder_.Path() / "without";
  testing_support::CopyModule(with, name);
  std::filesystem::create_directories(without);

  Result r = Ddhost("--module " + name + " invoke KernelInformation ServerPath", with.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::filesystem::canonical(with).string() + "\n") << "the copy in the folder";

  ASSERT_NO_FATAL_FAILURE(
      CheckRefused(name, "cannot be read: No such file or directory" + OnlyInTheCurrentFolder(name),
                   without.string()));
}

// A name without a "/" of which nothing is in the current folder, the only place it is looked
// for: the line says so and how to name the module, whichever way the name is given. A path
// with a "/", and a name of something that is there (a link that leads nowhere too), get the
// reason alone.
TEST_F(DdhostModuleFiles, ANameWithoutASlashNotHereSaysWhereItWasLookedFor) {
  const std::filesystem::path here = folder_.Path() / "here";
  std::filesystem::create_directories(here / "folder.so");
  std::ofstream(here / "notes.so") << "notes\n";
  std::filesystem::create_symlink("nowhere.so", here / "dangling.so");
  const std::string missing = "cannot be read: No such file or directory";
  const struct {
    std::string module, reason;
  } cases[] = {
      {"ZUZEVER26190401.so",
       missing +
           "; a name without a \"/\" is looked for in the current folder only: give the module's "
           "path, as in build/bin/ZUZEVER26190401.so or /opt/dd/ZUZEVER26190401.so"},
      {"m", missing + OnlyInTheCurrentFolder("m")},
      {"./ZUZEVER26190401.so", missing},
      {"sub/ZUZEVER26190401.so", missing},
      {"notes.so", "not an ELF file"},
      {"folder.so", "a directory"},
      {"dangling.so", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    ASSERT_NO_FATAL_FAILURE(CheckRefused(c.module, c.reason, here.string()));
  }
  // The name is repeated as every message repeats it: a backslash doubled, a line break escaped.
  ASSERT_NO_FATAL_FAILURE(Check({"--module " + ShellWord("a\\b\n.so"), 1,
                                 "ddhost: cannot load module a\\\\b\\n.so: " + missing +
                                     OnlyInTheCurrentFolder("a\\\\b\\n.so")},
                                here.string()));
}

// A subcommand's name that --module took as its FILE where no subcommand was parsed after it
// ("ddhost --module dump"): where no module of that name can be loaded, nor anything else there
// is, the line says where the FILE goes, exit 2. A module of that name in the current folder is
// loaded, as any module named there; once a subcommand was parsed, a module that cannot be
// loaded is said to be so, whatever its name.
TEST_F(DdhostModuleFiles, ASubcommandTakenAsTheModuleIsNamedWhenItCannotBeLoaded) {
  const std::filesystem::path empty = folder_.Path() / "empty", with = folder_.Path() / "with";
  std::filesystem::create_directories(empty);
  testing_support::CopyModule(with, "dump");
  std::ofstream(with / "registrations") << "not a module\n";
  const auto took = [](const std::string& name, const std::string& command) {
    return "ddhost: --module took \"" + name + "\" as its FILE; write the FILE after it: ddhost " +
           command + " (see ddhost --help)";
  };
  const std::string missing = ": cannot be read: No such file or directory";
  const Row inEmpty[] = {
      {"--module dump", 2, took("dump", "--module FILE dump")},
      {"--module registrations", 2, took("registrations", "--module FILE registrations")},
      {"--module=show", 2, took("show", "--module FILE show")},
      {"--module=unregister", 2, took("unregister", "--module FILE unregister")},
      {"--module dump dump", 1,
       "ddhost: cannot load module dump" + missing + OnlyInTheCurrentFolder("dump")},
      {"--module registrations register", 1,
       "ddhost: cannot load module registrations" + missing +
           OnlyInTheCurrentFolder("registrations")},
      {"--module=show show tag", 1,
       "ddhost: cannot load module show" + missing + OnlyInTheCurrentFolder("show")},
      {"--module ./dump", 1, "ddhost: cannot load module ./dump" + missing},
  };
  for (const Row& row : inEmpty) ASSERT_NO_FATAL_FAILURE(Check(row, empty.string()));
  const Row inWith[] = {
      {.args = "--module dump",
       .status = 0,
       .out =
           "Server:         ZUZEVER26190401.dll in " + std::filesystem::canonical(with).string()},
      {"--module registrations", 2, took("registrations", "--module FILE registrations")},
      {"--module registrations dump", 1,
       "ddhost: cannot load module registrations: not an ELF file"},
  };
  for (const Row& row : inWith) ASSERT_NO_FATAL_FAILURE(Check(row, with.string()));
}

}  // namespace
