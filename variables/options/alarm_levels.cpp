// The analog output levels, in mA, that signal a high or low alarm and high or low saturation.
// Each level has fixed limits; the 0.1 mA distance between an alarm level and its saturation
// level that the help texts ask for is left to the device.
#include "variables/options/options.h"

namespace items {

using namespace frame;

namespace {

struct Level {
  std::string_view help;
  std::string_view label;
  std::string_view format;  // display and edit
  Variant min;
  Variant max;
};

VarObj AlarmLevel(Var v, const Level& level) {
  v.Help(level.help);
  v.Label(level.label);
  v.FloatType();
  v.DisplayFormat(level.format);
  v.EditFormat(level.format);
  v.Min(level.min);
  v.Max(level.max);
  v.ConstantUnit("mA");
  v.Classes({ClassFlag::ClassFlag0, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_high_alarm_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return AlarmLevel({Kernel, ComponentModel, Obj},
                    {"Analog Value to be used to indicate High Alarm.\r\nMust be at least 0.1 mA "
                     "higher than High Saturation Value.",
                     "High Alrm", "5.2f", Variant::I2(21), Variant::I2(23)});
}

VarObj VarAttrs_low_alarm_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return AlarmLevel({Kernel, ComponentModel, Obj},
                    {"Analog Value to be used to indicate Low Alarm.\r\nMust be at least 0.1 mA "
                     "lower than Low Saturation Value.",
                     "Low Alarm", "4.2f", Variant::R8(3.3), Variant::R8(3.75)});
}

VarObj VarAttrs_high_sat_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return AlarmLevel({Kernel, ComponentModel, Obj},
                    {"Analog Value to be used to indicate High Saturation.\r\nMust be at least "
                     "0.1 mA lower than High Alarm Value.",
                     "High Sat.", "5.2f", Variant::R8(20.5), Variant::R8(22.9)});
}

VarObj VarAttrs_low_sat_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return AlarmLevel({Kernel, ComponentModel, Obj},
                    {"Analog Value to be used to indicate Low Saturation.\r\nMust be at least 0.1 "
                     "mA higher than Low Alarm Value.",
                     "Low Sat.", "4.2f", Variant::R8(3.4), Variant::R8(3.9)});
}

}  // namespace items
