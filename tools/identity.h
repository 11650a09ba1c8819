// The component's identity as ddhost shows it (the answers of KernelInformation).
#pragma once
#include <nlohmann/json.hpp>
#include <ostream>

#include "host/kernel_information.h"
#include "refhost/refhost.h"

namespace ddhost {

// The "identity" section of the dump: the answers of a new KernelInformation of the module.
// ToolError when the class cannot be created or a member fails.
nlohmann::json IdentityJson(const refhost::Component& component);
// The same answers from a KernelInformation already at hand (one created from the store).
nlohmann::json IdentityJson(host::IKernelInformation* info);
// The identity as readable lines, printed first by the default output.
void PrintIdentity(const refhost::Component& component, std::ostream& out);
void PrintIdentity(const nlohmann::json& identity, std::ostream& out);

}  // namespace ddhost
