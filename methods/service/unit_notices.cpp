// give_unit_notice and METHOD_change_sensor_units: the notices of an engineering-unit edit
// (edit actions of the unit variables). Neither talks to the device or has locals.
#include "methods/service/service.h"
#include "variables/measurement/texts.h"

namespace items {
namespace {
using namespace service;
}  // namespace

// The help text goes first and the label second, as HelpThenLabel takes them.
MethodObj MethodAttrs_give_unit_notice(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(
      Obj, "Notify the operator that this information must be sent before further editing.",
      "Edit Notice");
}

// Shows one notice and returns; sending the edited values is left to the user.
void MethodBody_give_unit_notice(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                                 ItemObj& Obj, const bool& InAbort) {
  // Declared empty because Run takes a Locals; standing before run, it is also destroyed after it.
  Locals locals;
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  // Communication and device status are set to be ignored before the notice is shown, so the
  // setting already holds while it is up.
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.Acknowledge(
      "  - NOTICE - \r\n\r\nUser must \"SEND\"  information to the transmitter to update "
      "dependent parameters");
}

// The help text is the shared constant from the measurement texts, so an edit there changes this
// method's help too.
MethodObj MethodAttrs_METHOD_change_sensor_units(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, measurement::kUnitsHelp, "Changing Units");
}

// Two messages in a fixed order, the compatibility warning and then the validity notice. Unlike
// give_unit_notice, it sets no status actions.
void MethodBody_METHOD_change_sensor_units(KernelArg Kernel, ModelArg ComponentModel,
                                           const std::string& Name, ItemObj& Obj,
                                           const bool& InAbort) {
  Locals locals;
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  run.Acknowledge(
      "   -WARNING-   \r\nWhen differential, average & first good enabled, User must verify "
      "units compatibility.");
  run.Acknowledge(
      "  - NOTICE - \r\n\r\nVerify average, first good and differential units for validity.");
}

}  // namespace items
