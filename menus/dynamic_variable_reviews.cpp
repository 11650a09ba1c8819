// The review of the four dynamic variables: each menu shows the code that maps its dynamic
// variable, then members of the record that this mapping selects at the moment of the request.
// Every item shows its value read-only.
#include "menus/menu_data.h"

namespace items {
namespace {

using namespace menus;

// The last entry says quaternary, and so do its function and table, but the variable it reviews is
// called fourth_variable_code. Both words mean selector 4; keep each spelling where it stands,
// since they are parts of different names.
constexpr MenuItem kDynamicVariablesItems[] = {
    SubMenuItem("review_primary_variable", kReadOnly),
    SubMenuItem("review_secondary_variable", kReadOnly),
    SubMenuItem("review_tertiary_variable", kReadOnly),
    SubMenuItem("review_quaternary_variable", kReadOnly),
};
constexpr MenuData kDynamicVariables{"Dynamic variables", kDynamicVariablesItems};

// One alias sets the option for each variable item in the review menus below, so changing it would
// alter them all at once. The sub-menu entries above use kReadOnly directly and would not follow.
constexpr MenuOptions kShown = kDisplayValueReadOnly;

// The primary variable shows its range, output and transfer function too.
constexpr MenuItem kPrimaryItems[] = {
    VariableItem("primary_variable_code", kShown),
    DynamicVariableItem<7627, 40>(1, "DIGITAL_VALUE", kShown),
    DynamicVariableItem<7628, 40>(1, "DIGITAL_UNITS", kShown),
    DynamicVariableItem<7629, 40>(1, "LOWER_RANGE_VALUE", kShown),
    DynamicVariableItem<7630, 40>(1, "UPPER_RANGE_VALUE", kShown),
    DynamicVariableItem<7631, 40>(1, "PERCENT_RANGE", kShown),
    DynamicVariableItem<7632, 40>(1, "LOWER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7633, 40>(1, "UPPER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7634, 40>(1, "MINIMUM_SPAN", kShown),
    DynamicVariableItem<7635, 40>(1, "DAMPING_VALUE", kShown),
    DynamicVariableItem<7636, 40>(1, "SENSOR_SERIAL_NUMBER", kShown),
    DynamicVariableItem<7637, 40>(1, "ANALOG_VALUE", kShown),
    DynamicVariableItem<7638, 40>(1, "ALARM_CODE", kShown),
    DynamicVariableItem<7639, 40>(1, "TRANSFER_FUNCTION", kShown),
};
// There are 14 items: the mapping code and 13 record members, numbered 7627 to 7639. The other
// three reviews have seven members each; the six extra ones here are the two range values, the
// percent of range, the analog value, the alarm code and the transfer function.
constexpr MenuData kPrimary{"Review PV", kPrimaryItems};

// The code item and the selector must point to the same variable: secondary_variable_code goes
// with 2 in all seven items. With a 1 left in by copying, the menu would show the secondary code
// above a value of the primary variable.
constexpr MenuItem kSecondaryItems[] = {
    VariableItem("secondary_variable_code", kShown),
    DynamicVariableItem<7651, 40>(2, "DIGITAL_VALUE", kShown),
    DynamicVariableItem<7652, 40>(2, "DIGITAL_UNITS", kShown),
    DynamicVariableItem<7653, 40>(2, "LOWER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7654, 40>(2, "UPPER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7655, 40>(2, "MINIMUM_SPAN", kShown),
    DynamicVariableItem<7656, 40>(2, "DAMPING_VALUE", kShown),
    DynamicVariableItem<7657, 40>(2, "SENSOR_SERIAL_NUMBER", kShown),
};
constexpr MenuData kSecondary{"Review SV", kSecondaryItems};

// The members and their order repeat the secondary list; what changes is the code name, the
// selector 3 and the template numbers, which run from 7669 to 7675.
constexpr MenuItem kTertiaryItems[] = {
    VariableItem("tertiary_variable_code", kShown),
    DynamicVariableItem<7669, 40>(3, "DIGITAL_VALUE", kShown),
    DynamicVariableItem<7670, 40>(3, "DIGITAL_UNITS", kShown),
    DynamicVariableItem<7671, 40>(3, "LOWER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7672, 40>(3, "UPPER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7673, 40>(3, "MINIMUM_SPAN", kShown),
    DynamicVariableItem<7674, 40>(3, "DAMPING_VALUE", kShown),
    DynamicVariableItem<7675, 40>(3, "SENSOR_SERIAL_NUMBER", kShown),
};
constexpr MenuData kTertiary{"Review TV", kTertiaryItems};

// The fourth variable's paths stand one column further right in the source.
constexpr MenuItem kQuaternaryItems[] = {
    VariableItem("fourth_variable_code", kShown),
    DynamicVariableItem<7687, 41>(4, "DIGITAL_VALUE", kShown),
    DynamicVariableItem<7688, 41>(4, "DIGITAL_UNITS", kShown),
    DynamicVariableItem<7689, 41>(4, "LOWER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7690, 41>(4, "UPPER_SENSOR_LIMIT", kShown),
    DynamicVariableItem<7691, 41>(4, "MINIMUM_SPAN", kShown),
    DynamicVariableItem<7692, 41>(4, "DAMPING_VALUE", kShown),
    DynamicVariableItem<7693, 41>(4, "SENSOR_SERIAL_NUMBER", kShown),
};
// Selector 4 goes with the fourth variable's code, and 41 replaces the 40 of the other three
// lists, so copying a line from them means changing both as well as the first number.
constexpr MenuData kQuaternary{"Review QV", kQuaternaryItems};

}  // namespace

// This function builds the parent menu, whose four entries lead to the functions below it.
MenuObj MenuAttrs_review_dynamic_variables(KernelArg Kernel, ModelArg ComponentModel,
                                           MenuObj& Obj) {
  return frame::BuildMenu<kDynamicVariables>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_primary_variable(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
  return frame::BuildMenu<kPrimary>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_secondary_variable(KernelArg Kernel, ModelArg ComponentModel,
                                            MenuObj& Obj) {
  return frame::BuildMenu<kSecondary>(Kernel, ComponentModel, Obj);
}

MenuObj MenuAttrs_review_tertiary_variable(KernelArg Kernel, ModelArg ComponentModel,
                                           MenuObj& Obj) {
  return frame::BuildMenu<kTertiary>(Kernel, ComponentModel, Obj);
}

// The table is picked by name alone, so the selector 4 comes from the items in kQuaternaryItems
// and not from this function.
MenuObj MenuAttrs_review_quaternary_variable(KernelArg Kernel, ModelArg ComponentModel,
                                             MenuObj& Obj) {
  return frame::BuildMenu<kQuaternary>(Kernel, ComponentModel, Obj);
}

}  // namespace items
