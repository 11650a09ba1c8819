#include "tools/identity.h"

namespace ddhost {

nlohmann::json IdentityJson(const refhost::Component&) {
  return nlohmann::json::object();
}

void PrintIdentity(const refhost::Component& component, std::ostream& out) {
  nlohmann::json identity = IdentityJson(component);
  out << "Module: " << component.Path() << "\n";
  if (identity.empty()) out << "Identity: not available yet\n";
  for (const auto& [key, value] : identity.items())
    out << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
}

}  // namespace ddhost
