// The component's identity as ddhost shows it (the answers of KernelInformation).
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>

#include "refhost/refhost.h"

namespace ddhost {

// The "identity" section of the dump; empty until the identity class is reachable.
nlohmann::json IdentityJson(const refhost::Component& component);
// The identity as readable lines, printed first by the default output.
void PrintIdentity(const refhost::Component& component, std::ostream& out);

}  // namespace ddhost
