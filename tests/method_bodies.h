// Method bodies of the tests' own, run with the method runtime on the reference host's scripted
// context: this test binary's method-body dispatcher finds them by method name.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "method_runs.h"
#include "methods/runtime/run.h"

namespace testing_support {

using BodyFn = std::function<void(items::KernelArg, items::ModelArg, const std::string&,
                                  items::ItemObj&, const bool&)>;

// The method bodies of this test binary, by method name.
std::map<std::string, BodyFn>& Bodies();

// A body without locals: its steps on a started run.
BodyFn Steps(std::function<void(methods::Run&)> steps);

// A host test that runs the test bodies given for registered method names, as
// ExecuteMethodBody would: a failure ends the run with its code.
class BodyTest : public HostTest {
 protected:
  void TearDown() override;
  nlohmann::json RunBody(const std::string& method,
                         const nlohmann::json& script = nlohmann::json::object());
};

}  // namespace testing_support
