// loop_test: holds the loop current at 4 mA, 20 mA, the configured alarm level or a value the
// user enters, pass after pass, until the user chooses "End". Command 40 fixes the output; the
// abort list holds return_to_normal until it first does, leave_fixed_current_mode from then on.
#include "methods/analog_output/analog_output.h"

namespace items {
namespace {

using namespace analog_output;
using frame::kDeviceSource;

inline constexpr std::string_view kOutput = "Output|fr|Sortie|de|Ausgang|kt|syuturyoku";
inline constexpr std::string_view kFixedAt =
    "Fld dev output is fixed at %0 mA|fr|La sortie de l'instrument est fixée à %0 mA|de|Ausgang "
    "Feldgerät fest auf %0 mA|kt|fwi-rudodebaisuno syuturyokuwo %0 .b.mA.e.ni koteisiteimasu";
inline constexpr std::string_view kLabel =
    "Loop test|fr|Test boucle|de|Meßkreistest|kt|ru-putesuto";
inline constexpr std::string_view kHelp =
    "Loop test- Allows the User to manually manipulate the Analog Output to a selected constant "
    "output value.|fr|Test de boucle- Permet à l'utilisateur de donner manuellement à la sortie "
    "analogique une valeur constante.|de|Meßkreistest- ermöglicht es, den Analogausgang auf einen "
    "gewünschten festen Wert einzustellen.|kt|ru-putesuto - anarogusyuturyokuwo "
    "yu-za-gasenntakusita ataide koteisyuturyokusimasu";
// The level choice is a plain default text, shown as it stands in every language.
constexpr std::string_view kChooseLevel = "Choose AO level";
// Position decides meaning: 4mA is 0, 20mA is 1, Simulate Alarm is 2, Other is 3 and End is 4. The
// switch and the loop test choice < 4 both rely on these places, so a new level means changing all
// three together.
constexpr std::string_view kLevels = "4mA;20mA;Simulate Alarm;Other;End";

constexpr auto& kOutput4mA = kPvAnalogValue<kDeviceSource, 573, 79, 85>;
constexpr auto& kOutput20mA = kPvAnalogValue<kDeviceSource, 577, 79, 85>;
// Written out in full because kPvAnalogValue is tied to the member ANALOG_VALUE.
constexpr MethodPath kAlarmCode{frame::At("dynamic_variables", 1, "ALARM_CODE"),
                                kPathSite<kDeviceSource, 583, 58, 64>};
constexpr auto& kHighAlarmOutput = kPvAnalogValue<kDeviceSource, 585, 84, 90>;
constexpr auto& kLowAlarmOutput = kPvAnalogValue<kDeviceSource, 589, 84, 90>;
constexpr auto& kEnteredOutput = kPvAnalogValue<kDeviceSource, 595, 103, 109>;
constexpr auto& kFixedOutputId = kPvAnalogValue<kDeviceSource, 629, 84, 90>;

}  // namespace

MethodObj MethodAttrs_loop_test(KernelArg, ModelArg, MethodObj& Obj) {
  return LabelThenHelp(Obj, kLabel, kHelp);
}

void MethodBody_loop_test(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                          ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Buffer status(locals, "status", 3);
  Int choice(locals, "choice");
  Ids var_id(locals, "var_id", 1);
  // Stays 0 until command 40 first succeeds, then 1 for the rest of the run, so the abort-list
  // swap happens once.
  Int use_abort_method(locals, "use_abort_method");
  Buffer disp_string1(locals, "disp_string1", 60);
  Buffer disp_string2(locals, "disp_string2", 60);
  Int slen1(locals, "slen1");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  slen1 = 60;

  // The alarm level: high_alarm_value for alarm selection 0, low_alarm_value for any other.
  auto alarmLevel = [&] {
    const bool high = run.GetIntegerValue(kAlarmCode) == 0;
    // Resolved before the level is read, so a failing path shows up first. With ALARM_CODE 0 the
    // level is high_alarm_value, with 1 it is low_alarm_value; both targets are the same
    // ANALOG_VALUE and differ only in the place reported.
    const std::string output = run.Resolve(high ? kHighAlarmOutput : kLowAlarmOutput);
    const double level = run.GetFloatValue(high ? "high_alarm_value" : "low_alarm_value");
    run.AssignDouble(output, run.Round(level));
  };

  run.Acknowledge(Localized(kWarning, disp_string1));
  // Added only after the warning is acknowledged; until command 40 succeeds there is no fixed
  // output to leave, so this is the entry that applies.
  run.AddAbortMethod("return_to_normal");
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  use_abort_method = 0;
  do {
    choice = run.SelectFromList(kChooseLevel, NoIds, kLevels);
    switch (choice) {
      case 0:
        run.AssignDouble(kOutput4mA, 4.0f);
        break;
      case 1:
        run.AssignDouble(kOutput20mA, 20.0f);
        break;
      case 2:
        // Both commands go out before alarmLevel reads the alarm code and the level that belongs
        // to it.
        run.SendCommand(15);
        run.SendCommand(189);
        alarmLevel();
        break;
      case 3:
        run.GetDeviceVariableValue(Localized(kOutput, disp_string1), NoIds, kEnteredOutput);
        break;
      // End, value 4, lands here: ProcessAbort runs the abort list as the regular ending, which
      // includes leave_fixed_current_mode once the swap has been made.
      default:
        run.ProcessAbort();
        break;
    }
    run.SendCommandWithStatus(40, status);
    // Each test reads the response code anew.
    if (use_abort_method == 0) {
      // Codes 3 and 4 do not give up here. They pass on to the later test, which shows their text
      // and lets the loop offer the choice again, with return_to_normal still on the abort list.
      if (const std::uint8_t rc = status.GetByte(0); rc != 0 && rc != 3 && rc != 4) {
        run.DisplayResponseStatus(40, rc);
        AbortAfterError(run, disp_string1);
      }
      if (status.GetByte(0) == 0) {
        SwapAbortMethod(run);
        use_abort_method = 1;
      }
    }
    if (const std::uint8_t rc = status.GetByte(0); rc != 0) {
      run.DisplayResponseStatus(40, rc);
      if (const std::uint8_t again = status.GetByte(0); again != 3 && again != 4)
        AbortAfterError(run, disp_string1);
    }
    if (status.GetByte(0) == 0) {
      // Entry 0 of var_id feeds the %0 in kFixedAt, so the notice shows the analog value that
      // command 40 has just fixed.
      var_id.Set(0, run.GetVariableId(kFixedOutputId));
      run.Acknowledge(Localized(kFixedAt, disp_string1), var_id);
    }
  } while (choice < 4);
  run.ProcessAbort();
}

}  // namespace items
