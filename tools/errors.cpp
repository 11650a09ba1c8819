#include "tools/errors.h"

#include <algorithm>
#include <charconv>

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

// The line for the first of `unknown`, options written before the subcommand args[at], that is
// an option of that subcommand `sub`: where it goes ("--set goes after the subcommand: ddhost
// show tag --set ... (see ddhost show --help)"); empty when none is.
std::string Misplaced(const CLI::App& sub, const std::vector<std::string>& unknown,
                      const std::vector<std::string>& args, std::size_t at) {
  for (const std::string& name : unknown) {
    const CLI::Option* option = sub.get_option_no_throw(name);
    if (!option) continue;
    // The subcommand with the arguments that follow it, up to its first option.
    std::string usage = "ddhost " + sub.get_name();
    for (std::size_t j = at + 1; j < args.size() && !args[j].starts_with("-"); ++j)
      usage += " " + ForMessage(args[j]);
    usage += " " + name + (TakesValue(*option) ? " ..." : "");
    return name + " goes after the subcommand: " + usage + UsageHint(sub.get_name());
  }
  return {};
}

// What the command line, up to "--", holds that the parser would misread or name in words of
// its own, each as the line that says so.
struct Misreadings {
  // An option of a subcommand written before the subcommand, as in "ddhost --set tag=1 show tag".
  std::string misplaced;
  // The first empty value of an option that takes one (RefuseEmptyValues).
  std::string empty;
};

// One walk over the arguments as the parser takes them: an option is the subcommand's own, else
// one of ddhost itself; the value of an option written without "=" is the next argument.
Misreadings Misread(const CLI::App& app, const std::vector<std::string>& args) {
  Misreadings found;
  const CLI::App* command = &app;    // the subcommand named so far, else ddhost itself
  std::vector<std::string> unknown;  // options before the subcommand that ddhost does not have
  for (std::size_t i = 0; i < args.size() && args[i] != "--" && found.empty.empty(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) {
      if (const CLI::App* sub = command == &app ? Subcommand(app, arg) : nullptr) {
        found.misplaced = Misplaced(*sub, unknown, args, i);
        command = sub;
      }
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::App* owner = command;
    const CLI::Option* option = command->get_option_no_throw(name);
    if (!option && command != &app) option = (owner = &app)->get_option_no_throw(name);
    if (!option && command == &app) unknown.push_back(name);
    if (!option || !TakesValue(*option)) continue;  // unknown, or a flag
    if (eq != std::string::npos ? eq + 1 == arg.size() : i + 1 < args.size() && args[i + 1].empty())
      found.empty =
          UsageLine(owner == &app ? "" : owner->get_name(), name + ": " + NoneGiven("value"));
    if (eq == std::string::npos) ++i;  // its value, which is no option or subcommand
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
  std::string what;
  std::vector<std::string> extras = app.remaining(true);
  std::erase(extras, "--");  // the end-of-options marker is no argument of its own
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extras.empty())
    what = Unexpected(extras.front(), command != nullptr);
  else
    what = WithArgumentsShown(error.what(), args);
  return UsageLine(name, what);
}

void RefuseEmptyValues(const CLI::App& app, const std::vector<std::string>& args) {
  if (std::string empty = Misread(app, args).empty; !empty.empty()) throw UsageError(empty);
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
