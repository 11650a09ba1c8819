// The three roots of the menu trees: the online menu, the hot key and the upload list. The
// primary variable's values reach them through element 1 of dynamic_variables.
#include "menus/menu_data.h"

namespace items {
namespace {

using namespace menus;

// The template pair is only the place reported when a path fails; the argument 1 and the member
// name choose the value. So <7175, 40> changes nothing about DIGITAL_VALUE except that its failure
// is reported at 7175, 40. The two range values carry kDisplayValue alone, while the entries
// showing the measurement are read-only.
constexpr MenuItem kRootMenuItems[] = {
    SubMenuItem("device_setup"),
    VariableItem("primary_variable_code", kDisplayValueReadOnly),
    DynamicVariableItem<7175, 40>(1, "DIGITAL_VALUE", kDisplayValueReadOnly),
    DynamicVariableItem<7176, 40>(1, "ANALOG_VALUE", kDisplayValueReadOnly),
    DynamicVariableItem<7177, 40>(1, "PERCENT_RANGE", kDisplayValueReadOnly),
    DynamicVariableItem<7178, 60>(1, "LOWER_RANGE_VALUE", kDisplayValue),
    DynamicVariableItem<7179, 40>(1, "UPPER_RANGE_VALUE", kDisplayValue),
};
constexpr MenuData kRootMenu{"Online|fr|Exploitation|de|Online|kt|onnrainn", kRootMenuItems};

// All six items go through dynamic variable 1, so they follow whichever record is mapped as
// primary when the menu is requested. Units, damping and the range values lack the read-only
// option; the two sensor limits have it.
constexpr MenuItem kHotKeyItems[] = {
    DynamicVariableItem<7188, 40>(1, "DIGITAL_UNITS", kDisplayValue),
    DynamicVariableItem<7189, 40>(1, "DAMPING_VALUE", kDisplayValue),
    DynamicVariableItem<7190, 40>(1, "LOWER_RANGE_VALUE", kDisplayValue),
    DynamicVariableItem<7191, 40>(1, "UPPER_RANGE_VALUE", kDisplayValue),
    DynamicVariableItem<7192, 40>(1, "LOWER_SENSOR_LIMIT", kDisplayValueReadOnly),
    DynamicVariableItem<7193, 40>(1, "UPPER_SENSOR_LIMIT", kDisplayValueReadOnly),
};
constexpr MenuData kHotKey{"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", kHotKeyItems};

// The upload list switches no option on.
constexpr MenuItem kUploadVariablesItems[] = {
    VariableItem("sensor_1_type", kNoOptions),
    VariableItem("sensor_1_connection", kNoOptions),
    VariableItem("sensor_2_type", kNoOptions),
    VariableItem("sensor_2_connection", kNoOptions),
    VariableItem("primary_variable_code", kNoOptions),
    DynamicVariableItem<7898, 32>(1, "DIGITAL_UNITS", kNoOptions),
    DynamicVariableItem<7899, 32>(1, "LOWER_RANGE_VALUE", kNoOptions),
    DynamicVariableItem<7900, 32>(1, "UPPER_RANGE_VALUE", kNoOptions),
    DynamicVariableItem<7901, 32>(1, "DAMPING_VALUE", kNoOptions),
    VariableItem("high_alarm_value", kNoOptions),
    VariableItem("low_alarm_value", kNoOptions),
    VariableItem("high_sat_value", kNoOptions),
    VariableItem("low_sat_value", kNoOptions),
    VariableItem("meter_option", kNoOptions),
    VariableItem("meter_decimal_point", kNoOptions),
    VariableItem("meter_bar_graph", kNoOptions),
    VariableItem("a_to_d_conversion_info", kNoOptions),
    VariableItem("output_response_mode", kNoOptions),
    VariableItem("output_response_threshold", kNoOptions),
    VariableItem("drift_limit_units", kNoOptions),
    VariableItem("drift_damping_value", kNoOptions),
    VariableItem("drift_limit", kNoOptions),
    VariableItem("tag", kNoOptions),
    VariableItem("descriptor", kNoOptions),
    VariableItem("date", kNoOptions),
    VariableItem("message", kNoOptions),
};
// Of the 26 entries, 22 name a variable directly and four go through element 1 of
// dynamic_variables, so what those four yield depends on the mapping at the request.
// drift_limit_units comes ahead of drift_limit here, the reverse of the review list.
constexpr MenuData kUploadVariables{"upload list", kUploadVariablesItems};

}  // namespace

MenuObj MenuAttrs_root_menu(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kRootMenu>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_hot_key(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kHotKey>(Kernel, ComponentModel, Obj);
}

// Uses the same call as the two displayed menus; what sets this list apart is the kNoOptions on
// its entries, not the way it is built.
MenuObj MenuAttrs_upload_variables(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kUploadVariables>(Kernel, ComponentModel, Obj);
}

}  // namespace items
