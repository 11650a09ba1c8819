// What a Host holds: its core and the cookies of its registered class objects. Shared by the
// files that implement Host's members.
#pragma once
#include <cstdint>
#include <vector>

#include "refhost/core.h"

namespace refhost {

struct Host::State {
  detail::CorePtr core;
  std::vector<std::uint32_t> cookies;
};

}  // namespace refhost
