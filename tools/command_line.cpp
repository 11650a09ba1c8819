#include "tools/command_line.h"

#include <algorithm>
#include <utility>

#include "tools/commands.h"
#include "tools/errors.h"

namespace ddhost {

namespace {

constexpr std::size_t kNowhere = std::string::npos;

// Thrown where a line that is only read would be carried out: it ends the parse.
struct ReadToTheEnd {};

// The option of `owner` named `name` that takes a value, or null: a flag or a positional
// argument takes none after its name.
const CLI::Option* ValuedOption(const CLI::App& owner, const std::string& name) {
  const CLI::Option* option = owner.get_option_no_throw(name);
  return option && !option->get_positional() && TakesValue(*option) ? option : nullptr;
}

// The positional arguments of `command`, in their order.
std::vector<CLI::Option*> Positionals(CLI::App& command) {
  return command.get_options([](CLI::Option* option) { return option->get_positional(); });
}

// How many more words the positional argument takes (ARGS... any number).
std::size_t Room(const CLI::Option& positional) {
  const std::size_t most =
      static_cast<std::size_t>(std::max(positional.get_items_expected_max(), 0));
  return most > positional.count() ? most - positional.count() : 0;
}

// Where the words from words[from] on gave `option` the value `value`, as the parser took it:
// "--module=FILE" (one word), or "--module" (or "--module=") and FILE after it (two). The place
// of the first word and the number of words; kNowhere when no words did.
std::pair<std::size_t, std::size_t> WrittenAt(const std::vector<std::string>& words,
                                              std::size_t from, const CLI::Option& option,
                                              const std::string& value) {
  for (std::size_t j = from; j < words.size(); ++j) {
    const std::size_t eq = words[j].find('=');
    if (!option.check_name(words[j].substr(0, eq))) continue;
    const std::string given = eq == kNowhere ? std::string() : words[j].substr(eq + 1);
    if (!given.empty() && given == value) return {j, 1};
    if (given.empty() && j + 1 < words.size() && words[j + 1] == value) return {j, 2};
  }
  return {kNowhere, 0};
}

// An option as a proposed command line writes it: "--json", "--set ...".
std::string OptionWords(const std::string& name, const CLI::Option& option) {
  return name + (TakesValue(option) ? " ..." : "");
}

// The line for an option of `owner` (ddhost's own, or a subcommand's) given an empty value.
std::string NoValue(const CLI::App& app, const CLI::App& owner, const CLI::Option& option) {
  return UsageLine(&owner == &app ? std::string() : owner.get_name(),
                   option.get_name() + ": " + NoneGiven("value"));
}

}  // namespace

CommandLine::CommandLine(CLI::App& app) : app_(app) {
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    sub->preparse_callback([this, sub](std::size_t left) { Met(*sub, left); });
    for (CLI::Option* positional : Positionals(*sub))
      if (positional->get_required()) required_.push_back(positional);
  }
  // Runs once the parser has read and checked the words it was given, before any command's
  // callback.
  app.parse_complete_callback([this] { Complete(); });
}

void CommandLine::Parse(const std::string& program, const std::vector<std::string>& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  before_.assign(args.begin(), end);
  ended_ = end != args.end();
  after_.assign(ended_ ? end + 1 : end, args.end());
  met_ = nullptr;
  checked_ = false;
  at_ = before_.size();
  counts_.clear();
  extras_.clear();

  std::vector<const char*> words{program.c_str()};
  for (const std::string& word : before_) words.push_back(word.c_str());
  // Required again for the help, which names them so.
  const auto required = [this](bool value) {
    for (CLI::Option* positional : required_) positional->required(value);
  };
  required(false);
  try {
    app_.parse(static_cast<int>(words.size()), words.data());
  } catch (const ModuleNotLoaded&) {
    required(true);
    // Where no subcommand was parsed, a module named as a subcommand that cannot be loaded was
    // most likely that subcommand, written after --module: the line says where the FILE goes.
    if (std::string took = SubcommandAsValue(); !took.empty()) throw UsageError(took);
    throw;
  } catch (...) {
    required(true);
    throw;
  }
  required(true);
}

void CommandLine::Read(const std::string& program, const std::vector<std::string>& args) {
  carry_out_ = false;
  try {
    Parse(program, args);
  } catch (const ReadToTheEnd&) {
  } catch (...) {
    carry_out_ = true;
    throw;
  }
  carry_out_ = true;
}

void CommandLine::Met(CLI::App& sub, std::size_t left) {
  met_ = &sub;
  at_ = before_.size() - left - 1;
  for (const CLI::Option* option : std::as_const(app_).get_options())
    counts_.emplace_back(option, option->count());
  extras_ = app_.remaining();
}

void CommandLine::Complete() {
  if (std::string line = Misreading(nullptr); !line.empty()) throw UsageError(line);
  checked_ = true;
  CLI::App& command = met_ ? *met_ : app_;
  const std::vector<CLI::Option*> positionals = Positionals(command);
  std::size_t room = 0;
  for (const CLI::Option* positional : positionals) room += Room(*positional);
  if (after_.size() > room)
    throw UsageError(
        Refused(UsageLine(met_ ? met_->get_name() : std::string(),
                          "unexpected argument " + Quoted(after_[room]) + " after \"--\"")));
  // Each positional argument in its order takes what it has room for, as the parser gives it
  // its words: its validators and the variable it fills see all of them.
  auto next = after_.begin();
  for (CLI::Option* positional : positionals) {
    const auto taken = static_cast<std::ptrdiff_t>(
        std::min(Room(*positional), static_cast<std::size_t>(after_.end() - next)));
    if (taken == 0) continue;
    for (const auto end = next + taken; next != end; ++next) positional->add_result(*next);
    positional->run_callback();
  }
  for (const CLI::Option* positional : positionals)
    if (positional->count() == 0 &&
        std::find(required_.begin(), required_.end(), positional) != required_.end())
      throw CLI::RequiredError(positional->get_name());
  if (!carry_out_) throw ReadToTheEnd{};
}

std::string CommandLine::Line(const CLI::ParseError& error) const {
  // A line whose misreadings were looked for already (Complete) has none.
  if (std::string line = checked_ ? std::string() : Misreading(&error); !line.empty()) return line;
  return Refused(ParseErrorLine(app_, error));
}

std::string CommandLine::Misreading(const CLI::ParseError* error) const {
  if (std::string line = AfterTheSubcommand(error); !line.empty()) return line;
  if (std::string line = EmptyValue(); !line.empty()) return line;
  if (std::string line = SettingAsArgument(); !line.empty()) return line;
  return BeforeTheSubcommand();
}

std::string CommandLine::Refused(const std::string& line) const {
  const std::string took = SubcommandAsValue();
  return took.empty() ? line : took;
}

// An option of ddhost itself that the parser took after the subcommand (it takes them there
// too): where it goes, in the whole command without it, "--module goes before the subcommand:
// ddhost --module ... show tag (see ddhost --help)". Every time it was given there is left out
// of the command, with its value.
std::string CommandLine::AfterTheSubcommand(const CLI::ParseError* error) const {
  if (!met_) return {};
  const CLI::Option* concerned = dynamic_cast<const CLI::ArgumentMismatch*>(error)
                                     ? OptionConcerned(app_, met_, error->what())
                                     : nullptr;
  for (const auto& [option, before] : counts_) {
    // An option that lacks its value, and was given no more often than when the subcommand
    // was met: the parser ended at it, after the subcommand. (One given twice before the
    // subcommand is refused as given twice.)
    const bool last = option == concerned && option->count() == before && before < 2;
    if (option->count() == before && !last) continue;
    std::vector<bool> dropped(before_.size());
    std::size_t from = at_ + 1;
    for (std::size_t k = before; k < option->count(); ++k) {
      const auto [at, words] = WrittenAt(before_, from, *option, option->results()[k]);
      if (at == kNowhere) break;
      std::fill_n(dropped.begin() + static_cast<std::ptrdiff_t>(at), words, true);
      from = at + words;
    }
    if (last) dropped.back() = true;
    std::vector<std::string> words = SubcommandWords(dropped);
    words.insert(words.begin(), OptionWords(option->get_name(), *option));
    return option->get_name() + " goes before the subcommand: " + Proposal(words) + UsageHint("");
  }
  return {};
}

// An empty value of an option that takes one: "--script=" (which the parser reads as "--script"
// and so takes the next word as its value: "--script= FILE" would run FILE) or "--script ''".
// "run: --script: no value given (see ddhost run --help)", naming the help that describes the
// option.
std::string CommandLine::EmptyValue() const {
  for (std::size_t j = 0; j < before_.size(); ++j) {
    const std::size_t eq = before_[j].find('=');
    if (eq == kNowhere || eq + 1 != before_[j].size()) continue;
    const CLI::App& owner = met_ && j > at_ ? *met_ : app_;
    if (const CLI::Option* option = ValuedOption(owner, before_[j].substr(0, eq)))
      return NoValue(app_, owner, *option);
  }
  for (const CLI::App* owner : std::initializer_list<const CLI::App*>{&app_, met_}) {
    if (!owner) continue;
    for (const CLI::Option* option : owner->get_options()) {
      const auto& results = option->results();
      if (!option->get_positional() && TakesValue(*option) &&
          std::find(results.begin(), results.end(), "") != results.end())
        return NoValue(app_, *owner, *option);
    }
  }
  return {};
}

// A setting that the parser gave to the subcommand's first positional argument, as the second
// setting of "show --set tag=1 message=2 tag": "show: \"message=2\" was taken as the ITEM; give
// each setting its own --set (see ddhost show --help)". After "--" such a word is the item.
std::string CommandLine::SettingAsArgument() const {
  if (!met_) return {};
  const auto positionals =
      std::as_const(*met_).get_options([](const CLI::Option* o) { return o->get_positional(); });
  if (positionals.empty() || positionals.front()->count() == 0) return {};
  const std::string& first = positionals.front()->results().front();
  if (!IsSetting(first, *met_)) return {};
  return UsageLine(met_->get_name(), Quoted(first) + " was taken as the " +
                                         positionals.front()->get_name() +
                                         "; give each setting its own --set");
}

// An option of the subcommand written before it, which the parser left for ddhost itself: where
// it goes, after the subcommand's words and before the "--" that ends its options ("--set goes
// after the subcommand: ddhost show tag --set ... (see ddhost show --help)").
std::string CommandLine::BeforeTheSubcommand() const {
  if (!met_) return {};
  for (const std::string& word : extras_) {
    const std::string name = word.substr(0, word.find('='));
    const CLI::Option* option = met_->get_option_no_throw(name);
    if (!option || option->get_positional()) continue;
    std::vector<std::string> words = SubcommandWords({});
    words.push_back(OptionWords(name, *option));
    return name + " goes after the subcommand: " + Proposal(words) + UsageHint(met_->get_name());
  }
  return {};
}

// A subcommand's name that --module took as its FILE, where no subcommand was parsed, as in
// "ddhost --module show tag", or "ddhost --module dump" where no module "dump" can be loaded:
// "--module took \"show\" as its FILE; write the FILE after it: ddhost --module FILE show tag
// (see ddhost --help)".
std::string CommandLine::SubcommandAsValue() const {
  if (met_) return {};
  for (const CLI::Option* option : app_.get_options()) {
    if (option->get_positional() || !TakesValue(*option)) continue;
    for (const std::string& value : option->results()) {
      const auto [at, count] = WrittenAt(before_, 0, *option, value);
      if (!Subcommand(app_, value) || at == kNowhere) continue;
      const std::string type = option->get_type_name();
      std::vector<std::string> words;
      for (std::size_t j = 0; j < at; ++j) words.push_back(ForMessage(before_[j]));
      words.insert(words.end(), {option->get_name(), type, ForMessage(value)});
      for (std::size_t j = at + count; j < before_.size(); ++j)
        words.push_back(ForMessage(before_[j]));
      return option->get_name() + " took " + Quoted(value) + " as its " + type + "; write the " +
             type + " after it: " + Proposal(words) + UsageHint("");
    }
  }
  return {};
}

std::vector<std::string> CommandLine::SubcommandWords(const std::vector<bool>& dropped) const {
  std::vector<std::string> words;
  for (std::size_t j = at_; j < before_.size(); ++j)
    if (j >= dropped.size() || !dropped[j]) words.push_back(ForMessage(before_[j]));
  return words;
}

std::string CommandLine::Proposal(std::vector<std::string> words) const {
  if (ended_) words.emplace_back("--");
  for (const std::string& word : after_) words.push_back(ForMessage(word));
  return "ddhost " + Joined(words, " ", " ");
}

Reading ReadCommandLine(const std::vector<std::string>& args) {
  ToolContext ctx;
  CLI::App app;
  BuildDdhost(app, ctx);
  CommandLine line(app);
  Reading reading;
  try {
    line.Read("ddhost", args);
  } catch (const CLI::ParseError& e) {
    reading.ends = e.get_exit_code() == 0 ? Reading::Ends::Help : Reading::Ends::Refused;
    if (reading.ends == Reading::Ends::Refused) reading.line = line.Line(e);
    return reading;
  } catch (const UsageError& e) {
    reading.ends = Reading::Ends::Refused;
    reading.line = OneLine(e.what());
    return reading;
  }
  reading.module = ctx.module;
  for (CLI::App* sub : app.get_subcommands()) {
    reading.command = sub->get_name();
    for (const CLI::Option* positional : Positionals(*sub))
      for (const std::string& value : positional->results()) reading.arguments.push_back(value);
  }
  return reading;
}

}  // namespace ddhost
