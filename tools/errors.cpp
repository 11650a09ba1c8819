#include "tools/errors.h"

#include <algorithm>
#include <charconv>

#include "refhost/message.h"

namespace ddhost {

std::string Shown(std::string_view text) {
  return refhost::ForMessage(text);
}

std::string OneLine(std::string_view message) {
  std::string out;
  refhost::AppendEscaped(out, message, refhost::EscapeStyle::Controls);
  return out;
}

namespace {

// The parser's message with every argument it repeats shown as a message shows it: one pass
// from the left, the longest argument first where several start at the same place.
std::string WithArgumentsShown(std::string_view message, std::vector<std::string> args) {
  std::erase_if(args, [](const std::string& a) { return a.empty() || Shown(a) == a; });
  std::sort(args.begin(), args.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  for (std::size_t i = 0; i < message.size();) {
    auto hit = std::find_if(args.begin(), args.end(),
                            [&](const std::string& a) { return message.substr(i, a.size()) == a; });
    if (hit != args.end()) {
      out += Shown(*hit);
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

}  // namespace

std::string ParseErrorLine(const CLI::App& app, const CLI::ParseError& error,
                           const std::vector<std::string>& args) {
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
  return (name.empty() ? "" : name + ": ") + what + UsageHint(name);
}

std::string UsageHint(const std::string& command) {
  return " (see ddhost " + (command.empty() ? std::string() : command + " ") + "--help)";
}

void RefuseEmptyValue(const std::vector<std::string>& args, const std::string& option,
                      const std::string& what) {
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    const bool empty = args[i] == option + "=" ||
                       (args[i] == option && i + 1 < args.size() && args[i + 1].empty());
    if (empty) throw UsageError(option + ": " + NoneGiven(what) + UsageHint(""));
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

CLI::Validator WholeNumberFrom(int least) {
  return CLI::Validator(
      [least](std::string& value) {
        int number = 0;
        const char* end = value.data() + value.size();
        const auto [at, ec] = std::from_chars(value.data(), end, number);
        if (ec == std::errc() && at == end && number >= least) return std::string();
        return "expected a whole number, " + std::to_string(least) + " or more, not " +
               Quoted(value);
      },
      "", "WholeNumberFrom");
}

}  // namespace ddhost
