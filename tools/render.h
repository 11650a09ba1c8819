// One item's dump form as readable text.
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace ddhost {

// "variable", "command" ... for a ReferenceKind number.
std::string KindName(int kind);
// The item's properties, one per line, nested records indented; variants as I2:21, item
// references as name/kind.
void PrintItem(const std::string& name, const nlohmann::json& item, std::ostream& out);

}  // namespace ddhost
