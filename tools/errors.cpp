#include "tools/errors.h"

#include <algorithm>
#include <charconv>

#include "tools/near_names.h"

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

std::string NoneGiven(const std::string& what) {
  return "no " + what + " given";
}

namespace {

// Whether the parser reads `word` as an option ("-x", "--x=1"), not as an argument ("-1",
// "---x", "--!x", "-- x"): asked of a parser that has no option, only an argument that takes
// every word it is given.
bool ReadAsOption(const std::string& word) {
  CLI::App probe;
  probe.set_help_flag();
  probe.allow_extras();
  std::vector<std::string> arguments;
  probe.add_option("WORD", arguments);
  probe.parse(std::vector<std::string>{word});
  return arguments.empty();
}

// The names of ddhost's subcommands, in the order the help lists them.
std::vector<std::string> SubcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

// The argument the parser found no place for, in words, and the help that tells the usage;
// `command` the subcommand it came in, if any. A word that names no subcommand comes with the
// names near it, else how to list them.
std::string Unexpected(const CLI::App& app, const std::string& arg, const CLI::App* command) {
  const std::string name = command ? command->get_name() : std::string();
  if (ReadAsOption(arg)) return UsageLine(name, "unknown option " + Quoted(arg));
  if (!command)
    return "unknown subcommand " + Quoted(arg) +
           NearNamesOr(arg, SubcommandNames(app), "to list the subcommands: ddhost --help");
  const std::string hint = IsSetting(arg, *command) ? "; give each setting its own --set" : "";
  return UsageLine(name, "unexpected argument " + Quoted(arg) + hint);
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

}  // namespace

std::string UsageHint(const std::string& command) {
  return " (see ddhost " + (command.empty() ? std::string() : command + " ") + "--help)";
}

std::string UsageLine(const std::string& command, const std::string& what) {
  return (command.empty() ? "" : command + ": ") + what + UsageHint(command);
}

const CLI::App* Subcommand(const CLI::App& app, const std::string& name) {
  const auto named = app.get_subcommands([&](const CLI::App* s) { return s->check_name(name); });
  return named.empty() ? nullptr : named.front();
}

bool TakesValue(const CLI::Option& option) {
  return option.get_expected_max() != 0 && option.get_type_size() != 0;
}

bool IsSetting(const std::string& arg, const CLI::App& command) {
  return arg.find('=') != std::string::npos && arg.front() != '=' &&
         command.get_option_no_throw("--set") != nullptr;
}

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

std::string ParseErrorLine(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App* command = nullptr;
  for (const CLI::App* sub : app.get_subcommands()) command = sub;
  const std::string name = command ? command->get_name() : std::string();
  const std::vector<std::string> extras = app.remaining(true);
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extras.empty())
    return Unexpected(app, extras.front(), command);
  // An option of ddhost itself is described by ddhost's help, whichever subcommand follows it.
  const CLI::Option* option = OptionConcerned(app, command, error.what());
  const bool own = option && app.get_option_no_throw(option->get_name()) == option;
  return UsageLine(own ? std::string() : name, InOwnWords(option, error));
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
