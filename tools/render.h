// One item's dump form as readable text.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace ddhost {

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
