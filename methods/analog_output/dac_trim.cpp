// dac_trim: trims the loop current at 4 mA and 20 mA against a reference meter. At each end
// point the output is fixed with command 40, the user enters the meter's reading, the trim
// command (45 zero, 46 gain) sends it, and the question repeats the entry until the output
// equals the meter. The abort list guards the output: return_to_normal until command 40 first
// fixes it, leave_fixed_current_mode from then on; ProcessAbort runs it as the ending.
#include "methods/analog_output/analog_output.h"

namespace items {
namespace {

using namespace analog_output;
using frame::kCommon2Source;

inline constexpr std::string_view kEqualToMeter =
    "Fld dev output %0 mA equal to reference meter?|fr|%0 mA instrument égal à référence "
    "?|de|Ausg.Feldgerät %0 mA gleich m. Ref. Anzeige?|kt|fwi-rudodebaisuno syuturyoku %0 "
    ".b.mA.e.to dennryuukeino hyouziha altuteimasuka?";
inline constexpr std::string_view kLabel =
    "D/A trim|fr|Ajustage CNA|de|D/A Abgleich|kt|.b.D/A .e.torimu";
inline constexpr std::string_view kHelp =
    "Digital to Analog Trim- Allows the calibration of a selected Analog Output with an external "
    "reference at the operating endpoints of the Analog Output.|fr|Ajustage de sortie analogique- "
    "Permet l'étalonnage d'une sortie analogique sélectionnée par rapport à une référence externe "
    "aux limites de la plage de fonctionnement de la sortie analogique.|de|Digital zu Analog "
    "Abgleich- ermöglicht die Einstellung eines gewählten Analogausgangs mit einem Referenznormal "
    "an den Endpunkten des analogen Ausgangs.|kt|.b.D/A .e.torimu (dezitaru/anarogu torimu) - "
    "opere-thinngu enndopoinntonitaisuru anarogusyuturyokuto gaibusizikeitono kyaribure-syonnwo "
    "okonaimasu.";

// One end point: what the user is told, the fixed output value, the trim command and where its
// array paths stand.
struct EndPoint {
  std::string_view announcement;
  float output;
  std::int32_t trimCommand;
  const MethodPath& fix;
  const MethodPath& entry;
  const MethodPath& reset;
};

constexpr EndPoint kZero{kSetting4mA,
                         4.0f,
                         45,
                         kPvAnalogValue<kCommon2Source, 152, 63, 69>,
                         kPvAnalogValue<kCommon2Source, 169, 95, 101>,
                         kPvAnalogValue<kCommon2Source, 171, 71, 77>};
constexpr EndPoint kGain{kSetting20mA,
                         20.0f,
                         46,
                         kPvAnalogValue<kCommon2Source, 191, 63, 69>,
                         kPvAnalogValue<kCommon2Source, 203, 95, 101>,
                         kPvAnalogValue<kCommon2Source, 205, 71, 77>};
constexpr auto& kQuestionId = kPvAnalogValue<kCommon2Source, 165, 69, 75>;

}  // namespace

MethodObj MethodAttrs_dac_trim(KernelArg, ModelArg, MethodObj& Obj) {
  return LabelThenHelp(Obj, kLabel, kHelp);
}

void MethodBody_dac_trim(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                         ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Int retry(locals, "retry");
  Buffer status(locals, "status", 3);
  Ids var_ids(locals, "var_ids", 2);
  Buffer disp_string1(locals, "disp_string1", 60);
  Buffer disp_string2(locals, "disp_string2", 60);
  Int slen1(locals, "slen1");
  Int slen2(locals, "slen2");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  slen1 = 60;
  slen2 = 60;

  // The meter's reading goes into the analog value, the trim command sends it, and the value
  // is set back to the fixed output whatever came of it; then the response code decides.
  auto trim = [&](const EndPoint& at) {
    do {
      run.GetDeviceVariableValue(Localized(kEnterMeterValue, disp_string1), NoIds, at.entry);
      run.SendCommandWithStatus(at.trimCommand, status);
      run.AssignDouble(at.reset, at.output);
      retry = AfterTrim(run, at.trimCommand, retry, status, kEqualToMeter, var_ids, disp_string1,
                        disp_string2);
    } while (retry != 0);
  };

  run.Acknowledge(Localized(kWarning, disp_string1));
  run.AddAbortMethod("return_to_normal");
  run.Acknowledge(Localized(kConnectMeter, disp_string1));
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);

  FixOutput(run, kZero.announcement, kZero.fix, kZero.output, status, disp_string1);
  SwapAbortMethod(run);
  var_ids.Set(0, run.GetVariableId(kQuestionId));
  trim(kZero);

  FixOutput(run, kGain.announcement, kGain.fix, kGain.output, status, disp_string1);
  trim(kGain);
  run.ProcessAbort();
}

}  // namespace items
