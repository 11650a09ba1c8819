// How ddhost reads its command line. No option takes "--" as its value, so the first "--"
// always ends the options: ddhost takes it and every word after it off the line, the parser
// (CLI11) reads the words before it, and ddhost gives the words after it to the positional
// arguments of the subcommand that was parsed, in order after those written before "--". A word
// after "--" is so never an option, whatever it looks like, and one that the subcommand has no
// room left for is refused. What the parser reads in a way its writer hardly meant (an option of
// ddhost after the subcommand, one of a subcommand before it, an empty value, a setting where
// the item belongs, a subcommand taken as --module's FILE where the rest cannot be read or no
// module of that name can be loaded) is refused with a line that says how to write it; each is
// found from what the parser read (an option's results, where the subcommand stood), never from
// a reading of the words of ddhost's own.
#pragma once
#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ddhost {

class CommandLine {
 public:
  // Reads command lines for `app`, whose options and subcommands are all added; `app` outlives
  // this.
  explicit CommandLine(CLI::App& app);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses `args`, the words after the program's name (`program`, which the help names), and
  // carries out what was parsed (the callbacks of `app` and its subcommand). Throws a
  // CLI::ParseError for what the parser refuses (--help too, with exit code 0; Line says it
  // in ddhost's words), a UsageError for what ddhost refuses, and whatever the command throws;
  // but where no subcommand was parsed and --module took a subcommand's name as its FILE, a
  // module that cannot be loaded (ModuleNotLoaded) is refused as that misreading (UsageError).
  void Parse(const std::string& program, const std::vector<std::string>& args);
  // Reads `args` as Parse does, and stops where the first callback of what was parsed would
  // run: nothing is carried out. Throws as Parse does for a line it refuses.
  void Read(const std::string& program, const std::vector<std::string>& args);

  // The line (without "ddhost: ") for a ParseError that Parse threw.
  std::string Line(const CLI::ParseError& error) const;

 private:
  // The parser has met the subcommand `sub`, with `left` words after it.
  void Met(CLI::App& sub, std::size_t left);
  // The parser has read the words before "--": the words after it are given to the
  // subcommand's positional arguments, which are then checked as the parser would.
  void Complete();

  // The first misreading of the line, as its line; "" when there is none. `error`, where the
  // parse failed, says what the parser did not finish.
  std::string Misreading(const CLI::ParseError* error) const;
  // `line`, or the line for --module taking a subcommand's name as its FILE where it did: the
  // line of a command line that is refused.
  std::string Refused(const std::string& line) const;

  std::string AfterTheSubcommand(const CLI::ParseError* error) const;
  std::string BeforeTheSubcommand() const;
  std::string EmptyValue() const;
  std::string SettingAsArgument() const;
  std::string SubcommandAsValue() const;

  // The subcommand and the words after it, before "--", as a message shows them; without
  // those that `dropped` marks (a mark for each word before "--", where given).
  std::vector<std::string> SubcommandWords(const std::vector<bool>& dropped) const;
  // A command line as a line proposes it: "ddhost", `words`, then "--" and the words after it
  // where the line has them.
  std::string Proposal(std::vector<std::string> words) const;

  CLI::App& app_;
  // Whether what is parsed is carried out (Parse) or not (Read).
  bool carry_out_ = true;
  // The positional arguments that are required: the parser is told they are not, as their
  // words may come after "--", which it does not see.
  std::vector<CLI::Option*> required_;

  // The line being read: the words before the first "--", whether one stands, the words after.
  std::vector<std::string> before_;
  bool ended_ = false;
  std::vector<std::string> after_;
  // The subcommand the parser met, where it stands in before_, what ddhost's own options held
  // then (each option with its count) and the words the parser had not taken up to it.
  CLI::App* met_ = nullptr;
  std::size_t at_ = 0;
  std::vector<std::pair<const CLI::Option*, std::size_t>> counts_;
  std::vector<std::string> extras_;
  // Whether Complete found no misreading, before it gave the words after "--".
  bool checked_ = false;
};

// What ddhost would do with a command line: read as ddhost reads it, with nothing carried out.
struct Reading {
  enum class Ends {
    Parsed,   // it would run the subcommand (the overview when none)
    Help,     // it would print a help page
    Refused,  // it would print `line` after "ddhost: " and exit with kUsage
  };
  Ends ends = Ends::Parsed;
  std::string line;
  // What was parsed: the subcommand ("" for the overview), the module ddhost would load, and
  // the values of the subcommand's positional arguments, in order.
  std::string command;
  std::string module;
  std::vector<std::string> arguments;
};
Reading ReadCommandLine(const std::vector<std::string>& args);

}  // namespace ddhost
