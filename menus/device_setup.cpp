// Device setup and the menus below it that show the process variables, the device variables,
// the tests and service methods, the five device-specific status bytes and the trims.
#include "menus/menu_data.h"

namespace items {
namespace {

using namespace menus;

// The function for MENU_configuration is in menus/configuration.cpp; those for process_variables
// and diag_service are further down here.
constexpr MenuItem kDeviceSetupItems[] = {
    SubMenuItem("process_variables"),
    SubMenuItem("diag_service"),
    SubMenuItem("MENU_configuration"),
    SubMenuItem("reviews"),
};
// This title and some of those below contain non-ASCII letters, so converting the file to another
// encoding can change the text that is handed on.
constexpr MenuData kDeviceSetup{
    "Device setup|fr|Config. instrument|de|Geräte Einstellng|kt|debaisu seltutoaltupu",
    kDeviceSetupItems};

// The code comes first because it tells which device variable the eight items after it belong to.
// They use selector 1, the primary variable, and the template numbers 7233 to 7240 with 41.
// Everything shown is read-only here, even the range values and damping, which the PV Range Values
// menu in menus/device_output.cpp leaves editable.
constexpr MenuItem kProcessVariablesItems[] = {
    SubMenuItem("MENU_transmitter_variables"),
    VariableItem("primary_variable_code", kDisplayValueReadOnly),
    DynamicVariableItem<7233, 41>(1, "DIGITAL_VALUE", kDisplayValueReadOnly),
    DynamicVariableItem<7234, 41>(1, "ANALOG_VALUE", kDisplayValueReadOnly),
    DynamicVariableItem<7235, 41>(1, "PERCENT_RANGE", kDisplayValueReadOnly),
    DynamicVariableItem<7236, 41>(1, "LOWER_RANGE_VALUE", kDisplayValueReadOnly),
    DynamicVariableItem<7237, 41>(1, "UPPER_RANGE_VALUE", kDisplayValueReadOnly),
    DynamicVariableItem<7238, 41>(1, "LOWER_SENSOR_LIMIT", kDisplayValueReadOnly),
    DynamicVariableItem<7239, 41>(1, "UPPER_SENSOR_LIMIT", kDisplayValueReadOnly),
    DynamicVariableItem<7240, 41>(1, "DAMPING_VALUE", kDisplayValueReadOnly),
};
constexpr MenuData kProcessVariables{
    "Process variables|fr|Variables procédé|de|Prozeßvariablen|kt|purosesu bariaburu",
    kProcessVariablesItems};

// These items name their variables directly, with no selector. Remapping the primary variable
// therefore changes what the Process variables menu shows, but not which six values are listed
// here.
constexpr MenuItem kTransmitterVariablesItems[] = {
    VariableItem("sensor1_digital_value", kDisplayValueReadOnly),
    VariableItem("sensor2_digital_value", kDisplayValueReadOnly),
    VariableItem("electronics_temperature_digital_value", kDisplayValueReadOnly),
    VariableItem("differential_digital_value", kDisplayValueReadOnly),
    VariableItem("average_digital_value", kDisplayValueReadOnly),
    VariableItem("first_good_digital_value", kDisplayValueReadOnly),
};
constexpr MenuData kTransmitterVariables{"Device Variables", kTransmitterVariablesItems};

constexpr MenuItem kDiagServiceItems[] = {
    SubMenuItem("test_device"),
    SubMenuItem("calibration"),
};
constexpr MenuData kDiagService{
    "Diag/Service|fr|Diag. et réglages|de|Diagnose/Service|kt|zikosinndann/sa-bisu",
    kDiagServiceItems};

// The items are laid out several to a line and their order runs across: loop_test, self_test,
// master_reset, then status_display, view_log and clear_log. Status is the only sub-menu among
// five methods.
constexpr MenuItem kTestDeviceItems[] = {
    MethodItem("loop_test"),       MethodItem("self_test"), MethodItem("master_reset"),
    SubMenuItem("status_display"), MethodItem("view_log"),  MethodItem("clear_log"),
};
constexpr MenuData kTestDevice{"Test device|fr|Test instrument|de|Gerät testen|kt|tesuto debaisu",
                               kTestDeviceItems};

// The entries take kReadOnly rather than kDisplayValueReadOnly, as they open menus and have no
// value of their own to show. The variables inside those menus carry the read-only option again
// for themselves.
constexpr MenuItem kStatusDisplayItems[] = {
    SubMenuItem("MENU_status_byte_0", kReadOnly), SubMenuItem("MENU_status_byte_1", kReadOnly),
    SubMenuItem("MENU_status_byte_2", kReadOnly), SubMenuItem("MENU_status_byte_3", kReadOnly),
    SubMenuItem("MENU_status_byte_4", kReadOnly),
};
constexpr MenuData kStatusDisplay{"Status|fr|Etat|de|Zustand|kt|sute-tasu", kStatusDisplayItems};

// Each status-byte menu shows the device-specific status byte of its own number.
constexpr MenuItem kStatusByte0Items[] = {
    VariableItem("xmtr_specific_status_0", kDisplayValueReadOnly)};
// The number has to agree all along the chain. For byte 1, "MENU_status_byte_1" goes with
// MenuAttrs_MENU_status_byte_1, which builds kStatusByte1, which holds kStatusByte1Items, which
// names xmtr_specific_status_1. One wrong digit would still compile and show another byte under
// this title.
constexpr MenuItem kStatusByte1Items[] = {
    VariableItem("xmtr_specific_status_1", kDisplayValueReadOnly)};
constexpr MenuItem kStatusByte2Items[] = {
    VariableItem("xmtr_specific_status_2", kDisplayValueReadOnly)};
constexpr MenuItem kStatusByte3Items[] = {
    VariableItem("xmtr_specific_status_3", kDisplayValueReadOnly)};
constexpr MenuItem kStatusByte4Items[] = {
    VariableItem("xmtr_specific_status_4", kDisplayValueReadOnly)};
// The titles name what a byte is about and not its number, so their order here is the only link
// between, say, "Operation" and byte 2.
constexpr MenuData kStatusByte0{"Micro Board", kStatusByte0Items};
constexpr MenuData kStatusByte1{"A/D", kStatusByte1Items};
constexpr MenuData kStatusByte2{"Operation", kStatusByte2Items};
constexpr MenuData kStatusByte3{"Summary Byte", kStatusByte3Items};
constexpr MenuData kStatusByte4{"Sensor Info", kStatusByte4Items};

// Sensor trimming has a menu of its own, while both output trims are started directly as methods.
constexpr MenuItem kCalibrationItems[] = {
    SubMenuItem("MENU_sensor_trim"),
    MethodItem("dac_trim"),
    MethodItem("scaled_dac_trim"),
};
constexpr MenuData kCalibration{"Calibration|fr|Etalonnage|de|Einstellung|kt|kyaribure-syonn",
                                kCalibrationItems};

// The calibrator mode can be changed here: it shows its value without being read-only.
constexpr MenuItem kSensorTrimItems[] = {
    MethodItem("METHOD_sensor_input_trim"),
    MethodItem("METHOD_sensor_trim_factory"),
    VariableItem("calibrator_mode", kDisplayValue),
};
// Two methods come before the one variable, so the trims stand at the top of the menu.
constexpr MenuData kSensorTrim{"Sensor Trim", kSensorTrimItems};

}  // namespace

// As in the other menu files, the function only picks the table; changes to what the menu contains
// belong in kDeviceSetupItems.
MenuObj MenuAttrs_device_setup(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kDeviceSetup>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_process_variables(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kProcessVariables>(Kernel, ComponentModel, Obj);
}

// The string in kProcessVariablesItems decides this name; the title that the user sees, "Device
// Variables", is independent of it.
MenuObj MenuAttrs_MENU_transmitter_variables(KernelArg Kernel, ModelArg ComponentModel,
                                             MenuObj& Obj) {
  return frame::BuildMenu<kTransmitterVariables>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_diag_service(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kDiagService>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_test_device(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kTestDevice>(Kernel, ComponentModel, Obj);
}

// The status display is reached in three steps from Device setup: diag_service, test_device, then
// status_display.
MenuObj MenuAttrs_status_display(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kStatusDisplay>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_status_byte_0(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kStatusByte0>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_status_byte_1(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kStatusByte1>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_status_byte_2(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kStatusByte2>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_status_byte_3(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kStatusByte3>(Kernel, ComponentModel, Obj);
}

// A further status byte would need its own array, MenuData and function, and an entry in
// kStatusDisplayItems.
MenuObj MenuAttrs_MENU_status_byte_4(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kStatusByte4>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_calibration(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kCalibration>(Kernel, ComponentModel, Obj);
}

// This menu hangs below calibration, which names it as its first entry.
MenuObj MenuAttrs_MENU_sensor_trim(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kSensorTrim>(Kernel, ComponentModel, Obj);
}

}  // namespace items
