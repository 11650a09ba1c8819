#include "tools/errors.h"

#include <algorithm>
#include <charconv>

#include "refhost/message.h"

namespace ddhost {

std::string OneLine(std::string_view message) {
  std::string out;
  refhost::AppendEscaped(out, message, refhost::EscapeStyle::Controls);
  return out;
}

namespace {

// What the parser's message may repeat of the command line: each argument, and the value of an
// option written with it ("xyz" of "--language=xyz").
std::vector<std::string> Repeatable(const std::vector<std::string>& args) {
  std::vector<std::string> texts = args;
  for (const std::string& arg : args)
    if (arg.starts_with("-") && arg.find('=') != std::string::npos)
      texts.push_back(arg.substr(arg.find('=') + 1));
  return texts;
}

// The parser's message with every argument it repeats shown as a message shows it: one pass
// from the left, the longest argument first where several start at the same place.
std::string WithArgumentsShown(std::string_view message, const std::vector<std::string>& args) {
  std::vector<std::string> texts = Repeatable(args);
  std::erase_if(texts, [](const std::string& a) { return a.empty() || ForMessage(a) == a; });
  std::sort(texts.begin(), texts.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  for (std::size_t i = 0; i < message.size();) {
    auto hit = std::find_if(texts.begin(), texts.end(),
                            [&](const std::string& a) { return message.substr(i, a.size()) == a; });
    if (hit != texts.end()) {
      out += ForMessage(*hit);
      i += hit->size();
    } else {
      out += message[i++];
    }
  }
  return OneLine(out);
}

// The argument the parser found no place for, in words.
std::string Unexpected(const std::string& arg, bool in_subcommand) {
  if (arg.size() > 1 && arg[0] == '-') return "unknown option " + Quoted(arg);
  if (!in_subcommand) return "unknown subcommand " + Quoted(arg);
  return "unexpected argument " + Quoted(arg);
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

// An option of a subcommand written before the subcommand, as in "ddhost --set tag=1 show
// tag": the line that says where it goes ("--set goes after the subcommand: ddhost show tag
// --set ... (see ddhost show --help)"); empty when the command line has none.
std::string MisplacedOption(const CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> unknown;  // options before the subcommand that ddhost has not
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    const std::string& arg = args[i];
    if (const CLI::App* sub = Subcommand(app, arg)) {
      for (const std::string& name : unknown) {
        const CLI::Option* option = sub->get_option_no_throw(name);
        if (!option) continue;
        // The subcommand with the arguments that follow it, up to its first option.
        std::string usage = "ddhost " + sub->get_name();
        for (std::size_t j = i + 1; j < args.size() && !args[j].starts_with("-"); ++j)
          usage += " " + ForMessage(args[j]);
        usage += " " + name + (TakesValue(*option) ? " ..." : "");
        return name + " goes after the subcommand: " + usage + UsageHint(sub->get_name());
      }
      return {};
    }
    if (!arg.starts_with("--")) continue;
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::Option* own = app.get_option_no_throw(name);
    if (!own)
      unknown.push_back(name);
    else if (TakesValue(*own) && eq == std::string::npos)
      ++i;  // its value, which is no subcommand
  }
  return {};
}

}  // namespace

std::string ParseErrorLine(const CLI::App& app, const CLI::ParseError& error,
                           const std::vector<std::string>& args) {
  if (std::string misplaced = MisplacedOption(app, args); !misplaced.empty()) return misplaced;
  const CLI::App* command = nullptr;
  for (const CLI::App* sub : app.get_subcommands()) command = sub;
  const std::string name = command ? command->get_name() : std::string();
  std::string what;
  std::vector<std::string> extras = app.remaining(true);
  std::erase(extras, "--");  // the end-of-options marker is no argument of its own
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extras.empty())
    what = Unexpected(extras.front(), command != nullptr);
  else
    what = WithArgumentsShown(error.what(), args);
  return UsageLine(name, what);
}

std::string UsageHint(const std::string& command) {
  return " (see ddhost " + (command.empty() ? std::string() : command + " ") + "--help)";
}

void RefuseEmptyValues(const CLI::App& app, const std::vector<std::string>& args) {
  const CLI::App* command = &app;  // the subcommand named so far, else ddhost itself
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      const CLI::App* sub = command == &app ? Subcommand(app, arg) : nullptr;
      if (sub) command = sub;
      continue;
    }
    // The option as the parser finds it: the subcommand's own, else one of ddhost itself.
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::App* owner = command;
    const CLI::Option* option = command->get_option_no_throw(name);
    if (!option && command != &app) option = (owner = &app)->get_option_no_throw(name);
    if (!option || !TakesValue(*option)) continue;  // unknown, or a flag
    const bool empty =
        eq != std::string::npos ? eq + 1 == arg.size() : i + 1 < args.size() && args[i + 1].empty();
    if (empty)
      throw UsageError(
          UsageLine(owner == &app ? "" : owner->get_name(), name + ": " + NoneGiven("value")));
    if (eq == std::string::npos) ++i;  // its value, which is no option or subcommand
  }
}

std::string NoneGiven(const std::string& what) {
  return "no " + what + " given";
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

}  // namespace ddhost
