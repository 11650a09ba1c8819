// Device options, the number of sensor inputs and the A/D conversion setting.
#include "frame/status_entry.h"
#include "variables/options/options.h"
#include "variables/universal/universal.h"

namespace items {

using namespace frame;

namespace {

// Shared by masks 32, 64 and 128, so that each bit of the byte has an entry even where no option
// is assigned.
constexpr std::string_view kNoOptionForBit = "No device option defined for this bit.";

// One bit per option; the first entry, mask 0, stands for no option at all.
constexpr BitEntry kDeviceOptions[] = {
    {0, "No Options", "If this bit is clear, the transmitter has no device options."},
    {1, "Dual Sensor", "If this bit is set, the device can support a second sensor."},
    {2, "T/C Degradation", "If this bit is set, the transmitter has T/C degradation option."},
    {4, "Hot Backup", "If this bit is set, the Hot Backup option is enabled."},
    {8, "Average", "If this bit is set, the average PV transmitter variable is available."},
    {16, "Drift Alert", "If this bit is set, the transmitter has the Drift Alert option."},
    {32, "Bit 5", kNoOptionForBit},
    {64, "Bit 6", kNoOptionForBit},
    {128, "Bit 7", kNoOptionForBit},
};

// The codes combine two choices: 1 is added for 50 Hz and 2 for the fast rate. Code 3 is 1 + 2, so
// 50 Hz Fast.
constexpr EnumEntry kConversions[] = {
    {0, "60 Hz Normal", "Normal update rate; noise rejection calculated for 60 Hz line power"},
    {1, "50 Hz Normal", "Normal update rate; noise rejection calculated for 50 Hz line power"},
    {2, "60 Hz Fast", "Fast update rate; noise rejection calculated for 60 Hz line power"},
    {3, "50 Hz Fast", "Fast update rate; noise rejection calculated for 50 Hz line power"},
};

}  // namespace

// The value is a sum of masks: 9 is 8 + 1, a device with the average variable and support for a
// second sensor. It is read only.
VarObj VarAttrs_device_options(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help("Shows which options transmitter is configured to provide.");
  v.Label("Device Options");
  // 128 is the highest mask in kDeviceOptions, and the two have to stay in step.
  v.BitEnumeratedType(128);
  PlainBitEntries(v, kDeviceOptions);
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassFlag11});
  v.Handling(true, false);
  return v.Done();
}

VarObj VarAttrs_max_sensors(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help("The maximum number of external sensor inputs possible for this device.");
  v.Label("Max Snsrs");
  universal::UnsignedType(v, 1);
  v.DisplayFormat("2u");
  // There is at least one sensor input. No upper limit is set, so a larger count needs no change
  // here.
  v.Min(Variant::I2(1));
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassFlag11});
  v.Handling(true, false);
  return v.Done();
}

// The third setting argument, 3, matches the highest code in kConversions; adding a code to the
// table means raising it as well.
VarObj VarAttrs_a_to_d_conversion_info(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Selects A/D Power Line Frequency Noise Rejection and Update Rate. Normal is the default.  "
      "Fast provides faster update rate with an increase in noise.",
      "50/60 Hz filter", 3, kConversions, {ClassFlag::ClassFlag0, ClassFlag::ClassFlag11}, true);
}

}  // namespace items
