// The device-output branch: the primary variable's range values, the alarm and saturation
// behaviour of the analog output with its levels, the HART output and the local meter.
#include "menus/menu_data.h"

namespace items {
namespace {

using namespace menus;

// Three of the four sub-menu names begin with MENU_ and hart_output does not; each has to match
// its MenuAttrs_ function as it stands.
constexpr MenuItem kDeviceOutputItems[] = {
    SubMenuItem("MENU_pv_range_values"),
    SubMenuItem("MENU_alarm_saturation"),
    SubMenuItem("hart_output"),
    SubMenuItem("MENU_meter_variables"),
};
constexpr MenuData kDeviceOutput{"Dev Output Config", kDeviceOutputItems};

// The record that the primary variable maps at the moment of the request.
constexpr MenuItem kPvRangeValuesItems[] = {
    DynamicVariableItem<7548, 32>(1, "LOWER_RANGE_VALUE", kDisplayValue),
    DynamicVariableItem<7549, 32>(1, "UPPER_RANGE_VALUE", kDisplayValue),
    DynamicVariableItem<7550, 32>(1, "DAMPING_VALUE", kDisplayValue),
    DynamicVariableItem<7551, 32>(1, "DIGITAL_UNITS", kDisplayValue),
    DynamicVariableItem<7552, 32>(1, "LOWER_SENSOR_LIMIT", kDisplayValueReadOnly),
    DynamicVariableItem<7553, 32>(1, "UPPER_SENSOR_LIMIT", kDisplayValueReadOnly),
    DynamicVariableItem<7554, 32>(1, "MINIMUM_SPAN", kDisplayValueReadOnly),
};
// Selector 1 in each item means the primary variable, so the member name is all that tells the
// items apart at run time. The first template number climbs with the items from 7548 to 7554 while
// the second stays 32. Range values, damping and units can be edited here; the sensor limits and
// the minimum span are read-only.
constexpr MenuData kPvRangeValues{"PV Range Values", kPvRangeValuesItems};

// The levels lie one menu deeper than the alarm selection: this menu leads to MENU_alarm_levels,
// which builds kAlarmLevels.
constexpr MenuItem kAlarmSaturationItems[] = {
    VariableItem("ma_analog_output_1_alarm_select", kDisplayValue),
    SubMenuItem("MENU_alarm_levels"),
    MethodItem("METHOD_configure_non_pv_errors"),
};
constexpr MenuData kAlarmSaturation{"Alarm/Saturation", kAlarmSaturationItems};

// The four levels are not read-only, so they can be set one by one as well as through the preset
// method at the end of the list.
constexpr MenuItem kAlarmLevelsItems[] = {
    VariableItem("low_alarm_value", kDisplayValue),
    VariableItem("high_alarm_value", kDisplayValue),
    VariableItem("low_sat_value", kDisplayValue),
    VariableItem("high_sat_value", kDisplayValue),
    MethodItem("METHOD_preset_alarms"),
};
constexpr MenuData kAlarmLevels{"AO Levels", kAlarmLevelsItems};

constexpr MenuItem kHartOutputItems[] = {
    VariableItem("polling_address", kDisplayValue),
    VariableItem("request_preambles", kDisplayValue),
    VariableItem("burst_mode_select", kDisplayValue),
    VariableItem("burst_command_number", kDisplayValue),
};
// The title follows the same pattern of uncoded text, then code and text in turn.
constexpr MenuData kHartOutput{
    "HART output|fr|Sortie HART|de|HART Ausgang|kt|.b.HART .e.syuturyoku", kHartOutputItems};

constexpr MenuItem kMeterVariablesItems[] = {
    VariableItem("meter_option", kDisplayValue),
    VariableItem("meter_decimal_point", kDisplayValue),
    VariableItem("meter_bar_graph", kDisplayValue),
};
constexpr MenuData kMeterVariables{"Meter Options", kMeterVariablesItems};

}  // namespace

// This menu is named by the item list in menus/configuration.cpp, so a new name here needs the
// string there changed as well.
MenuObj MenuAttrs_MENU_device_output_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                                   MenuObj& Obj) {
  return frame::BuildMenu<kDeviceOutput>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_pv_range_values(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kPvRangeValues>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_alarm_saturation(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kAlarmSaturation>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_alarm_levels(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kAlarmLevels>(Kernel, ComponentModel, Obj);
}

// The string "hart_output" in kDeviceOutputItems is the counterpart of this name.
MenuObj MenuAttrs_hart_output(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kHartOutput>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_meter_variables(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kMeterVariables>(Kernel, ComponentModel, Obj);
}

}  // namespace items
