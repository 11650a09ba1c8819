// METHOD_preset_alarms: sets the four alarm and saturation levels to the maker's preset or to
// the NAMUR NE 43 levels and writes them to the device with command 155. A write-protected
// device (command 15 brings write_protect) ends the run first. From the warning until the
// levels are sent, the abort list holds auto_loop_msg.
#include <array>

#include "methods/service/service.h"

namespace items {
namespace {

using namespace service;

// One level of a preset, in milliamperes.
struct Level {
  std::string_view variable;
  double value;
};

// A preset: its confirmation prompt and its levels, in the order they are assigned.
struct Preset {
  std::string_view confirmation;
  std::array<Level, 4> levels;
};

constexpr Preset kMakerPreset{
    "Preset Korvanth alarms:\r\nLo Alm %{0}\r\nHi Alm %{1}\r\nLo Sat %{2}\r\nHi Sat %{3}",
    {{{"low_alarm_value", 3.75},
      {"high_alarm_value", 21.75},
      {"low_sat_value", 3.9},
      {"high_sat_value", 20.5}}}};
constexpr Preset kNamurPreset{
    "Preset NAMUR (NE 43) alarms:\r\nLo Alm %{0}\r\nHi Alm %{1}\r\nLo Sat %{2}\r\nHi Sat %{3}",
    {{{"high_alarm_value", 21.5},
      {"low_alarm_value", 3.6},
      {"high_sat_value", 20.5},
      {"low_sat_value", 3.8}}}};

// The variables of the confirmation's placeholders %{0} to %{3}.
constexpr std::array<std::string_view, 4> kShown{"low_alarm_value", "high_alarm_value",
                                                 "low_sat_value", "high_sat_value"};

}  // namespace

MethodObj MethodAttrs_METHOD_preset_alarms(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(
      Obj, "Presets alarm variables to standard Korvanth or NAMUR (Standard NE 43) values.",
      "Preset alarms");
}

void MethodBody_METHOD_preset_alarms(KernelArg Kernel, ModelArg ComponentModel,
                                     const std::string& Name, ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Int usrInput(locals, "usrInput");
  Ids varids(locals, "varids", kShown.size());
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SendCommand(15);
  if (run.GetIntegerValue("write_protect") == 1) {
    run.Acknowledge(
        " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
        "operation.");
    run.ProcessAbort();
  }
  run.Acknowledge(kLoopWarning);
  run.AddAbortMethod(kAutoLoopMsg);
  for (std::int32_t entry = 0; entry < static_cast<std::int32_t>(kShown.size()); ++entry)
    varids.Set(entry, run.GetVariableId(kShown[entry]));
  usrInput = run.SelectFromList("Alarm type?", NoIds, "Korvanth;NAMUR (NE 43)");
  const Preset& preset = usrInput == 0 ? kMakerPreset : kNamurPreset;
  // Each level goes to the host in single precision, rounded once and checked.
  for (const Level& level : preset.levels)
    run.AssignFloat(level.variable, run.Checked(level.value));
  run.Acknowledge(preset.confirmation, varids);
  run.SendCommand(155);
  run.Acknowledge("Alarms have been preset.");
  run.RemoveAbortMethod(kAutoLoopMsg);
  run.Acknowledge(kLoopReminder);
}

}  // namespace items
