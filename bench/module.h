// The component module, loaded once for all benchmarks.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "refhost/refhost.h"

namespace bench {

inline refhost::Component& Module() {
  static std::unique_ptr<refhost::Component> module = [] {
    std::string error;
    auto m = refhost::Component::Load(refhost::Component::DefaultPath(), &error);
    if (!m) throw std::runtime_error(error);
    return m;
  }();
  return *module;
}

}  // namespace bench
