/*
 * Runs method bodies that tests supply as callables: a test stores one in a shared map under a
 * method name, RunBody begins a scripted run, and the dispatcher looks the name up and calls it.
 * The map outlives each test, so TearDown empties it.
 */
#include "method_bodies.h"

#include <stdexcept>

#include "frame/member_frame.h"

namespace testing_support {

std::map<std::string, BodyFn>& Bodies() {
  static std::map<std::string, BodyFn> bodies;
  return bodies;
}

BodyFn Steps(std::function<void(methods::Run&)> steps) {
  // The closure keeps its own copy of steps, because the parameter is gone by the time the body
  // runs.
  return [steps](items::KernelArg Kernel, items::ModelArg ComponentModel, const std::string& Name,
                 items::ItemObj& Obj, const bool& InAbort) {
    methods::Locals locals;
    methods::Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
    steps(run);
  };
}

void BodyTest::TearDown() {
  Bodies().clear();
  HostTest::TearDown();
}

nlohmann::json BodyTest::RunBody(const std::string& method, const nlohmann::json& script) {
  const refhost::MethodScript parsed = Script(script);
  std::string error;
  // A refused start throws here, before the dispatcher or EndMethodRun is reached.
  if (!host().BeginMethodRun(method, parsed, &error))
    throw std::runtime_error("cannot run " + method + ": " + error);
  items::ItemObj obj = host().Find(method);
  const bool inAbort = parsed.inAbort;
  const HRESULT hr = frame::Guarded([&] {
    items::DispatchMethodBody(host().Kernel(), host().ComponentModel(), method, obj, inAbort);
  });
  return host().EndMethodRun(hr);
}

}  // namespace testing_support

namespace items {

// The dispatcher of the test bodies, as the component's is for its own: a body that ends after
// its abort run ends normally.
void DispatchMethodBody(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        ItemObj& Obj, const bool& InAbort) {
  auto it = testing_support::Bodies().find(Name);
  // A name without a stored body returns normally, just as an empty body would.
  if (it == testing_support::Bodies().end()) return;
  try {
    it->second(Kernel, ComponentModel, Name, Obj, InAbort);
  } catch (const MethodEnded&) {
  }
}

}  // namespace items
