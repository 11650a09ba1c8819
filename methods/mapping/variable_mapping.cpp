// METHOD_variable_mapping: reads the mapping of the device variables to PV, SV, TV and QV from
// the device (command 50) and shows it. It changes nothing.
#include "methods/mapping/probes.h"

namespace items {
namespace {

using namespace mapping;

inline constexpr std::string_view kLabel = "Variable mapping";
inline constexpr std::string_view kHelp =
    "Variable mapping - Display information as to how the device variables are mapped into PV, "
    "SV, TV and QV.";

}  // namespace

MethodObj MethodAttrs_METHOD_variable_mapping(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_variable_mapping(KernelArg Kernel, ModelArg ComponentModel,
                                        const std::string& Name, ItemObj& Obj,
                                        const bool& InAbort) {
  Locals locals;
  Ids v_id(locals, "v_id", 4);
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  ShowMapping(run, v_id);
}

}  // namespace items
