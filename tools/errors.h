// How ddhost ends with an error: exit 2 and one line for a command line it cannot carry out,
// exit 1 and one line for a request that failed. Every line begins "ddhost:"; a name or value
// that a line repeats is escaped (control characters, C1 and bidirectional controls, bytes
// that are not UTF-8) and shortened when long.
#pragma once
#include <CLI/CLI.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/message.h"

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

// A name or value as a message repeats it: in double quotes, control characters escaped, a
// long text shortened.
using refhost::Quoted;
// The same without the quotes, for a path or an argument that a message shows as it is.
using refhost::ForMessage;
// A file's path as a message names it: shortened in its middle, its file name kept whole.
using refhost::PathForMessage;
// Escaped as ForMessage escapes, never shortened: a path or name that standard output repeats.
using refhost::Escaped;

// `message` on one line: control characters that are left (a message from elsewhere) escaped.
std::string OneLine(std::string_view message);

// The line (without "ddhost: ") for a usage error that the command-line parser found: the
// subcommand it concerns, what is wrong (an unknown subcommand or option, an unexpected
// argument, a missing or unreadable value, an option of a subcommand written before the
// subcommand, with the place it goes) and where to find the usage. `args` are the
// command line's arguments, which the parser's own message may repeat.
std::string ParseErrorLine(const CLI::App& app, const CLI::ParseError& error,
                           const std::vector<std::string>& args);

// Where the usage is: " (see ddhost --help)", or that of a subcommand when one is named.
std::string UsageHint(const std::string& command);

// Refuses an empty value of any option that takes one (--module, --set, --script ...), wherever
// it is written before "--": "--script=" or "--script ''". The parser would read "--script="
// as "--script" and take the next argument as its value ("--script= FILE" would run FILE). A
// UsageError "run: --script: no value given (see ddhost run --help)", which names the command
// whose help describes the option.
void RefuseEmptyValues(const CLI::App& app, const std::vector<std::string>& args);

// "no <what> given": the words for an empty value.
std::string NoneGiven(const std::string& what);
// A validator that refuses an empty argument ("no file name given" and the like).
CLI::Validator NotEmpty(const std::string& what);
// A transform that takes a whole number in decimal digits (with a minus sign when negative),
// at least `least` where given, and refuses anything else. A leading zero is dropped, as the
// parser would read 010 as octal (and 0x10 as hexadecimal): a number is read as it is written,
// and one beyond an int is refused as out of range.
// `names`, where given, says which numbers name something, after a refusal: "...; 100 the
// manufacturer's, 101 the device's".
CLI::Validator WholeNumber(std::optional<int> least = std::nullopt, std::string names = {});

}  // namespace ddhost
