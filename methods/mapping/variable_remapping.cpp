// METHOD_variable_remapping: the user maps device variables to PV, SV, TV and QV, one after the
// other; each choice is written at once with command 51, and a refused write may be tried
// again or abort the run. While the mapping changes, an abort reads it back from the device
// (AM_re_read_mapping) and shows the loop notice (auto_loop_msg). At the end the mapping as
// the device reports it is shown.
#include <optional>
#include <span>

#include "methods/mapping/changes.h"

namespace items {
namespace {

using namespace mapping;

inline constexpr std::string_view kLabel = "Variable re-map";
inline constexpr std::string_view kHelp =
    "Variable re-mapping - Re-map the device variables into PV, SV, TV and QV. Generally "
    "sensor(s) should be configured before Variable Mapping. PV must be a properly configured "
    "choice.";
inline constexpr std::string_view kBothSensorsNotUsed = " Assertion - Both sensors not used.";
inline constexpr std::string_view kUnexpectedChoice = " Assertion in variable mapping method.";
inline constexpr std::string_view kTryAgain = "Do you wish to correct the problem and try again?";
inline constexpr std::string_view kTryAgainOptions = "Yes;No- Abort method";
inline constexpr std::string_view kRereadMethod = "AM_re_read_mapping";

constexpr auto& kTypes = kSensorTypes<6195, 6197>;

// An option list and the device-variable code of each option, in option order.
struct Options {
  std::string_view list;
  std::span<const std::int32_t> codes;
};

// The code of the chosen option; none for an index outside the codes.
std::optional<std::int32_t> CodeOf(const Options& options, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= options.codes.size()) return std::nullopt;
  return options.codes[static_cast<std::size_t>(index)];
}

// PV with both sensors in use and hot backup off; any other index is unexpected.
constexpr std::int32_t kPvCodes[] = {kSensor1, kSensor2, kDifferential, kAverage, kFirstGood};
constexpr Options kPvOptions{"Snsr 1;Snsr 2;Diff;Average;First Good", kPvCodes};

// SV, TV and QV per sensor-use case; the last option, "Not Used", and any index beyond the
// codes give 250.
constexpr std::int32_t kBothCodes[] = {kSensor1, kSensor2,   kDifferential,
                                       kAverage, kFirstGood, kTerminalTemperature};
constexpr std::int32_t kSensor1Codes[] = {kSensor1, kTerminalTemperature};
constexpr std::int32_t kSensor2Codes[] = {kSensor2, kTerminalTemperature};
constexpr std::int32_t kNeitherCodes[] = {kTerminalTemperature};
constexpr Options kBothOptions{"Snsr 1;Snsr 2;Diff;Snsr Average;First Good;TermTemp;Not Used",
                               kBothCodes};
constexpr Options kSensor1Options{"Snsr 1;TermTemp;Not Used", kSensor1Codes};
constexpr Options kSensor2Options{"Snsr 2;TermTemp;Not Used", kSensor2Codes};
constexpr Options kNeitherOptions{"TermTemp;Not Used", kNeitherCodes};

// SV, TV and QV: the prompt and the code variable of each.
struct DynamicVariable {
  std::string_view prompt;
  std::string_view code;
};
constexpr DynamicVariable kSvTvQv[] = {
    {"Select SV", kSvCode}, {"Select TV", kTvCode}, {"Select QV", kQvCode}};

// An assertion: its text acknowledged, then the run aborted. Returns only when the run goes on.
void Assertion(Run& run, std::string_view text) {
  run.Acknowledge(text);
  run.Abort();
}

// Hot backup as the PV choice tests it: PV on average or first good as the host holds it now,
// then command 160 and the suspension. Each comparison reads its variable anew.
bool HotBackupEnabled(Run& run) {
  const bool average = run.GetIntegerValue(kPvCode) == kAverage;
  const bool firstGood = run.GetIntegerValue(kPvCode) == kFirstGood;
  if (!average && !firstGood) return false;
  run.SendCommand(160);
  const bool one = run.GetIntegerValue(kSuspendMode) == 1;
  const bool two = run.GetIntegerValue(kSuspendMode) == 2;
  return one || two;
}

// The choice of PV: the one sensor in use; with both, average or first good under hot backup,
// else one of five. No sensor in use, or an unexpected index, is an assertion.
void ChoosePv(Run& run, Int& usrInput, const SensorUse& use, Int& hot_backup_used) {
  if (use.snsr_1_used == 0 && use.snsr_2_used == 0) {
    Assertion(run, kBothSensorsNotUsed);
    return;
  }
  if (use.snsr_1_used == 0) {
    usrInput = run.SelectFromList("Select PV", NoIds, "Snsr 2");
    run.AssignInteger(kPvCode, kSensor2);
    return;
  }
  if (use.snsr_2_used == 0) {
    usrInput = run.SelectFromList("Select PV", NoIds, "Snsr 1");
    run.AssignInteger(kPvCode, kSensor1);
    return;
  }
  hot_backup_used = 0;
  if (HotBackupEnabled(run)) hot_backup_used = 1;
  if (hot_backup_used != 0) {
    ChooseHotBackupPv(run, usrInput, "Hot Backup is enabled.\r\nSelect PV");
    return;
  }
  usrInput = run.SelectFromList("Select PV", NoIds, kPvOptions.list);
  if (const auto code = CodeOf(kPvOptions, usrInput))
    run.AssignInteger(kPvCode, *code);
  else
    Assertion(run, kUnexpectedChoice);
}

// The choice of SV, TV or QV from the list of the sensors in use.
void ChooseSvTvQv(Run& run, Int& usrInput, const SensorUse& use, const DynamicVariable& dv) {
  const Options& options = use.snsr_1_used == 0 && use.snsr_2_used == 0 ? kNeitherOptions
                           : use.snsr_1_used == 0                       ? kSensor2Options
                           : use.snsr_2_used == 0                       ? kSensor1Options
                                                                        : kBothOptions;
  usrInput = run.SelectFromList(dv.prompt, NoIds, options.list);
  run.AssignInteger(dv.code, CodeOf(options, usrInput).value_or(kNotUsed));
}

}  // namespace

MethodObj MethodAttrs_METHOD_variable_remapping(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_variable_remapping(KernelArg Kernel, ModelArg ComponentModel,
                                          const std::string& Name, ItemObj& Obj,
                                          const bool& InAbort) {
  Locals locals;
  Ids v_id(locals, "v_id", 4);
  Int usrInput(locals, "usrInput");
  Int snsr_1_used(locals, "snsr_1_used");
  Int snsr_2_used(locals, "snsr_2_used");
  Int hot_backup_used(locals, "hot_backup_used");
  Int i(locals, "i");
  Buffer status(locals, "status", 3);
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  const SensorUse use{snsr_1_used, snsr_2_used};

  run.SetCommStatusAction(255, ActionIgnore);
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetResponseCodeAction(5, ActionAbort);
  run.SetResponseCodeAction(9, ActionAbort);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.Acknowledge(kLoopWarning);
  run.AddAbortMethod(kRereadMethod);
  run.AddAbortMethod(kLoopNoticeMethod);
  ProbeSensorUse(run, kTypes, use);
  ReadMapping(run);

  for (i = 0; i < 4; i = i + 1) {
    if (i == 0)
      ChoosePv(run, usrInput, use, hot_backup_used);
    else
      ChooseSvTvQv(run, usrInput, use, kSvTvQv[i - 1]);
    run.SendCommandWithStatus(51, status);
    if (const std::uint8_t rc = status.GetByte(0); rc != 0) {
      run.DisplayResponseStatus(51, rc);
      if (run.SelectFromList(kTryAgain, NoIds, kTryAgainOptions) == 0) {
        i = i - 1;  // the same dynamic variable again
        continue;
      }
      run.ProcessAbort();
    }
    if (i == 0) {
      run.DelayFor(2, "");
      ReadPvInformation(run);
    }
  }

  run.RemoveAbortMethod(kRereadMethod);
  ShowMapping(run, v_id);
  EndChange(run);
}

}  // namespace items
