#include "tools/context.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/store_location.h"
#include "refhost/message.h"
#include "tools/near_names.h"

namespace ddhost {

const refhost::Component& ToolContext::Component() {
  if (!component_) component_ = LoadComponent(module);
  return *component_;
}

namespace {

// What the line for a module at `path` that cannot be loaded adds where `path` is a name without
// a "/" and nothing of that name is in the current folder, the only place such a name is looked
// for (never the library path): how to name the module instead. "" otherwise.
std::string OnlyInTheCurrentFolder(const std::string& path) {
  struct stat status {};
  if (path.empty() || path.find('/') != std::string::npos || lstat(path.c_str(), &status) == 0 ||
      errno != ENOENT)
    return {};
  return "; a name without a \"/\" is looked for in the current folder only: give the module's "
         "path, as in " +
         PathForMessage("build/bin/" + path) + " or " + PathForMessage("/opt/dd/" + path);
}

}  // namespace

std::string CurrentFolderGone(const std::string& path, const std::string& full) {
  const std::string words = platform::RelativeInNoFolder(path);
  return words.empty() ? words : words + "; give " + full;
}

ModuleNotLoaded NotLoaded(const std::string& line, const std::string& path) {
  return ModuleNotLoaded(line + OnlyInTheCurrentFolder(path));
}

std::unique_ptr<refhost::Component> LoadComponent(const std::string& path) {
  if (const std::string gone = CurrentFolderGone(path, "the module's full path"); !gone.empty())
    throw ModuleNotLoaded(refhost::CannotLoadModule(path, gone));
  std::string error;
  auto component = refhost::Component::Load(path, &error);
  if (!component) throw NotLoaded(error, path);
  return component;
}

std::unique_ptr<refhost::Host> ToolContext::NewHost(const std::vector<std::string>& sets) {
  ComPtr<host::IDDDataModel> model;
  HRESULT hr = Component().CreateDataModel(&model);
  if (FAILED(hr) || !model)
    throw ToolError("the module " + PathForMessage(module) +
                    " could not create DDDataModel: " + platform::DescribeResult(hr));
  auto host = std::make_unique<refhost::Host>(model);
  Check(host->InitAll(), "building the catalogue");
  for (const std::string& set : sets) {
    const auto [name, value] = ParseSet(*host, set);
    host->SetValue(name, value);
  }
  return host;
}

namespace {

// `word` as one word for the shell, in single quotes, as a message shows it: 'tag="TT-205"'.
std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  // A quote inside is written '"'"' (no backslash, which a message would escape).
  for (const char c : word) out += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  return ForMessage(out + "'");
}

// The subtype of the numbers the variable `name` holds, and a number to show in it: its value's,
// else the one its type gives (R4 for a float, I2 for the whole-number kinds); "" for a variable
// whose value is no number.
std::pair<std::string, std::string> NumberSubtype(refhost::Host& host, const std::string& name) {
  const refhost::Variant held = host.Value(name);
  const platform::VarType type = held.type();
  if (held.IsNumeric() && type != platform::VarType::Empty && type != platform::VarType::Bool) {
    const std::string typed = held.ToString();
    const std::size_t colon = typed.find(':');
    return {typed.substr(0, colon), typed.substr(colon + 1)};
  }
  ComPtr<host::IHartItem> found = host.Find(name);
  ComPtr<host::IHartVariable> variable;
  if (!found || FAILED(found.As(&variable)) || FAILED(host.Evaluate(name))) return {};
  const nlohmann::json item = host.ItemJson(name);
  const nlohmann::json::json_pointer at("/Type/TypeCode");
  const int kind = item.contains(at) && item[at].is_number_integer() ? item[at].get<int>() : -1;
  using host::VarKind;
  if (kind == host::Int(VarKind::Float)) return {"R4", "2.5"};
  for (const VarKind whole :
       {VarKind::Unsigned, VarKind::Enumerated, VarKind::BitEnumerated, VarKind::Index})
    if (kind == host::Int(whole)) return {"I2", "2"};
  return {};
}

// The number forms of a value for the variable `name`, whose value is a number, as a refusal of
// `text` names them: "4.03 or R4:4.03" (a decimal comma written as a point), else a number of
// the variable's subtype ("4 or I2:4"); "" when its value is no number.
std::string NumberForms(refhost::Host& host, const std::string& name, const std::string& text) {
  auto [subtype, number] = NumberSubtype(host, name);
  if (subtype.empty()) return {};
  std::string decimal = text;
  std::replace(decimal.begin(), decimal.end(), ',', '.');
  refhost::Variant read;
  if (refhost::ParseValue(subtype + ":" + decimal, &read)) number = decimal;
  return ForMessage(number) + " or " + ForMessage(subtype + ":" + number);
}

}  // namespace

std::pair<std::string, refhost::Variant> ParseSet(refhost::Host& host, const std::string& set) {
  auto eq = set.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("--set " + ForMessage(set) + ": expected NAME=VALUE");
  std::string name = set.substr(0, eq), text = set.substr(eq + 1);
  refhost::Variant value;
  std::string why;
  if (!refhost::ParseValue(text, &value, &why)) {
    // A variable that holds a number takes one; the shell takes the quotes of tag="TT-205": a
    // text reaches ddhost without them unless the whole argument is quoted too.
    if (why == refhost::kNoValueForm) {
      const std::string numbers = NumberForms(host, name, text);
      why += numbers.empty() ? "; to give a text, quote it for the shell too: --set " +
                                   ShellQuoted(name + "=\"" + text + "\"")
                             : "; " + ForMessage(name) + " holds a number: write one as " + numbers;
    }
    throw UsageError("--set " + ForMessage(set) + ": cannot read the value " + Quoted(text) + ": " +
                     why);
  }
  ComPtr<host::IHartItem> item = host.Find(name);
  ComPtr<host::IHartVariable> variable;
  if (!item || FAILED(item.As(&variable)))
    throw UsageError("--set " + ForMessage(set) + ": " +
                     NoItemNamed(host, name, host::Int(host::ReferenceKind::Variable)));
  return {name, value};
}

void AddSetOption(CLI::App& command, std::vector<std::string>& sets, const std::string& when) {
  command
      .add_option("--set", sets,
                  "Set a variable's value " + when +
                      "; repeat the option for each setting. VALUE is " + std::string(kValueForms))
      ->type_name("NAME=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
}

std::string NoItemNamed(const refhost::Host& host, const std::string& name, std::int32_t kind) {
  const std::string noun = kind == host::Int(host::ReferenceKind::Variable) ? "variable"
                           : kind == host::Int(host::ReferenceKind::Method) ? "method"
                                                                            : "item";
  const std::string names =
      kind < 0 ? ".catalogue[].name"
               : ".catalogue[] | select(.kind == " + std::to_string(kind) + ") | .name";
  return "no " + noun + " named " + Quoted(name) +
         NearNamesOr(name, host.ItemNames(kind),
                     "to list the " + noun + "s: ddhost dump | jq -r '" + names + "'");
}

void RequireItem(const refhost::Host& host, const std::string& name, std::int32_t kind) {
  const std::vector<std::string> names = host.ItemNames(kind);
  if (std::find(names.begin(), names.end(), name) == names.end())
    throw UsageError(NoItemNamed(host, name, kind));
}

}  // namespace ddhost
