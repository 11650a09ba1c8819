// The observer of the platform's loads, set for as long as an object lives: for the tests that
// do something at a fixed step of a load (as a module is handed to the loader).
#pragma once
#include "platform/trust/loader.h"

namespace testing_support {

class Observing {
 public:
  explicit Observing(platform::ModuleLoadObserver observer) {
    platform::ObserveModuleLoads(observer);
  }
  ~Observing() { platform::ObserveModuleLoads(nullptr); }
  Observing(const Observing&) = delete;
  Observing& operator=(const Observing&) = delete;
};

}  // namespace testing_support
