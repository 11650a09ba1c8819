// One item's dump form as readable text, and the JSON documents ddhost prints.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>

#include "tools/streams.h"

namespace ddhost {

// JSON text as nlohmann's writer wrote it, with what that writer leaves raw for a terminal to
// act on escaped as the call log escapes it: DEL as `\u007f`, a C1 or bidirectional control as
// `\u009b`, `\u202e`. Such characters stand only inside strings, so the document stays the same.
std::string TerminalSafe(std::string json);

// `value` as ddhost prints JSON: laid out by nlohmann's writer (`indent` spaces a level, -1 all
// on one line), ill-formed UTF-8 as U+FFFD, and TerminalSafe. So the text is valid UTF-8 and
// holds nothing raw that a terminal acts on.
template <class Json>
std::string JsonText(const Json& value, int indent = -1) {
  return TerminalSafe(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

// Prints a document on standard output: its JsonText, two spaces a level, and a line break.
template <class Json>
void PrintJson(const Json& document) {
  std::string text = JsonText(document, 2);
  text += '\n';
  PrintWhole(std::move(text));
}

// "variable", "command" ... for a ReferenceKind number.
std::string KindName(int kind);
// How far a menu's tree reaches below its own items.
struct MenuTree {
  // A sub-menu's dump form by name (null when there is none). Without it only the menu's own
  // items are printed.
  std::function<nlohmann::json(const std::string& name)> subMenu;
  // The levels of items printed: 1 the menu's own items, 2 also its sub-menus' items, and so
  // on; 0 the whole tree.
  int depth = 0;
};

// The item's properties, one per line, nested records indented; variants as I2:21, item
// references as name/kind. A menu's items are the branches of a tree: each sub-menu expanded
// beneath its item, each menu once (a menu met again is named "(shown above)").
void PrintItem(const std::string& name, const nlohmann::json& item, std::ostream& out,
               const MenuTree& tree = {});

}  // namespace ddhost
