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

// A body with locals: L declares them in its constructor from the body's Locals, before the
// run starts; the steps get the run and them.
template <class L>
BodyFn WithLocals(std::function<void(methods::Run&, L&)> steps) {
  return [steps](items::KernelArg Kernel, items::ModelArg ComponentModel, const std::string& Name,
                 items::ItemObj& Obj, const bool& InAbort) {
    methods::Locals locals;
    L declared(locals);
    methods::Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
    steps(run, declared);
  };
}

// The status buffer and the more-status buffer.
struct StatusBuffers {
  explicit StatusBuffers(methods::Locals& locals)
      : status(locals, "status", 3), more(locals, "xmtr_status", 25) {}
  methods::Buffer status;
  methods::Buffer more;
};

// A host test that runs the test bodies given for registered method names, as
// ExecuteMethodBody would: a failure ends the run with its code.
class BodyTest : public HostTest {
 protected:
  void TearDown() override;
  nlohmann::json RunBody(const std::string& method,
                         const nlohmann::json& script = nlohmann::json::object());
};

}  // namespace testing_support
