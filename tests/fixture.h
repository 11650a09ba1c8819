// Shared test fixture: the built component module, loaded once, and a fresh reference host
// with the whole catalogue registered.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "refhost/refhost.h"

namespace testing_support {

// The component module built beside the tests, loaded once for the whole run.
inline refhost::Component& Module() {
  static std::unique_ptr<refhost::Component> module = [] {
    std::string error;
    auto m = refhost::Component::Load(std::string(DD_BIN_DIR) + "/" + DD_COMPONENT_FILE, &error);
    if (!m) throw std::runtime_error("cannot load the component: " + error);
    return m;
  }();
  return *module;
}

inline platform::ComPtr<host::IDDDataModel> NewModel() {
  platform::ComPtr<host::IDDDataModel> model;
  HRESULT hr = Module().CreateDataModel(&model);
  if (FAILED(hr) || !model) throw std::runtime_error("cannot create DDDataModel");
  return model;
}

// A failed check ends its test, also inside a helper: a helper that returns nothing checks
// with ASSERT_* and its caller calls it through ASSERT_NO_FATAL_FAILURE; a helper that hands
// back an object or a value throws when it cannot, which GoogleTest reports as the test's
// failure.

// The host objects alive when it is made. A test checks that it leaves no more than it found,
// so that a leak fails the test that leaked, not every test after it.
class LiveObjectsAtStart {
 public:
  long Added() const { return refhost::Host::LiveObjects() - atStart_; }

 private:
  long atStart_ = refhost::Host::LiveObjects();
};

// A fresh host on a new DDDataModel. With `registered`, the eight catalogue members have run.
// Every test leaves no more live host objects than it found once its host is gone.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHost(true); }
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(live_.Added(), 0) << "host objects leaked";
  }
  // Throws when the catalogue cannot be registered (the host is then kept, unregistered).
  void StartHost(bool registered) {
    host_.reset();
    host_ = std::make_unique<refhost::Host>(NewModel());
    if (!registered) return;
    const HRESULT hr = host_->InitAll();
    if (FAILED(hr))
      throw std::runtime_error("registering the catalogue failed: " + platform::DescribeResult(hr));
  }
  // The host; a test that goes on without one fails instead of crashing.
  refhost::Host& host() {
    if (!host_) throw std::logic_error("the test has no host");
    return *host_;
  }
  // Evaluates one item with a clean log and returns its dump form.
  nlohmann::json Evaluated(const std::string& name) {
    host().ClearLog();
    EXPECT_EQ(host().Evaluate(name), S_OK) << name;
    return host().ItemJson(name);
  }

  LiveObjectsAtStart live_;
  std::unique_ptr<refhost::Host> host_;
};

}  // namespace testing_support
