#include "tools/render.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string_view>
#include <utility>

#include "refhost/message.h"

namespace ddhost {

using nlohmann::json;

std::string TerminalSafe(std::string json) {
  std::string out, character;  // out: the text before `copied`, once a character is escaped
  std::size_t copied = 0;
  for (std::size_t at = 0; at < json.size(); ++at) {
    // DEL or the first byte of a character beyond ASCII (the writer's text is valid UTF-8), taken
    // whole: the Json style escapes it or keeps it.
    const auto lead = static_cast<unsigned char>(json[at]);
    if (lead < 0x7f) continue;
    const std::string_view whole = std::string_view(json).substr(at, lead < 0xc0   ? 1
                                                                     : lead < 0xe0 ? 2
                                                                     : lead < 0xf0 ? 3
                                                                                   : 4);
    character.clear();
    refhost::AppendEscaped(character, whole, refhost::EscapeStyle::Json);
    if (character != whole) {
      out.append(json, copied, at - copied) += character;
      copied = at + whole.size();
    }
    at += whole.size() - 1;
  }
  if (copied == 0) return json;
  return out.append(json, copied);
}

std::string KindName(int kind) {
  static const char* const kNames[] = {
      "variable",   "command",          "menu",          "edit display",
      "method",     "refresh relation", "unit relation", "write-as-one relation",
      "item array", "collection"};
  if (kind < 0 || kind >= static_cast<int>(std::size(kNames)))
    return "kind " + std::to_string(kind);
  return kNames[kind];
}

namespace {

// The names of one enumeration of the host model, by number.
using Name = std::pair<int, const char*>;
using Names = std::span<const Name>;

constexpr Name kReferenceKinds[] = {
    {0, "Variable"},  {1, "Command"},         {2, "Menu"},         {3, "EditDisplay"},
    {4, "Method"},    {5, "RefreshRelation"}, {6, "UnitRelation"}, {7, "WriteAsOneRelation"},
    {8, "ItemArray"}, {9, "Collection"}};
constexpr Name kVarKinds[] = {{0, "Float"},         {3, "Unsigned"}, {4, "Enumerated"},
                              {5, "BitEnumerated"}, {6, "Index"},    {8, "PackedAscii"},
                              {11, "Date"}};
constexpr Name kClassFlags[] = {
    {0, "ClassFlag0"}, {1, "ClassFlag1"},   {2, "ClassFlag2"},       {3, "ClassLocalDisplay"},
    {4, "ClassFlag4"}, {5, "ClassFlag5"},   {6, "ClassFlag6"},       {7, "ClassHart"},
    {8, "ClassFlag8"}, {9, "ClassDynamic"}, {10, "ClassDiagnostic"}, {11, "ClassFlag11"},
    {12, "ClassLocal"}};
constexpr Name kStatusClasses[] = {
    {0, "StatusHardware"},    {1, "StatusClass1"},         {2, "StatusProcess"},
    {3, "StatusMode"},        {4, "StatusClass4"},         {5, "StatusClass5"},
    {6, "StatusEvent"},       {7, "StatusState"},          {8, "StatusSelfCorrecting"},
    {9, "StatusCorrectable"}, {10, "StatusUncorrectable"}, {11, "StatusSummary"},
    {12, "StatusDetail"},     {13, "StatusMore"},          {14, "StatusClass14"},
    {15, "StatusClass15"}};
constexpr Name kOutputClassKinds[] = {{0, "OutputDynamicVariable"},
                                      {1, "OutputTransmitterVariable"},
                                      {2, "OutputAnalogOutput"},
                                      {3, "OutputAll"}};
constexpr Name kOperations[] = {{0, "Read"}, {1, "Write"}, {2, "Command"}};
constexpr Name kDataItemTypes[] = {{0, "Constant"}, {1, "Reference"}};
constexpr Name kResponseCodeClasses[] = {{0, "Success"},     {1, "DataEntryWarning"},
                                         {2, "MiscWarning"}, {3, "DataEntryError"},
                                         {4, "ModeError"},   {6, "MiscError"}};
constexpr Name kMenuItemOptions[] = {{0, "OptionDisplayValue"}, {1, "OptionReadOnly"}};

// Which enumeration the numbers under a key hold, by the key of the record or list that holds
// the key ("" for the item itself).
struct Rule {
  std::string_view parent;
  std::string_view key;
  Names names;
};
const Rule kRules[] = {
    {"", "Operation", kOperations},
    {"", "Classes", kClassFlags},
    {"Type", "TypeCode", kVarKinds},
    {"BitEnumValues", "FunctionalClass", kClassFlags},
    {"StatusClasses", "Classes", kStatusClasses},
    {"OutputClasses", "Kind", kOutputClassKinds},
    {"Request", "Kind", kDataItemTypes},
    {"Reply", "Kind", kDataItemTypes},
    {"ResponseCodes", "Type", kResponseCodeClasses},
    {"Items", "Options", kMenuItemOptions},
};

// No names where the numbers under the key are no enumeration.
Names NamesFor(std::string_view parent, std::string_view key) {
  for (const Rule& r : kRules)
    if (r.parent == parent && r.key == key) return r.names;
  return {};
}

// A number with its name: "6 (MiscError)"; a number the enumeration lacks stands alone.
std::string Named(const json& number, Names names) {
  if (number.is_number_integer())
    for (const auto& [value, name] : names)
      if (number.get<int>() == value) return number.dump() + " (" + name + ")";
  return number.dump();
}

bool IsReference(const json& v) {
  return v.is_object() && v.size() == 2 && v.contains("name") && v.contains("kind");
}

// An item reference: "tag/0 (Variable)".
std::string Reference(const json& ref) {
  return ref.at("name").get<std::string>() + "/" + Named(ref.at("kind"), kReferenceKinds);
}

// A value that fits on its key's line: a scalar, a variant, an item reference, an empty
// container, or a list of such. Numbers of an enumeration carry their names.
std::optional<std::string> Inline(const json& v, Names names) {
  if (!names.empty() && v.is_number()) return Named(v, names);
  if (v.is_primitive()) return JsonText(v);
  if (v.empty()) return v.is_array() ? "[]" : "{}";
  if (v.is_object() && v.size() == 1) {
    static const char* const kTags[] = {"EMPTY", "I2", "I4", "UI1", "R4", "R8", "BOOL", "BSTR"};
    const auto it = v.begin();
    const std::string& tag = it.key();
    for (const char* t : kTags)
      if (tag == t) return tag == "EMPTY" ? tag : tag + ":" + JsonText(it.value());
  }
  if (IsReference(v)) return Reference(v);
  if (v.is_array()) {
    std::string out = "[";
    for (const json& e : v) {
      auto part = Inline(e, names);
      if (!part || e.is_array()) return std::nullopt;
      out += (out.size() > 1 ? ", " : "") + *part;
    }
    return out + "]";
  }
  return std::nullopt;
}

void Print(const json& v, int indent, const std::string& parent, std::ostream& out) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) {
      if (auto line = Inline(value, NamesFor(parent, key))) {
        out << pad << key << ": " << *line << "\n";
      } else {
        out << pad << key << ":\n";
        Print(value, indent + 2, key, out);
      }
    }
    return;
  }
  for (const json& e : v) {
    if (auto line = Inline(e, {})) {
      out << pad << "- " << *line << "\n";
      continue;
    }
    // A record in a list: its first property on the dash's line, the others below it.
    std::ostringstream record;
    Print(e, indent + 2, parent, record);
    out << pad << "- " << record.str().substr(pad.size() + 2);
  }
}

// The items of a menu list, as a menu's dump form holds them (empty when it holds none).
json ItemsOf(const json& menu) {
  if (menu.is_object() && menu.contains("Items") && menu["Items"].is_array()) return menu["Items"];
  return json::array();
}

// Prints a menu's tree: the menus expanded so far, and where the tree is cut.
class TreePrinter {
 public:
  TreePrinter(const MenuTree& tree, std::ostream& out) : tree_(tree), out_(out) {}

  void Print(const std::string& root, const json& items, int indent) {
    expanded_.insert(root);
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    out_ << pad << "Items: " << items.size() << "\n";
    Branches(items, pad + "  ", 1);
  }

 private:
  // One menu's items in list order: position, what the item shows (an item reference, or
  // nothing where an array path did not resolve) and the options it has on; a sub-menu's
  // items beneath it, one level further in.
  void Branches(const json& items, const std::string& prefix, int level) {
    std::size_t position = 0;
    for (const json& item : items) {
      ++position;
      const bool last = position == items.size();
      const json reference = item.value("Reference", json());
      out_ << prefix << (last ? "`-- " : "|-- ") << position << "  "
           << (IsReference(reference) ? Reference(reference) : std::string("(no reference)"));
      const json options = item.value("Options", json::array());
      if (!options.empty()) out_ << "  " << *Inline(options, kMenuItemOptions);
      const std::string sub = SubMenu(reference);
      if (!sub.empty() && expanded_.contains(sub)) {
        out_ << "  (shown above)\n";
        continue;
      }
      out_ << "\n";
      // Below the cut a menu is named only, and may still be expanded where it comes again.
      if (sub.empty() || (tree_.depth > 0 && level >= tree_.depth)) continue;
      expanded_.insert(sub);
      Branches(ItemsOf(tree_.subMenu(sub)), prefix + (last ? "    " : "|   "), level + 1);
    }
  }

  // The name of the menu an item leads to, when the tree may go on below it.
  std::string SubMenu(const json& reference) const {
    if (!tree_.subMenu || !IsReference(reference) || reference.at("kind") != 2) return {};
    const json& name = reference.at("name");
    return name.is_string() ? name.get<std::string>() : std::string();
  }

  const MenuTree& tree_;
  std::ostream& out_;
  std::set<std::string> expanded_;
};

}  // namespace

void PrintItem(const std::string& name, const json& item, std::ostream& out, const MenuTree& tree) {
  int kind = item.value("kind", -1);
  out << name << " (" << KindName(kind) << ", kind " << kind << ")\n";
  json rest = item;
  rest.erase("kind");
  if (rest.empty()) out << "  (no attributes written)\n";
  const bool menu = kind == 2 && rest.contains("Items") && rest["Items"].is_array();
  json items;
  if (menu) {
    items = std::move(rest["Items"]);
    rest.erase("Items");
  }
  Print(rest, 2, "", out);
  if (menu) TreePrinter(tree, out).Print(name, items, 2);
}

}  // namespace ddhost
