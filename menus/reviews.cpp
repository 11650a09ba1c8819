// The review branch: the revision numbers, further single variables, the records of the six
// device variables and the configuration of both sensors, every variable shown read-only.
// The dynamic-variable reviews have their own file.
#include "menus/menu_data.h"

namespace items {
namespace {

using namespace menus;

// Four of these five names match a builder below, spelled MenuAttrs_ plus the name;
// review_dynamic_variables is built in another file. Keep both spellings equal when renaming. The
// last entry, review, is the long list titled Other variables, and it alone carries kReadOnly
// here.
constexpr MenuItem kReviewsItems[] = {
    SubMenuItem("MENU_revisions_review"),
    SubMenuItem("review_dynamic_variables"),
    SubMenuItem("review_transmitter_variables"),
    SubMenuItem("review_sensor_variables"),
    SubMenuItem("review", kReadOnly),
};
constexpr MenuData kReviews{"Review menus", kReviewsItems};

// ReadOnlyValues takes its length from the braced list, here N = 4, and gives item i the name at
// place i. A name can therefore be added or moved without touching a count, and the order written
// is the order of the items.
constexpr auto kRevisionsItems = ReadOnlyValues(
    {"universal_revision", "transmitter_revision", "software_revision", "hardware_revision"});
// One string carries all translations: the text before the first bar is the untagged default, and
// each later text follows its tag, so |de| introduces Revisionsnummern. A bar inside a translation
// would break this pattern.
constexpr MenuData kRevisions{
    "Revision #'s|fr|Indices rév.|de|Revisionsnummern|kt|rebizyonn #'.b.s.e.", kRevisionsItems};

// The 33 names become 33 items at compile time. ReadOnlyValues compares no names, so a name
// written twice would give two items. high_alarm_value and low_alarm_value are also the levels
// that loop_test reads for its simulated alarm.
constexpr auto kOtherVariablesItems = ReadOnlyValues({
    "tag",
    "date",
    "descriptor",
    "message",
    "final_assembly_number",
    "device_id",
    "polling_address",
    "write_protect",
    "ma_analog_output_1_alarm_select",
    "high_alarm_value",
    "low_alarm_value",
    "high_sat_value",
    "low_sat_value",
    "meter_option",
    "meter_decimal_point",
    "meter_bar_graph",
    "a_to_d_conversion_info",
    "suspend_non_pv_alarm_mode",
    "open_sensor_holdoff_mode",
    "calibrator_mode",
    "output_response_mode",
    "output_response_threshold",
    "drift_alert_option_code",
    "drift_limit",
    "drift_limit_units",
    "drift_damping_value",
    "manufacturer_id",
    "device_type",
    "burst_mode_select",
    "burst_command_number",
    "private_label_distributor",
    "max_sensors",
    "request_preambles",
});
constexpr MenuData kOtherVariables{"Other variables", kOtherVariablesItems};

// The ordinal in each name stands for a fixed record: first is sensor 1, second sensor 2, third
// the terminal temperature, fourth the differential, fifth the average and sixth the first good
// value. The names carry only the number, so assigning the records differently means changing the
// builders below.
constexpr MenuItem kTransmitterVariablesItems[] = {
    SubMenuItem("review_first_transmitter_variable", kReadOnly),
    SubMenuItem("review_second_transmitter_variable", kReadOnly),
    SubMenuItem("review_third_transmitter_variable", kReadOnly),
    SubMenuItem("review_fourth_transmitter_variable", kReadOnly),
    SubMenuItem("review_fifth_transmitter_variable", kReadOnly),
    SubMenuItem("review_sixth_transmitter_variable", kReadOnly),
};
constexpr MenuData kTransmitterVariables{"Device variables", kTransmitterVariablesItems};

// One device variable's record: the value before its units, each lower value before its upper
// one; only the two sensors add their serial number.
constexpr auto kSensor1Items = ReadOnlyValues({
    "sensor1_digital_value",
    "sensor1_digital_units",
    "sensor1_lower_range_value",
    "sensor1_upper_range_value",
    "sensor1_lower_sensor_limit",
    "sensor1_upper_sensor_limit",
    "sensor1_minimum_span",
    "sensor1_damping_value",
    "sensor1_serial_number",
});
// The prefix sensor1_ belongs to the device variable's record; the configuration list further down
// uses sensor_1_, with an underscore before the digit. The two are not interchangeable.
constexpr MenuData kSensor1{"Sensor 1", kSensor1Items};

// Mirrors the sensor 1 list name for name, nine items with only the digit changed. No code links
// the two lists, so a member added to one has to be added to the other by hand.
constexpr auto kSensor2Items = ReadOnlyValues({
    "sensor2_digital_value",
    "sensor2_digital_units",
    "sensor2_lower_range_value",
    "sensor2_upper_range_value",
    "sensor2_lower_sensor_limit",
    "sensor2_upper_sensor_limit",
    "sensor2_minimum_span",
    "sensor2_damping_value",
    "sensor2_serial_number",
});
constexpr MenuData kSensor2{"Sensor 2", kSensor2Items};

// The variables are prefixed electronics_temperature although the title reads Term Temp, so search
// for the prefix, not the title, to find them.
constexpr auto kTerminalTemperatureItems = ReadOnlyValues({
    "electronics_temperature_digital_value",
    "electronics_temperature_digital_units",
    "electronics_temperature_lower_range_value",
    "electronics_temperature_upper_range_value",
    "electronics_temperature_lower_sensor_limit",
    "electronics_temperature_upper_sensor_limit",
    "electronics_temperature_minimum_span",
    "electronics_temperature_damping_value",
});
constexpr MenuData kTerminalTemperature{"Term Temp", kTerminalTemperatureItems};

// Same eight members in the same order as the terminal temperature, average and first good lists;
// only the prefix differs, so the four can be compared entry by entry.
constexpr auto kDifferentialItems = ReadOnlyValues({
    "differential_digital_value",
    "differential_digital_units",
    "differential_lower_range_value",
    "differential_upper_range_value",
    "differential_lower_sensor_limit",
    "differential_upper_sensor_limit",
    "differential_minimum_span",
    "differential_damping_value",
});
constexpr MenuData kDifferential{"Diff Temp", kDifferentialItems};

constexpr auto kAverageItems = ReadOnlyValues({
    "average_digital_value",
    "average_digital_units",
    "average_lower_range_value",
    "average_upper_range_value",
    "average_lower_sensor_limit",
    "average_upper_sensor_limit",
    "average_minimum_span",
    "average_damping_value",
});
constexpr MenuData kAverage{"Avg Temp", kAverageItems};

constexpr auto kFirstGoodItems = ReadOnlyValues({
    "first_good_digital_value",
    "first_good_digital_units",
    "first_good_lower_range_value",
    "first_good_upper_range_value",
    "first_good_lower_sensor_limit",
    "first_good_upper_sensor_limit",
    "first_good_minimum_span",
    "first_good_damping_value",
});
constexpr MenuData kFirstGood{"1st Good", kFirstGoodItems};

// These two entries lead to the sensors' configuration; their digital values are reached through
// review_transmitter_variables instead.
constexpr MenuItem kSensorVariablesItems[] = {
    SubMenuItem("review_sensor_1_variables", kReadOnly),
    SubMenuItem("review_sensor_2_variables", kReadOnly),
};
constexpr MenuData kSensorVariables{"Sensor variables", kSensorVariablesItems};

// Of the special-sensor coefficients only R0, A, B and C are reviewed.
constexpr auto kSensor1ConfigurationItems = ReadOnlyValues({
    "sensor_1_type",
    "sensor_1_connection",
    "sensor_1_calibration_mode",
    "sensor_1_upper_lower_trim_units",
    "sensor_1_lower_trim_point_limit",
    "sensor_1_upper_trim_point_limit",
    "sensor_1_lower_trim_point_value",
    "sensor_1_upper_trim_point_value",
    "sensor_1_two_wire_offset",
    "sensor_1_tc_degra_mode",
    "sensor_1_tc_degra_thresh",
    "sensor_1_tc_resistance",
    "sensor_1_special_snsr_coeff_r0",
    "sensor_1_special_snsr_coeff_a",
    "sensor_1_special_snsr_coeff_b",
    "sensor_1_special_snsr_coeff_c",
});
// The sixteen items run in groups: three for type, connection and calibration mode, five for the
// trim with its limits ahead of its values, one wire offset, three tc entries and four
// coefficients.
constexpr MenuData kSensor1Configuration{"Review Snsr 1", kSensor1ConfigurationItems};

// Holds the same sixteen members as sensor 1 under the prefix sensor_2_, in the same order, so
// both reviews read alike as long as edits are made to both.
constexpr auto kSensor2ConfigurationItems = ReadOnlyValues({
    "sensor_2_type",
    "sensor_2_connection",
    "sensor_2_calibration_mode",
    "sensor_2_upper_lower_trim_units",
    "sensor_2_lower_trim_point_limit",
    "sensor_2_upper_trim_point_limit",
    "sensor_2_lower_trim_point_value",
    "sensor_2_upper_trim_point_value",
    "sensor_2_two_wire_offset",
    "sensor_2_tc_degra_mode",
    "sensor_2_tc_degra_thresh",
    "sensor_2_tc_resistance",
    "sensor_2_special_snsr_coeff_r0",
    "sensor_2_special_snsr_coeff_a",
    "sensor_2_special_snsr_coeff_b",
    "sensor_2_special_snsr_coeff_c",
});
constexpr MenuData kSensor2Configuration{"Review Snsr 2", kSensor2ConfigurationItems};

}  // namespace

// The table is a template argument, so the menu's content is fixed at compile time and the call
// passes on only the runtime objects. The other builders below follow this form and differ only in
// their table.
MenuObj MenuAttrs_reviews(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kReviews>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_MENU_revisions_review(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kRevisions>(Kernel, ComponentModel, Obj);
}

// Easy to confuse with MenuAttrs_reviews: the singular builds the flat list Other variables, the
// plural builds the branch that leads to it.
MenuObj MenuAttrs_review(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kOtherVariables>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_transmitter_variables(KernelArg Kernel, ModelArg ComponentModel,
                                               MenuObj& Obj) {
  return frame::BuildMenu<kTransmitterVariables>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_first_transmitter_variable(KernelArg Kernel, ModelArg ComponentModel,
                                                    MenuObj& Obj) {
  return frame::BuildMenu<kSensor1>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_second_transmitter_variable(KernelArg Kernel, ModelArg ComponentModel,
                                                     MenuObj& Obj) {
  return frame::BuildMenu<kSensor2>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_third_transmitter_variable(KernelArg Kernel, ModelArg ComponentModel,
                                                    MenuObj& Obj) {
  return frame::BuildMenu<kTerminalTemperature>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_fourth_transmitter_variable(KernelArg Kernel, ModelArg ComponentModel,
                                                     MenuObj& Obj) {
  return frame::BuildMenu<kDifferential>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_fifth_transmitter_variable(KernelArg Kernel, ModelArg ComponentModel,
                                                    MenuObj& Obj) {
  return frame::BuildMenu<kAverage>(Kernel, ComponentModel, Obj);
}

// A further device variable needs three matching parts: an item list with its MenuData, an entry
// in kTransmitterVariablesItems and a builder like this one.
MenuObj MenuAttrs_review_sixth_transmitter_variable(KernelArg Kernel, ModelArg ComponentModel,
                                                    MenuObj& Obj) {
  return frame::BuildMenu<kFirstGood>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_sensor_variables(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kSensorVariables>(Kernel, ComponentModel, Obj);
}

// Builds the configuration table; the record with sensor 1's digital value comes from
// MenuAttrs_review_first_transmitter_variable.
MenuObj MenuAttrs_review_sensor_1_variables(KernelArg Kernel, ModelArg ComponentModel,
                                            MenuObj& Obj) {
  return frame::BuildMenu<kSensor1Configuration>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_sensor_2_variables(KernelArg Kernel, ModelArg ComponentModel,
                                            MenuObj& Obj) {
  return frame::BuildMenu<kSensor2Configuration>(Kernel, ComponentModel, Obj);
}

}  // namespace items
