// Shared test fixture: the built component module, loaded once, and a fresh reference host
// with the whole catalogue registered.
#pragma once
#include <gtest/gtest.h>

#include <memory>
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

// A fresh host on a new DDDataModel. With `registered`, the eight catalogue members have run.
// Every test leaves the process without live host objects once the host is gone.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHost(true); }
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(refhost::Host::LiveObjects(), 0) << "host objects leaked";
  }
  void StartHost(bool registered) {
    host_.reset();
    host_ = std::make_unique<refhost::Host>(NewModel());
    if (registered) {
      ASSERT_EQ(host_->InitAll(), S_OK);
    }
  }
  refhost::Host& host() { return *host_; }
  // Evaluates one item with a clean log and returns its dump form.
  nlohmann::json Evaluated(const std::string& name) {
    host_->ClearLog();
    EXPECT_EQ(host_->Evaluate(name), S_OK) << name;
    return host_->ItemJson(name);
  }

  std::unique_ptr<refhost::Host> host_;
};

}  // namespace testing_support
