// How ddhost ends with an error: exit 2 and one line for a command line it cannot carry out,
// exit 1 and one line for a request that failed. Every line begins "ddhost:"; a name or value
// that a line repeats is escaped and shortened as refhost/message.h says.
#pragma once
#include <CLI/CLI.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"
#include "refhost/message.h"
#include "refhost/refhost.h"

namespace ddhost {

// Exit statuses: the request failed; the command line is not usable (nothing was done).
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Ends a command with one line on stderr and a non-zero exit status (kFailed unless given).
struct ToolError : std::runtime_error {
  explicit ToolError(const std::string& what, int status = kFailed)
      : std::runtime_error(what), status(status) {}
  int status;
};

// A command line that cannot be carried out as written: an unknown name, a value that cannot
// be read, an argument out of range. Exit status kUsage.
struct UsageError : ToolError {
  explicit UsageError(const std::string& what) : ToolError(what, kUsage) {}
};

// The component module cannot be loaded: the line names it and says why. Exit status kFailed.
struct ModuleNotLoaded : ToolError {
  explicit ModuleNotLoaded(const std::string& what) : ToolError(what) {}
};

// Repeated texts as every command shows them (refhost/message.h).
using refhost::Escaped;
using refhost::ForMessage;
using refhost::PathForMessage;
using refhost::Quoted;

// Ends the command with "<what> failed: 0x80004005 E_FAIL" when hr is a failure, followed by
// ": <why>" when a reason is given.
void Check(HRESULT hr, const std::string& what, const std::string& why = {});
// Ends the command when the evaluation of `item` failed: "evaluating ITEM failed: ...", with the
// last value it read when it read one (a text where a condition compares numbers fails it):
// ": the last value it read was sensor_2_type = BSTR:"250"".
void CheckEvaluation(HRESULT hr, const std::string& item,
                     const std::optional<refhost::ValueRead>& read);

// `message` on one line: control characters that are left (a message from elsewhere) escaped.
std::string OneLine(std::string_view message);

// `words` as a line lists them: `last` before the last word, `between` before each other one
// ("en, fr, de or kt").
std::string Joined(const std::vector<std::string>& words, std::string_view between,
                   std::string_view last);

// Where a command's usage is: " (see ddhost --help)", or " (see ddhost show --help)" for a
// subcommand.
std::string UsageHint(const std::string& command);
// A usage error's line: the subcommand it concerns ("" for ddhost itself), what is wrong, and
// where that command's usage is: "show: ITEM is required (see ddhost show --help)".
std::string UsageLine(const std::string& command, const std::string& what);
// "no <what> given": the words for an empty value.
std::string NoneGiven(const std::string& what);

// The subcommand of `app` named `name`, or null.
const CLI::App* Subcommand(const CLI::App& app, const std::string& name);
// Whether an option takes a value: a flag (--json) takes none.
bool TakesValue(const CLI::Option& option);
// Whether an argument reads as a setting, NAME=VALUE, where `command` takes --set.
bool IsSetting(const std::string& arg, const CLI::App& command);
// The option of `command` (when given) or of ddhost itself that a parser's message is about:
// the one whose name stands first in it, the longer where two stand at the same place; null
// when none does.
const CLI::Option* OptionConcerned(const CLI::App& app, const CLI::App* command,
                                   std::string_view message);

// The line (without "ddhost: ") for a usage error that the command-line parser found, in
// ddhost's words whatever the parser's were: the subcommand it concerns, what is wrong (an
// unknown subcommand, with the names near it, or an unknown option, an unexpected argument, a
// positional argument or an option's value missing, an option given twice, a flag given a
// value, a value refused) and where to find the usage. Whether a word the parser did not take is an
// option or an argument is the parser's own reading of it.
std::string ParseErrorLine(const CLI::App& app, const CLI::ParseError& error);

// A validator that refuses an empty argument ("no file name given" and the like).
CLI::Validator NotEmpty(const std::string& what);
// A validator that takes one of `words` and refuses anything else ("expected en, fr, de or kt,
// not \"es\"").
CLI::Validator OneOf(std::vector<std::string> words);
// A transform that takes a whole number in decimal digits (with a minus sign when negative),
// at least `least` where given, and refuses anything else. A leading zero is dropped, as the
// parser would read 010 as octal (and 0x10 as hexadecimal): a number is read as it is written,
// and one beyond an int is refused as out of range.
// `names`, where given, says which numbers name something, after a refusal: "...; 100 the
// manufacturer's, 101 the device's".
CLI::Validator WholeNumber(std::optional<int> least = std::nullopt, std::string names = {});

}  // namespace ddhost
