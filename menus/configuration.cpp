// The configuration branch: the mapping of the dynamic variables, the set-up of both sensors and
// of the terminal temperature, the dual-sensor device variables with the drift alert, the
// device information and the measurement filtering. Every variable shows its value; the
// variable codes and the sensor limits are read-only here.
#include "menus/menu_data.h"

namespace items {
namespace {

using namespace menus;

// A menu takes three parts: an array of items, a MenuData that pairs the array with a title, and a
// MenuAttrs_ function that hands the MenuData to frame::BuildMenu. Sub-menus are named by strings,
// spelled like the part of the function name after MenuAttrs_: "MENU_variable_mapping" goes with
// MenuAttrs_MENU_variable_mapping. Nothing in this array ties the two spellings together for the
// compiler, so rename both sides in one step. The function for MENU_device_output_configuration
// stands in menus/device_output.cpp.
constexpr MenuItem kConfigurationItems[] = {
    SubMenuItem("MENU_variable_mapping"),
    SubMenuItem("MENU_sensor_configuration"),
    SubMenuItem("MENU_dual_configuration"),
    SubMenuItem("MENU_device_output_configuration"),
    SubMenuItem("device_info"),
    SubMenuItem("MENU_measurement_filtering"),
};
// The array has to be declared above the MenuData that names it. Its length comes from its
// initialiser, so adding an item needs no count changed here.
constexpr MenuData kConfiguration{"Configuration", kConfigurationItems};

// The four codes carry kDisplayValueReadOnly, so the mapping is shown but not edited in place;
// remapping is offered as a method item instead. Their order, primary to fourth, matches the
// selectors 1 to 4 that DynamicVariableItem takes in the review menus.
constexpr MenuItem kVariableMappingItems[] = {
    VariableItem("primary_variable_code", kDisplayValueReadOnly),
    VariableItem("secondary_variable_code", kDisplayValueReadOnly),
    VariableItem("tertiary_variable_code", kDisplayValueReadOnly),
    VariableItem("fourth_variable_code", kDisplayValueReadOnly),
    MethodItem("METHOD_variable_remapping"),
};
constexpr MenuData kVariableMapping{"Variable Mapping", kVariableMappingItems};

// MethodItem, SubMenuItem and VariableItem all yield a MenuItem, so the kinds can be mixed freely
// in one array.
constexpr MenuItem kSensorConfigurationItems[] = {
    MethodItem("METHOD_change_sensor_type_conn"),
    MethodItem("METHOD_show_sensor_type_conn"),
    SubMenuItem("MENU_sensor_1_setup"),
    SubMenuItem("MENU_sensor_2_setup"),
    SubMenuItem("MENU_terminal_temperature_configuration"),
};
constexpr MenuData kSensorConfiguration{"Sensor Config", kSensorConfigurationItems};

// The set-up menus name the measurement record's variables (sensor1_...) and the sensor
// configuration's (sensor_1_...).
constexpr MenuItem kSensor1SetupItems[] = {
    VariableItem("sensor1_digital_units", kDisplayValue),
    VariableItem("sensor1_damping_value", kDisplayValue),
    VariableItem("sensor1_serial_number", kDisplayValue),
    VariableItem("sensor1_lower_sensor_limit", kDisplayValueReadOnly),
    VariableItem("sensor1_upper_sensor_limit", kDisplayValueReadOnly),
    VariableItem("sensor_1_two_wire_offset", kDisplayValue),
    VariableItem("sensor_1_tc_degra_mode", kDisplayValue),
    VariableItem("sensor_1_tc_degra_thresh", kDisplayValue),
    VariableItem("sensor_1_tc_resistance", kDisplayValue),
};
// Of the nine items only the two sensor limits are read-only. The first five use the sensor1_
// spelling and the last four sensor_1_; a misplaced underscore names a different variable,
// although to the language it is still a valid string.
constexpr MenuData kSensor1Setup{"Sensor 1 Setup", kSensor1SetupItems};

// Item for item this is the sensor 1 list with the digit changed in both spellings. A change to
// one list normally belongs in the other too, or the two sensors will offer different settings.
constexpr MenuItem kSensor2SetupItems[] = {
    VariableItem("sensor2_digital_units", kDisplayValue),
    VariableItem("sensor2_damping_value", kDisplayValue),
    VariableItem("sensor2_serial_number", kDisplayValue),
    VariableItem("sensor2_lower_sensor_limit", kDisplayValueReadOnly),
    VariableItem("sensor2_upper_sensor_limit", kDisplayValueReadOnly),
    VariableItem("sensor_2_two_wire_offset", kDisplayValue),
    VariableItem("sensor_2_tc_degra_mode", kDisplayValue),
    VariableItem("sensor_2_tc_degra_thresh", kDisplayValue),
    VariableItem("sensor_2_tc_resistance", kDisplayValue),
};
constexpr MenuData kSensor2Setup{"Sensor 2 Setup", kSensor2SetupItems};

// The terminal temperature goes by the prefix electronics_temperature_ in its variable names. It
// has the units, damping and limits of a sensor menu but none of the serial number, two-wire or tc
// items.
constexpr MenuItem kTerminalTemperatureItems[] = {
    VariableItem("electronics_temperature_digital_units", kDisplayValue),
    VariableItem("electronics_temperature_damping_value", kDisplayValue),
    VariableItem("electronics_temperature_lower_sensor_limit", kDisplayValueReadOnly),
    VariableItem("electronics_temperature_upper_sensor_limit", kDisplayValueReadOnly),
};
constexpr MenuData kTerminalTemperature{"Term Temp Setup", kTerminalTemperatureItems};

// The three calculated variables have a sub-menu each, while the hot backup is reached through a
// method and so has no item table here.
constexpr MenuItem kDualConfigurationItems[] = {
    SubMenuItem("MENU_differential_configuration"),
    SubMenuItem("MENU_average_configuration"),
    SubMenuItem("MENU_first_good_configuration"),
    MethodItem("METHOD_configure_hot_backup"),
    SubMenuItem("MENU_drift_alert"),
};
constexpr MenuData kDualConfiguration{"Dual Sensor Config", kDualConfigurationItems};

// The differential, average and first good lists have the same shape: units and damping without
// the read-only option, then two read-only limits. Only the prefix differs, so a line copied
// between them with its old prefix would put another variable under this title.
constexpr MenuItem kDifferentialItems[] = {
    VariableItem("differential_digital_units", kDisplayValue),
    VariableItem("differential_damping_value", kDisplayValue),
    VariableItem("differential_lower_sensor_limit", kDisplayValueReadOnly),
    VariableItem("differential_upper_sensor_limit", kDisplayValueReadOnly),
};
constexpr MenuData kDifferential{"Diff Config", kDifferentialItems};

constexpr MenuItem kAverageItems[] = {
    VariableItem("average_digital_units", kDisplayValue),
    VariableItem("average_damping_value", kDisplayValue),
    VariableItem("average_lower_sensor_limit", kDisplayValueReadOnly),
    VariableItem("average_upper_sensor_limit", kDisplayValueReadOnly),
};
constexpr MenuData kAverage{"Avg Config", kAverageItems};

constexpr MenuItem kFirstGoodItems[] = {
    VariableItem("first_good_digital_units", kDisplayValue),
    VariableItem("first_good_damping_value", kDisplayValue),
    VariableItem("first_good_lower_sensor_limit", kDisplayValueReadOnly),
    VariableItem("first_good_upper_sensor_limit", kDisplayValueReadOnly),
};
constexpr MenuData kFirstGood{"1st Good Config", kFirstGoodItems};

// None of the three drift settings is read-only, unlike the limits in the neighbouring menus.
constexpr MenuItem kDriftAlertItems[] = {
    VariableItem("drift_alert_option_code", kDisplayValue),
    VariableItem("drift_limit", kDisplayValue),
    VariableItem("drift_damping_value", kDisplayValue),
};
constexpr MenuData kDriftAlert{"Drift Alert", kDriftAlertItems};

// This menu's name has no MENU_ prefix, so its function is MenuAttrs_device_info and not
// MenuAttrs_MENU_device_info.
constexpr MenuItem kDeviceInfoItems[] = {
    VariableItem("tag", kDisplayValue),
    VariableItem("date", kDisplayValue),
    VariableItem("descriptor", kDisplayValue),
    VariableItem("message", kDisplayValue),
    VariableItem("final_assembly_number", kDisplayValue),
};
// The title starts with a text that has no language code; after it, code and text alternate, split
// by bars: fr, then its text, de, then its text, and so on. The bar is the separator and so cannot
// be part of a text. The German text has a non-ASCII letter, so the file's encoding decides its
// bytes.
constexpr MenuData kDeviceInfo{
    "Device information|fr|Infos instrument|de|Geräteinformation|kt|debaisu zyouhou",
    kDeviceInfoItems};

constexpr MenuItem kMeasurementFilteringItems[] = {
    VariableItem("a_to_d_conversion_info", kDisplayValue),
    VariableItem("output_response_mode", kDisplayValue),
    VariableItem("output_response_threshold", kDisplayValue),
    VariableItem("open_sensor_holdoff_mode", kDisplayValue),
};
constexpr MenuData kMeasurementFiltering{"Msmt Filtering", kMeasurementFilteringItems};

}  // namespace

// The MenuData is a template argument, so the menu that a function builds is settled at compile
// time, and the three parameters are passed on as they come. These functions stand outside the
// unnamed namespace and can be linked from other files, while the tables stay private to this one.
MenuObj MenuAttrs_MENU_configuration(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kConfiguration>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_variable_mapping(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kVariableMapping>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_sensor_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                            MenuObj& Obj) {
  return frame::BuildMenu<kSensorConfiguration>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_sensor_1_setup(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kSensor1Setup>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_sensor_2_setup(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kSensor2Setup>(Kernel, ComponentModel, Obj);
}

// The function keeps the full menu name because the sensor configuration refers to it by that
// string; the table behind it has the shorter name kTerminalTemperature.
MenuObj MenuAttrs_MENU_terminal_temperature_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                                          MenuObj& Obj) {
  return frame::BuildMenu<kTerminalTemperature>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_dual_configuration(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kDualConfiguration>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_differential_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                                  MenuObj& Obj) {
  return frame::BuildMenu<kDifferential>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_average_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                             MenuObj& Obj) {
  return frame::BuildMenu<kAverage>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_first_good_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                                MenuObj& Obj) {
  return frame::BuildMenu<kFirstGood>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_drift_alert(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kDriftAlert>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_device_info(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kDeviceInfo>(Kernel, ComponentModel, Obj);
}

// To add a menu, follow the same path as here: the item array, its MenuData, a function like this
// one, and an entry in the parent's array, here kConfigurationItems.
MenuObj MenuAttrs_MENU_measurement_filtering(KernelArg Kernel, ModelArg ComponentModel,
                                             MenuObj& Obj) {
  return frame::BuildMenu<kMeasurementFiltering>(Kernel, ComponentModel, Obj);
}

}  // namespace items
