#include "tools/render.h"

#include <optional>
#include <sstream>

namespace ddhost {

using nlohmann::json;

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

// A value that fits on its key's line: a scalar, a variant, an item reference, an empty
// container, or a list of such.
std::optional<std::string> Inline(const json& v) {
  if (v.is_primitive()) return v.dump();
  if (v.empty()) return v.is_array() ? "[]" : "{}";
  if (v.is_object() && v.size() == 1) {
    static const char* const kTags[] = {"EMPTY", "I2", "I4", "UI1", "R4", "R8", "BOOL", "BSTR"};
    const auto it = v.begin();
    const std::string& tag = it.key();
    for (const char* t : kTags)
      if (tag == t) return tag == "EMPTY" ? tag : tag + ":" + it.value().dump();
  }
  if (v.is_object() && v.size() == 2 && v.contains("name") && v.contains("kind"))
    return v["name"].get<std::string>() + "/" + v["kind"].dump();
  if (v.is_array()) {
    std::string out = "[";
    for (const json& e : v) {
      auto part = Inline(e);
      if (!part || e.is_array()) return std::nullopt;
      out += (out.size() > 1 ? ", " : "") + *part;
    }
    return out + "]";
  }
  return std::nullopt;
}

void Print(const json& v, int indent, std::ostream& out) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) {
      if (auto line = Inline(value)) {
        out << pad << key << ": " << *line << "\n";
      } else {
        out << pad << key << ":\n";
        Print(value, indent + 2, out);
      }
    }
    return;
  }
  for (const json& e : v) {
    if (auto line = Inline(e)) {
      out << pad << "- " << *line << "\n";
      continue;
    }
    // A record in a list: its first property on the dash's line, the others below it.
    std::ostringstream record;
    Print(e, indent + 2, record);
    out << pad << "- " << record.str().substr(pad.size() + 2);
  }
}

}  // namespace

void PrintItem(const std::string& name, const json& item, std::ostream& out) {
  int kind = item.value("kind", -1);
  out << name << " (" << KindName(kind) << ", kind " << kind << ")\n";
  json rest = item;
  rest.erase("kind");
  if (rest.empty()) out << "  (no attributes written)\n";
  Print(rest, 2, out);
}

}  // namespace ddhost
