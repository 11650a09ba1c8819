// Sensor limits: the largest usable upper and the smallest usable lower range value of each
// device variable, as the device reports them. Read only; their unit is the record's digital
// units (through the unit relations).
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

struct SensorLimit {
  std::string_view help;
  std::string_view label;
};

constexpr std::string_view kUpperHelp =
    "Upper Sensor Limit Value- Defines the maximum usable value for the Upper Range Value.|fr|"
    "Maxi de gamme de capteur- Valeur maximum qu'on peut donner à la valeur haute de "
    "l'échelle.|de|Wert obere Meßbereichsgrenze- bestimmt den max.nutzbaren Wert für das "
    "Meßende.|kt|.b.USL.e.ti (altupa- sennsa- rimiltutoti) - .b.Upper .e.rennzitide "
    "siyoudekiru saikouno ataiwo simesiteimasu.";

constexpr std::string_view kLowerHelp =
    "Lower Sensor Limit Value- Defines the minimum usable value for the Lower Range Value.|fr|"
    "Mini de gamme de capteur- Valeur maximum qu'on peut donner à la valeur basse de "
    "l'échelle.|de|Wert untere Meßbereichsgrenze- bestimmt den min.nutzbaren Wert für den "
    "Meßanfang.|kt|.b.LSL.e.ti (roua- sennsa- rimiltutoti) - .b.Lower .e.rennzitide "
    "siyoudekiru saisyouno ataiwo simesiteimasu.";

constexpr PerRecord<SensorLimit> kUpperSensorLimits = {{
    {kUpperHelp, "Snsr1 USL|fr|MaxG capteur 1|de|Sens1 ob.Meßb.gr|kt|sennsa-1 .b.USL.e."},
    {kUpperHelp, "Snsr2 USL|fr|MaxG capteur 2|de|Sens2 ob.Meßb.gr|kt|sennsa-2 .b.USL.e."},
    {kUpperHelp, "Termnl USL"},
    {kUpperHelp, "Diff USL|fr|MaxG capt tmp diff|de|S.Diftmp.o.Mbgr|kt|.b.Diff USL.e."},
    {kUpperHelp, "Avg USL"},
    {kUpperHelp, "1st Good USL"},
    {"NA", "numusl"},
}};

constexpr PerRecord<SensorLimit> kLowerSensorLimits = {{
    {kLowerHelp, "Snsr1 LSL|fr|MinG capteur 1|de|Sens1 unt.Meßb.g|kt|sennsa-1 .b.LSL.e."},
    {kLowerHelp, "Snsr2 LSL|fr|MinG capteur 2|de|Sens2 unt.Meßb.g|kt|sennsa-2 .b.LSL.e."},
    {kLowerHelp, "Termnl LSL"},
    {kLowerHelp, "Diff LSL|fr|MinG capt tmp diff|de|S.Diftmp.u.Mbgr|kt|.b.Diff LSL.e."},
    {kLowerHelp, "Avg LSL"},
    {kLowerHelp, "1st Good LSL"},
    {"NA", "numlsl"},
}};

VarObj SensorLimitVariable(Var v, const SensorLimit& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat("3.2f");
  v.Classes({ClassFlag::ClassFlag0});
  v.Handling(true, false);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor1_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kSensor1]);
}

VarObj VarAttrs_sensor1_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kSensor1]);
}

VarObj VarAttrs_sensor2_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kSensor2]);
}

VarObj VarAttrs_sensor2_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kSensor2]);
}

VarObj VarAttrs_electronics_temperature_upper_sensor_limit(KernelArg Kernel,
                                                           ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kTerminal]);
}

VarObj VarAttrs_electronics_temperature_lower_sensor_limit(KernelArg Kernel,
                                                           ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kTerminal]);
}

VarObj VarAttrs_differential_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kDifferential]);
}

VarObj VarAttrs_differential_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kDifferential]);
}

VarObj VarAttrs_average_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kAverage]);
}

VarObj VarAttrs_average_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kAverage]);
}

VarObj VarAttrs_first_good_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kFirstGood]);
}

VarObj VarAttrs_first_good_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kFirstGood]);
}

VarObj VarAttrs_not_used_measurement_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                        VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kNotUsed]);
}

VarObj VarAttrs_not_used_measurement_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                        VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kNotUsed]);
}

}  // namespace items
