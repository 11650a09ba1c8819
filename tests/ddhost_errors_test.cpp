// ddhost's error convention, across every subcommand: a command line it cannot carry out ends
// with exit 2, a request that fails with exit 1; either way one line on standard error that
// begins "ddhost:", with the names and values it repeats escaped and shortened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ddhost_process.h"

namespace {

using testing_support::Ddhost;
using testing_support::Result;
using testing_support::ShellWord;

struct Row {
  std::string args;
  int status;
  std::string line;   // the line on standard error, without its line break
  bool whole = true;  // false: the line begins so (the rest comes from the system)
  bool quiet = true;  // nothing on standard output
};

// Checks one row: its status, its one line, and an empty standard output where it should be.
void Check(const Row& row) {
  SCOPED_TRACE(row.args.substr(0, 200));
  Result r = Ddhost(row.args);
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  const std::string line = r.err.substr(0, r.err.size() - 1);
  if (row.whole) {
    EXPECT_EQ(line, row.line);
  } else {
    EXPECT_EQ(line.rfind(row.line, 0), 0u) << line;
  }
  EXPECT_EQ(line.find('\x1b'), std::string::npos) << "no raw escape character";
  if (row.quiet) {
    EXPECT_EQ(r.out, "");
  }
}

// The registration store of these tests: a file of their own, inherited by ddhost.
class DdhostErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = ::testing::TempDir() + "ddhost_errors_store_" + std::to_string(getpid()) + ".txt";
    std::remove(store_.c_str());
    setenv("DD_REGISTRATION_STORE", store_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DD_REGISTRATION_STORE");
    std::remove(store_.c_str());
  }
  std::string store_;
};

// What the command-line parser finds: the subcommand it concerns, what is wrong, where the
// usage is. Exit 2 and nothing done.
TEST_F(DdhostErrors, ParserFindingsAreUsageErrors) {
  const Row rows[] = {
      {"foo", 2, "ddhost: unknown subcommand \"foo\" (see ddhost --help)"},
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
      {"icon abc a.ico", 2, "ddhost: icon: Could not convert: ID = abc (see ddhost icon --help)"},
      {"icon 100 ''", 2, "ddhost: icon: FILE: no file name given (see ddhost icon --help)"},
      {"--module", 2, "ddhost: --module: 1 required TEXT missing (see ddhost --help)"},
      {"--module ''", 2, "ddhost: --module: no module path given (see ddhost --help)"},
      {"register ''", 2,
       "ddhost: register: MODULE: no module path given (see ddhost register --help)"},
      {"run dac_trim --script ''", 2,
       "ddhost: run: --script: no script file name given (see ddhost run --help)"},
      {"run dac_trim --language es", 2,
       "ddhost: run: --language: es not in {en,fr,de,kt} (see ddhost run --help)"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// What the command itself finds wrong with its arguments: exit 2 and nothing done.
TEST_F(DdhostErrors, UnknownNamesAndUnreadableValuesAreUsageErrors) {
  const Row rows[] = {
      {"show no_such_item", 2, "ddhost: no item named \"no_such_item\""},
      {"show ''", 2, "ddhost: no item named \"\""},
      {"calls Sensor_1_type", 2, "ddhost: no item named \"Sensor_1_type\""},
      {"run no_such_method", 2, "ddhost: no method named \"no_such_method\""},
      {"dump --set no_such_variable=1", 2,
       "ddhost: --set no_such_variable=1: no variable named \"no_such_variable\""},
      {"show tag --set read_pv=1", 2, "ddhost: --set read_pv=1: no variable named \"read_pv\""},
      {"calls tag --set sensor_1_type", 2, "ddhost: --set sensor_1_type: expected NAME=VALUE"},
      {"dump --set sensor_1_type=abc", 2,
       "ddhost: --set sensor_1_type=abc: cannot read the value \"abc\"", false},
      {"dump --set sensor_1_type=99999999999999999999999999", 2,
       "ddhost: --set sensor_1_type=99999999999999999999999999: cannot read the value", false},
      {"dump --set sensor_1_type=R4:1e300", 2, "ddhost: --set sensor_1_type=R4:1e300: cannot read",
       false},
      {"dump --set sensor_1_type=0x10", 2, "ddhost: --set sensor_1_type=0x10: cannot read", false},
      {"invoke NoSuchClass DeviceName", 2,
       "ddhost: no class named \"NoSuchClass\" (KernelInformation or DDDataModel)"},
      {"invoke KernelInformation NoSuchMember", 2,
       "ddhost: no member named \"NoSuchMember\" in KernelInformation"},
      {"invoke DDDataModel devicename", 2, "ddhost: no member named \"devicename\" in DDDataModel"},
      {"create NoSuchClass", 2, "ddhost: no registered class named \"NoSuchClass\" in " + store_},
      {"invoke KernelInformation StdMenuEntry abc", 2, "ddhost: cannot read the argument \"abc\"",
       false},
      {"icon 70000 a.ico", 2,
       "ddhost: no icon group 70000 (an icon group is 0 to 65535; 100 manufacturer, 101 device)"},
      {"icon -1 a.ico", 2,
       "ddhost: no icon group -1 (an icon group is 0 to 65535; 100 manufacturer, 101 device)"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// A line break or an escape sequence in a name or value never reaches the terminal raw, and a
// value of 100,000 characters is shortened, wherever the message repeats it.
TEST_F(DdhostErrors, RepeatedNamesAndValuesAreEscapedAndShortened) {
  const std::string longName(100000, 'n');
  const std::string shortened = std::string(60, 'n') + "... (100000 characters)";
  const Row rows[] = {
      {"show " + ShellWord("a\nb"), 2, "ddhost: no item named \"a\\nb\""},
      {"calls " + ShellWord("\x1b[31mred"), 2, "ddhost: no item named \"\\x1b[31mred\""},
      {"show " + ShellWord(longName), 2, "ddhost: no item named \"" + shortened + "\""},
      {"run " + ShellWord("a\tb\\c"), 2, "ddhost: no method named \"a\\tb\\\\c\""},
      {ShellWord("fo\no"), 2, "ddhost: unknown subcommand \"fo\\no\" (see ddhost --help)"},
      {ShellWord(longName), 2,
       "ddhost: unknown subcommand \"" + shortened + "\" (see ddhost --help)"},
      {"show tag " + ShellWord("--x\x1b"), 2,
       "ddhost: show: unknown option \"--x\\x1b\" (see ddhost show --help)"},
      {"icon " + ShellWord("1\n2") + " a.ico", 2,
       "ddhost: icon: Could not convert: ID = 1\\n2 (see ddhost icon --help)"},
      {"icon " + ShellWord(longName) + " a.ico", 2,
       "ddhost: icon: Could not convert: ID = " + shortened + " (see ddhost icon --help)"},
      {"dump --set " + ShellWord("tag\n=1"), 2,
       "ddhost: --set tag\\n=1: no variable named \"tag\\n\""},
      {"run dac_trim --set " + ShellWord("x\ny=1"), 2,
       "ddhost: values: no variable named \"x\\ny\""},
      {"invoke KernelInformation StdMenuEntry " + ShellWord("x\ny"), 2,
       "ddhost: cannot read the argument \"x\\ny\"", false},
      {"invoke " + ShellWord(longName) + " DeviceName", 2,
       "ddhost: no class named \"" + shortened + "\" (KernelInformation or DDDataModel)"},
      {"run dac_trim --script " + ShellWord("/no/such\n.json"), 2,
       "ddhost: cannot read the script /no/such\\n.json"},
      {"--module " + ShellWord("/no/such\x1b.so"), 1,
       "ddhost: cannot load module /no/such\\x1b.so: ", false},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
}

// A request that fails: exit 1, one line naming what failed and why.
TEST_F(DdhostErrors, FailingRequestsExitOne) {
  const std::string notAModule =
      ::testing::TempDir() + "ddhost_errors_not_a_module_" + std::to_string(getpid()) + ".so";
  std::ofstream(notAModule) << "not a module\n";
  const std::string bin = DD_BIN_DIR;
  const Row rows[] = {
      {"--module /nonexistent/module.so", 1,
       "ddhost: cannot load module /nonexistent/module.so: ", false},
      {"dump --module " + notAModule, 1, "ddhost: cannot load module " + notAModule + ": ", false},
      {"--module " + ::testing::TempDir(), 1, "ddhost: cannot load module " + ::testing::TempDir(),
       false},
      {"--module " + bin + "/libddplatform.so", 1,
       "ddhost: cannot load module " + bin +
           "/libddplatform.so: it does not export DllGetClassObject and DllCanUnloadNow"},
      {"register /nonexistent/module.so", 1,
       "ddhost: cannot load module /nonexistent/module.so: ", false},
      // A text where the sensor type is compared with numbers ends that item's request; a
      // failing dump names the item and prints no half-written document.
      {"dump --set sensor_1_type='\"x\"'", 1,
       "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
       "DISP_E_TYPEMISMATCH"},
      {"show sensor_1_upper_lower_trim_units --set sensor_1_type='\"x\"'", 1,
       "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
       "DISP_E_TYPEMISMATCH",
       true, false},
      {"calls sensor_1_upper_lower_trim_units --set sensor_1_type='\"x\"'", 1,
       "ddhost: evaluating sensor_1_upper_lower_trim_units failed: 0x80020005 "
       "DISP_E_TYPEMISMATCH",
       true, false},
      {"icon 7 " + ::testing::TempDir() + "ddhost_errors.ico", 1,
       "ddhost: loading icon group 7 failed: ", false},
      {"icon 100 '/proc/no such folder/a.ico'", 1,
       "ddhost: cannot write /proc/no such folder/a.ico"},
      {"create {7A1E3C21-5B4D-4E61-9C72-772054040102}", 1,
       "ddhost: creating {7A1E3C21-5B4D-4E61-9C72-772054040102} failed: ", false},
      {"unregister", 1,
       "ddhost: the classes of " + bin + "/ZUZEVER26190401.so are not registered in " + store_ +
           "; nothing removed"},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
  std::remove(notAModule.c_str());
}

// A registration store that cannot be read fails every command that reads or changes it.
TEST_F(DdhostErrors, AnUnreadableStoreFailsTheRequest) {
  std::ofstream(store_) << "not a registration\n";
  const std::string unreadable = "0x80040150 REGDB_E_READREGDB";
  const Row rows[] = {
      {"registrations", 1, "ddhost: reading the registration store failed: " + unreadable},
      {"create KernelInformation", 1,
       "ddhost: reading the registration store failed: " + unreadable},
      {"register", 1, "ddhost: DllRegisterServer failed: " + unreadable},
      {"unregister", 1, "ddhost: reading the registration store failed: " + unreadable},
  };
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row));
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
  EXPECT_NE(r.err.find("are not registered in " + store_ + "; nothing removed"), std::string::npos)
      << r.err;
}

}  // namespace
