// self_test and master_reset: the device tests (or resets and tests) itself. After a warning
// the device command is sent, a waiting text shown, and the additional status polled while the
// device answers busy, five polls at most; then the five device-specific status bytes are
// reviewed, or the device is reported as possibly stuck. From the warning on, the abort list
// holds auto_loop_msg. The twins are one procedure; what differs is data.
#include "methods/service/service.h"

namespace items {
namespace {

using namespace service;

// Every status action ignores what it covers.
void IgnoreEverything(Run& run) {
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
}

// What one of the twins does where they differ.
struct DeviceTest {
  void (*afterContext)(Run&);
  std::string_view warning;
  void (*beforeCommand)(Run&);
  std::int32_t command;
  std::int32_t wait;
  std::string_view waiting;
  std::string_view stuck;
  std::string_view ok;
  void (*finish)(Run&);
};

constexpr DeviceTest kSelfTest{IgnoreEverything,
                               kLoopWarning,
                               [](Run& run) {
                                 run.AddAbortMethod(kAutoLoopMsg);
                                 run.SetCommStatusAction(255, ActionIgnore);
                                 run.SetAllResponseCodesAction(ActionIgnore);
                                 run.SetDeviceStatusAction(255, ActionIgnore);
                                 run.SetNoDeviceAction(ActionIgnore);
                               },
                               41,
                               6,
                               "Self test in\r\nprogress please wait...",
                               "Device maybe stuck in selftest.",
                               "Self Test OK",
                               [](Run& run) { run.Acknowledge(kLoopReminder); }};

constexpr DeviceTest kMasterReset{[](Run&) {},
                                  "WARN-Loop should be removed from automatic control.",
                                  [](Run& run) {
                                    run.SetCommStatusAction(255, ActionIgnore);
                                    run.SetAllResponseCodesAction(ActionIgnore);
                                    run.AddAbortMethod(kAutoLoopMsg);
                                  },
                                  42,
                                  5,
                                  "Master Reset in\r\nprogress please wait...",
                                  "Device maybe stuck in master reset.",
                                  "Master Reset OK",
                                  [](Run& run) { run.SendCommand(180); }};

// Polls stop at the first answer that is not busy, or after this many.
constexpr std::int32_t kMostPolls = 5;

void TestDevice(const DeviceTest& test, KernelArg Kernel, ModelArg ComponentModel,
                const std::string& Name, ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Buffer status(locals, "status", 3);
  Buffer xmtr_status(locals, "xmtr_status", 25);
  Int number_of_tries(locals, "number_of_tries");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  test.afterContext(run);
  run.Acknowledge(test.warning);
  test.beforeCommand(run);
  run.SendCommand(test.command);
  run.DelayFor(test.wait, test.waiting);
  number_of_tries = 0;
  bool again = true;
  while (again) {
    run.GetMoreStatus(status, xmtr_status);
    const std::int32_t before = number_of_tries;
    number_of_tries = before + 1;
    again = status.GetByte(0) == kBusy && before < kMostPolls - 1;
  }
  if (status.GetByte(0) == kBusy) {
    run.Acknowledge(test.stuck);
  } else if (ReviewDeviceSpecificStatus(run, xmtr_status) ==
             DeviceStatusReviewResult::ReviewClear) {
    run.Acknowledge(test.ok);
  }
  test.finish(run);
}

}  // namespace

MethodObj MethodAttrs_self_test(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj,
                       "Self Test- Directs the electronics to perform a self test. Reports any "
                       "errors that occured.",
                       "Self test|fr|Autotest|de|Selbsttest|kt|seruhu tesuto");
}

void MethodBody_self_test(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                          ItemObj& Obj, const bool& InAbort) {
  TestDevice(kSelfTest, Kernel, ComponentModel, Name, Obj, InAbort);
}

MethodObj MethodAttrs_master_reset(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj,
                       "Master Reset- Commands the electronics to reset and perform a self test. "
                       "Reports any errors that occured.",
                       "Master Reset");
}

void MethodBody_master_reset(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                             ItemObj& Obj, const bool& InAbort) {
  TestDevice(kMasterReset, Kernel, ComponentModel, Name, Obj, InAbort);
}

}  // namespace items
