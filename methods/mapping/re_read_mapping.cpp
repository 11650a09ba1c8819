// AM_re_read_mapping: the abort method of METHOD_variable_remapping. It reads back the mapping
// (command 50) and the output and sensor information of the PV it names (commands 15 and 14),
// so that the host again holds what the device holds. It shows nothing.
#include "methods/mapping/probes.h"

namespace items {
namespace {

using namespace mapping;

inline constexpr std::string_view kLabel = "Re-read Var Map";
inline constexpr std::string_view kHelp = "Re-reads the variable mapping.";

}  // namespace

MethodObj MethodAttrs_AM_re_read_mapping(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_AM_re_read_mapping(KernelArg Kernel, ModelArg ComponentModel,
                                   const std::string& Name, ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  ReadMapping(run);
  ReadPvInformation(run);
}

}  // namespace items
