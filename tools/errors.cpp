#include "tools/errors.h"

#include <algorithm>
#include <charconv>

namespace ddhost {

std::string OneLine(std::string_view message) {
  std::string out;
  refhost::AppendEscaped(out, message, refhost::EscapeStyle::Controls);
  return out;
}

std::string Joined(const std::vector<std::string>& words, std::string_view between,
                   std::string_view last) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i)
    out.append(i == 0 ? "" : i + 1 == words.size() ? last : between).append(words[i]);
  return out;
}

namespace {

// Where the usage is: " (see ddhost --help)", or that of a subcommand when one is named.
std::string UsageHint(const std::string& command) {
  return " (see ddhost " + (command.empty() ? std::string() : command + " ") + "--help)";
}

// "no <what> given": the words for an empty value.
std::string NoneGiven(const std::string& what) {
  return "no " + what + " given";
}

// A usage error's line: the subcommand it concerns ("" for ddhost itself), what is wrong, and
// where that command's usage is.
std::string UsageLine(const std::string& command, const std::string& what) {
  return (command.empty() ? "" : command + ": ") + what + UsageHint(command);
}

// The subcommand named `name`, or null.
const CLI::App* Subcommand(const CLI::App& app, const std::string& name) {
  const auto named = app.get_subcommands([&](const CLI::App* s) { return s->check_name(name); });
  return named.empty() ? nullptr : named.front();
}

// Whether an option takes a value: a flag (--json) takes none.
bool TakesValue(const CLI::Option& option) {
  return option.get_expected_max() != 0 && option.get_type_size() != 0;
}

// Whether an argument reads as a setting, NAME=VALUE, where a command takes --set.
bool IsSetting(const std::string& arg, const CLI::App& command) {
  return arg.find('=') != std::string::npos && arg.front() != '=' &&
         command.get_option_no_throw("--set") != nullptr;
}

// The name of a command's first positional argument (ITEM, METHOD), or "" when it has none.
std::string PositionalName(const CLI::App& command) {
  const auto positionals =
      command.get_options([](const CLI::Option* option) { return option->get_positional(); });
  return positionals.empty() ? std::string() : positionals.front()->get_name();
}

// The argument the parser found no place for, in words; `command` the subcommand it came in,
// if any.
std::string Unexpected(const std::string& arg, const CLI::App* command) {
  if (arg.size() > 1 && arg[0] == '-') return "unknown option " + Quoted(arg);
  if (!command) return "unknown subcommand " + Quoted(arg);
  const std::string hint = IsSetting(arg, *command) ? "; give each setting its own --set" : "";
  return "unexpected argument " + Quoted(arg) + hint;
}

// The option of `command` or of ddhost itself that a parser's message is about: the one whose
// name stands first in it, the longer where two stand at the same place; null when none does.
const CLI::Option* OptionConcerned(const CLI::App& app, const CLI::App* command,
                                   std::string_view message) {
  const CLI::Option* found = nullptr;
  std::size_t first = std::string_view::npos;
  for (const CLI::App* owner : {command, &app}) {
    if (!owner) continue;
    for (const CLI::Option* option : owner->get_options()) {
      const std::size_t at = message.find(option->get_name());
      if (at < first || (at == first && at != std::string_view::npos &&
                         option->get_name().size() > found->get_name().size())) {
        found = option;
        first = at;
      }
    }
  }
  return found;
}

// "given twice", "given 3 times".
std::string Given(std::size_t times) {
  return "given " + (times == 2 ? std::string("twice") : std::to_string(times) + " times");
}

// An option written without the value it takes: "--module needs a FILE".
std::string NeedsValue(const CLI::Option& option) {
  return option.get_name() + " needs a " + option.get_type_name();
}

// What the parser found wrong with an option or argument, in ddhost's words, whatever the
// parser's own words were: the kind of its error says what, the option it names says which.
std::string InOwnWords(const CLI::Option* option, const CLI::ParseError& error) {
  const std::string message = error.what();
  if (!option) return "the command line cannot be read";
  const std::string name = option->get_name();
  if (dynamic_cast<const CLI::RequiredError*>(&error)) return name + " is required";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    if (option->count() > 1) return name + " " + Given(option->count());
    return NeedsValue(*option);
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) && !TakesValue(*option)) {
    const auto& given = option->results();
    return name + " takes no value" + (given.empty() ? "" : ", not " + Quoted(given.back()));
  }
  // Ours: the validators' words, which escape what they repeat.
  if (dynamic_cast<const CLI::ValidationError*>(&error) && message.starts_with(name + ": "))
    return OneLine(message);
  return name + ": cannot be read as given";
}

// The subcommand args[at] and every word after it, as written, but for the `count` words from
// args[from] (an option written there that goes elsewhere, and its value): "show --json tag".
std::vector<std::string> SubcommandWords(const std::vector<std::string>& args, std::size_t at,
                                         std::size_t from = 0, std::size_t count = 0) {
  std::vector<std::string> words;
  for (std::size_t j = at; j < args.size(); ++j)
    if (j < from || j >= from + count) words.push_back(ForMessage(args[j]));
  return words;
}

// A command line as a usage line proposes it: "ddhost show tag --set ...".
std::string Proposed(const std::vector<std::string>& words) {
  return "ddhost " + Joined(words, " ", " ");
}

// An option as a usage line writes it: "--json", "--set ...".
std::string OptionWords(const std::string& name, const CLI::Option& option) {
  return name + (TakesValue(option) ? " ..." : "");
}

// The line for the first of `unknown`, options written before the subcommand args[at], that is
// an option of that subcommand `sub`: where it goes, after the subcommand's words and before
// the "--" that ends its options, if any ("--set goes after the subcommand: ddhost show tag
// --set ... (see ddhost show --help)"); empty when none is.
std::string Misplaced(const CLI::App& sub, const std::vector<std::string>& unknown,
                      const std::vector<std::string>& args, std::size_t at) {
  for (const std::string& name : unknown) {
    const CLI::Option* option = sub.get_option_no_throw(name);
    if (!option) continue;
    std::vector<std::string> words = SubcommandWords(args, at);
    words.insert(std::find(words.begin(), words.end(), "--"), OptionWords(name, *option));
    return name + " goes after the subcommand: " + Proposed(words) + UsageHint(sub.get_name());
  }
  return {};
}

// The line for an option of ddhost itself, the `count` words from args[from] (the option and
// its value), written after the subcommand args[at]: where it goes ("--module goes before the
// subcommand: ddhost --module ... show tag (see ddhost --help)").
std::string BeforeTheSubcommand(const std::string& name, const CLI::Option& option,
                                const std::vector<std::string>& args, std::size_t at,
                                std::size_t from, std::size_t count) {
  std::vector<std::string> words = SubcommandWords(args, at, from, count);
  words.insert(words.begin(), OptionWords(name, option));
  return name + " goes before the subcommand: " + Proposed(words) + UsageHint("");
}

// Whether the option args[i] is written without "=" and followed by a value: the next argument,
// unless that is "--", which ends the options and is no value.
bool ValueFollows(const std::vector<std::string>& args, std::size_t i) {
  return args[i].find('=') == std::string::npos && i + 1 < args.size() && args[i + 1] != "--";
}

// What the command line, up to "--", holds that the parser would misread or name in words of
// its own, each as the line that says so.
struct Misreadings {
  // An option of a subcommand written before the subcommand, as in "ddhost --set tag=1 show tag".
  std::string misplaced;
  // The first that RefuseMisreadings refuses: an option of ddhost itself after the subcommand
  // (which the parser would take there too), an empty value, a setting where the item or
  // method name belongs, or a word after "--" that the command has no place for.
  std::string refused;
  // Where the subcommand's positional arguments stand before "--"; where "--" stands, when it
  // does and nothing is refused, else args.size().
  std::vector<std::size_t> positionals;
  std::size_t end = 0;
};

// How many positional arguments `command` takes in all (ARGS... takes any number).
std::size_t PositionalRoom(const CLI::App& command) {
  std::size_t room = 0;
  for (const CLI::Option* option :
       command.get_options([](const CLI::Option* o) { return o->get_positional(); }))
    room += static_cast<std::size_t>(std::max(option->get_items_expected_max(), 0));
  return room;
}

// The line for the words after "--" (args from `at` on) when `command` (ddhost itself when it is
// `app`), which took `taken` positional arguments before it, has no place for all of them:
// after "--" a word is never an option or a subcommand, so the parser, which would hand what
// the subcommand cannot take back to ddhost as options, never sees it. "" when all fit.
std::string PastTheEnd(const CLI::App& app, const CLI::App& command, std::size_t taken,
                       const std::vector<std::string>& args, std::size_t at) {
  const std::size_t room = &command == &app ? 0 : PositionalRoom(command);
  if (taken > room || args.size() - at <= room - taken) return {};  // the parser says the rest
  return UsageLine(&command == &app ? "" : command.get_name(),
                   "unexpected argument " + Quoted(args[at + room - taken]) + " after \"--\"");
}

// Whether the parser takes `arg` as a short option ("-h"): a dash and a character that may
// begin an option's name; "-" alone and a negative number ("-1") are arguments.
bool ShortOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg[1] != '!' && arg[1] != ' ' &&
         arg[1] != '\n' && (arg[1] < '0' || arg[1] > '9');
}

// One walk over the arguments as the parser takes them: an option is the subcommand's own, else
// one of ddhost itself; the value of an option written without "=" is the next argument; a
// short option is no argument; the first other argument after the subcommand is its positional
// one (ITEM, METHOD).
Misreadings Misread(const CLI::App& app, const std::vector<std::string>& args) {
  Misreadings found;
  const CLI::App* command = &app;    // the subcommand named so far, else ddhost itself
  std::size_t named = 0;             // where it stands in args
  std::vector<std::string> unknown;  // options before the subcommand that ddhost does not have
  found.end = args.size();
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--" && found.refused.empty(); ++i) {
    const std::string& arg = args[i];
    if (ShortOption(arg)) continue;  // -h, or one the parser refuses
    if (!arg.starts_with("--")) {
      if (command != &app && found.positionals.empty() && IsSetting(arg, *command) &&
          !PositionalName(*command).empty())
        found.refused = UsageLine(command->get_name(), Quoted(arg) + " was taken as the " +
                                                           PositionalName(*command) +
                                                           "; give each setting its own --set");
      if (command != &app) found.positionals.push_back(i);
      if (const CLI::App* sub = command == &app ? Subcommand(app, arg) : nullptr) {
        found.misplaced = Misplaced(*sub, unknown, args, i);
        command = sub;
        named = i;
      }
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::App* owner = command;
    const CLI::Option* option = command->get_option_no_throw(name);
    if (!option && command != &app) option = (owner = &app)->get_option_no_throw(name);
    if (!option && command == &app) unknown.push_back(name);
    const bool valued = option && TakesValue(*option);
    const bool follows = valued && ValueFollows(args, i);  // its value is the next argument
    if (option && owner == &app && command != &app) {
      found.refused = BeforeTheSubcommand(name, *option, args, named, i, follows ? 2 : 1);
      break;
    }
    if (!valued) continue;  // unknown, or a flag
    const std::string where = owner == &app ? "" : owner->get_name();
    if (eq != std::string::npos ? eq + 1 == arg.size() : follows && args[i + 1].empty())
      found.refused = UsageLine(where, name + ": " + NoneGiven("value"));
    // "--" right after it: no value, as when the option ends the command line.
    else if (eq == std::string::npos && i + 1 < args.size() && args[i + 1] == "--")
      found.refused = UsageLine(where, NeedsValue(*option));
    // Its value, which is no option or subcommand.
    if (follows) ++i;
  }
  if (found.refused.empty() && i < args.size() && args[i] == "--") {
    found.refused = PastTheEnd(app, *command, found.positionals.size(), args, i + 1);
    if (found.refused.empty()) found.end = i;
  }
  return found;
}

}  // namespace

std::string ParseErrorLine(const CLI::App& app, const CLI::ParseError& error,
                           const std::vector<std::string>& args) {
  if (std::string misplaced = Misread(app, args).misplaced; !misplaced.empty()) return misplaced;
  const CLI::App* command = nullptr;
  for (const CLI::App* sub : app.get_subcommands()) command = sub;
  const std::string name = command ? command->get_name() : std::string();
  std::vector<std::string> extras = app.remaining(true);
  std::erase(extras, "--");  // the end-of-options marker is no argument of its own
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extras.empty())
    return UsageLine(name, Unexpected(extras.front(), command));
  // An option of ddhost itself is described by ddhost's help, whichever subcommand follows it.
  const CLI::Option* option = OptionConcerned(app, command, error.what());
  const bool own = option && app.get_option_no_throw(option->get_name()) == option;
  return UsageLine(own ? std::string() : name, InOwnWords(option, error));
}

void RefuseMisreadings(const CLI::App& app, const std::vector<std::string>& args) {
  if (std::string refused = Misread(app, args).refused; !refused.empty()) throw UsageError(refused);
}

std::vector<std::string> ForTheParser(const CLI::App& app, const std::vector<std::string>& args) {
  const Misreadings found = Misread(app, args);
  if (found.end + 1 >= args.size()) return args;  // no "--", or nothing after it
  std::vector<std::string> read;
  for (std::size_t j = 0; j < args.size(); ++j) {
    if (std::find(found.positionals.begin(), found.positionals.end(), j) == found.positionals.end())
      read.push_back(args[j]);
    if (j == found.end)
      for (std::size_t at : found.positionals) read.push_back(args[at]);
  }
  return read;
}

CLI::Validator OneOf(std::vector<std::string> words) {
  const std::string list = Joined(words, ", ", " or ");
  return CLI::Validator(
      [words, list](std::string& value) {
        if (std::find(words.begin(), words.end(), value) != words.end()) return std::string();
        return "expected " + list + ", not " + Quoted(value);
      },
      "", "OneOf");
}

CLI::Validator NotEmpty(const std::string& what) {
  return CLI::Validator(
      [what](std::string& value) { return value.empty() ? NoneGiven(what) : std::string(); }, "",
      "NotEmpty");
}

CLI::Validator WholeNumber(std::optional<int> least, std::string names) {
  return CLI::Validator(
      [least, names](std::string& value) {
        const bool minus = value.starts_with('-');
        const std::size_t digits = minus ? 1 : 0;
        const bool decimal =
            value.size() > digits && value.find_first_not_of("0123456789", digits) == value.npos;
        const std::string named = names.empty() ? "" : "; " + names;
        int number = 0;
        if (decimal) {
          // Drops leading zeros, keeping the last digit: 007 is 7, 000 is 0.
          value.erase(digits,
                      std::min(value.find_first_not_of('0', digits), value.size() - 1) - digits);
          const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
          if (ec != std::errc()) return "out of range: " + Quoted(value) + named;
          if (!least || number >= *least) return std::string();
        }
        std::string expected = "expected a whole number in decimal digits";
        if (least) expected += ", " + std::to_string(*least) + " or more";
        return expected + ", not " + Quoted(value) + named;
      },
      "", "WholeNumber");
}

void Check(HRESULT hr, const std::string& what, const std::string& why) {
  if (FAILED(hr))
    throw ToolError(what + " failed: " + platform::DescribeResult(hr) +
                    (why.empty() ? std::string() : ": " + why));
}

void CheckEvaluation(HRESULT hr, const std::string& item,
                     const std::optional<refhost::ValueRead>& read) {
  std::string why;
  if (read) {
    const refhost::Variant& value = read->value;
    why = "the last value it read was " + ForMessage(read->variable) + " = " +
          (value.type() == platform::VarType::BStr ? "BSTR:" + Quoted(value.AsStr())
                                                   : ForMessage(value.ToString()));
  }
  Check(hr, "evaluating " + ForMessage(item), why);
}

}  // namespace ddhost
