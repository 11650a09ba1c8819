// leave_fixed_current_mode: takes the analog output out of fixed-current mode. The analog value
// goes to 0.0 and command 40 is sent, after a 3-second notice each time, until the device
// accepts it; then the loop notice. An abort method of the D/A trims and the loop test.
#include "methods/analog_output/analog_output.h"

namespace items {
namespace {

using namespace analog_output;

inline constexpr std::string_view kReturningOutput =
    "Returning fld dev to original output|fr|Rétablissement signal de sortie originel|de|Feldgerät "
    "zurück zu Original Ausgang|kt|fwi-rudodebaisuwo motono syuturyokuni modosimasu";
inline constexpr std::string_view kLabel =
    "Leaving fixed crnt mode|fr|Stie mde courant cst|de|Ende Fest-Stromausgang|kt|kotei "
    "dennryuumo-dowo owarimasu";
inline constexpr std::string_view kHelp =
    "Leaving Fixed Current Mode- Takes the Analog Output out of a mode where the output was a "
    "constant value, and returns the output to a mode where the output the tracks the "
    "input.|fr|Sortie du mode courant constant- Fait sortir la sortie analogique sélectionnée du "
    "mode courant constant pour la ramener dans un mode où elle suit les variations du signal "
    "d'entrée.|de|Fest-Stromausgang beenden- Der analoge Ausgang war auf einen bestimmten "
    "Ausgangswert fest eingestellt. Es erfolgt die Rückkehr zu der Betriebsart, bei der der "
    "Ausgang wieder dem Eingangswert folgt.";

// The numbers are the place reported when the path fails: 63 for the element, 69 for the member
// ANALOG_VALUE.
constexpr auto& kOutput = kPvAnalogValue<frame::kCommon2Source, 435, 63, 69>;

}  // namespace

MethodObj MethodAttrs_leave_fixed_current_mode(KernelArg, ModelArg, MethodObj& Obj) {
  return LabelThenHelp(Obj, kLabel, kHelp);
}

void MethodBody_leave_fixed_current_mode(KernelArg Kernel, ModelArg ComponentModel,
                                         const std::string& Name, ItemObj& Obj,
                                         const bool& InAbort) {
  Locals locals;
  Buffer status(locals, "status", 3);
  Ids var_id(locals, "var_id", 1);
  Buffer disp_string1(locals, "disp_string1", 60);
  Int slen1(locals, "slen1");
  // Declared after the locals it receives, so it is destroyed before them.
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  slen1 = 60;

  // Assigned ahead of the loop so that 0.0 is in place before the first command 40 goes out.
  run.AssignDouble(kOutput, 0.0f);
  // With these conditions set to ActionIgnore, judging the response code is left to the loop
  // below.
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  // Each pass shows the notice for 3 seconds, sends the command and tests byte 0 of status. Code 0
  // leaves the loop; code 5, for instance, shows its text and starts another pass.
  do {
    run.DelayFor(3, Localized(kReturningOutput, disp_string1));
    run.SendCommandWithStatus(40, status);
    if (const std::uint8_t rc = status.GetByte(0); rc != 0) run.DisplayResponseStatus(40, rc);
  } while (status.GetByte(0) != 0);
  // Comes after the loop because the notice holds only once the device has accepted the command
  // with response code 0.
  run.Acknowledge(Localized(kLoopReturnNotice, disp_string1));
}

}  // namespace items
