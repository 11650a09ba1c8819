// Registration of the host's class objects with the platform.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "refhost/core.h"

namespace refhost::detail {

// Registers a class object for every creatable host class; the cookies revoke them.
std::vector<std::uint32_t> RegisterFactories(const CorePtr& core);
void RevokeFactories(const std::vector<std::uint32_t>& cookies);
// Whether the host has a creatable class of that name ("HartMethodLocal").
bool IsHostClass(std::string_view name);

}  // namespace refhost::detail
