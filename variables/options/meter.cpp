// The local meter: what it shows, its decimal places and its bar graph. These are the only
// variables with the local-display class flag.
#include "variables/options/options.h"

namespace items {

using namespace frame;

namespace {

// Builds the three enumerated settings of the LCD meter. Each routine wraps its kernel, component
// model and object arguments in a Var and hands it to options::EnumeratedSetting with its texts,
// its largest value and one of the entry tables. That helper sets the attributes in a fixed order
// and returns the finished object. The routines share the constant class flags here and keep no
// state of their own, so none depends on another having run.
constexpr std::initializer_list<ClassFlag> kMeterClasses = {ClassFlag::ClassLocalDisplay,
                                                            ClassFlag::ClassFlag11};

// The values have gaps (no 0, 1 or 4, and nothing from 19 to 249), so a value is not a row index:
// value 5 stands in the third row. Look entries up by value.
constexpr EnumEntry kMeterOptions[] = {
    {2, "PV in Eng units", "PV Engineering Units"},
    {3, "% of Range", "PV Percent of Range"},
    {5, "Alt PV & mA", "Alternate mA Output / PV Engineering Units"},
    {6, "mA Output", "mA Output"},
    {7, "Sensor 1 Eng Units", "Sensor 1 Engineering Units"},
    {8, "Sensor 2 Eng Units", "Sensor 2 Engineering Units"},
    {9, "Alt Snsr1/Snsr2 Eng", "Alternate Sensor 1 / Sensor 2 Engineering Units"},
    {10, "Diff Eng Units", "Differential Engineering Units"},
    {11, "Alt Diff/Sr1/Sr2 Eng", "Alternate Differential / Sensor 1 / Sensor 2 Engineering Units"},
    {12, "Avg Eng Units", "Average Engineering Units"},
    {13, "Alt Avg/Sr1/Sr2 Eng", "Alternate Average / Sensor 1 / Sensor 2 Engineering Units"},
    {14, "Alt Snsr1/TrmTemp/mA", "Alternate Sensor 1 / Terminal Temp / Analog Output"},
    {15, "Alt S1, S2 & mA", "Alternate Sensor 1 / Sensor 2 / Analog Output"},
    {16, "Alt S1, S2, Diff, mA", "Alternate Sensor 1 / Sensor 2 / Differential / Analog Output"},
    {17, "Alt S1, S2, Ave, mA", "Alternate Sensor 1 / Sensor 2 / Average / Analog Output"},
    {18, "Alt All Disp Items", "Alternate Between All Display Items"},
    {250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", "Not Used"},
};

// Values 1 to 4 equal the number of digits after the point, but 0 means a floating point, not zero
// decimals.
constexpr EnumEntry kDecimalPoints[] = {
    {0, "Floating Precision",
     "Decimal point moves automatically, to show the maximum number of digits on the display."},
    {1, "One Digit Precision", "Display 1 digit to the right of the decimal point."},
    {2, "Two Digit Precision", "Display 2 digit to the right of the decimal point."},
    {3, "Three Dig Precision", "Display 3 digit to the right of the decimal point."},
    {4, "Four Dig Precision", "Display 4 digit to the right of the decimal point."},
};

// These rows give no help text, so that member takes its default.
constexpr EnumEntry kBarGraph[] = {{0, "Bar graph off"}, {1, "Bar graph on"}};

}  // namespace

VarObj VarAttrs_meter_option(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  // 250 is the largest value in the table, not its row count of 17. EnumeratedSetting does not
  // derive it from the entries, so adding a higher value means changing both.
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Meter Type - Display options for the LCD Meter. \r\nNOTE:  A meter does NOT have to be "
      "present to be configured. PV will display the xmtr variable that is mapped to it.",
      "Meter Config", 250, kMeterOptions, kMeterClasses, true);
}

VarObj VarAttrs_meter_decimal_point(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  // Five rows but a largest value of 4, because the values start at 0.
  return options::EnumeratedSetting({Kernel, ComponentModel, Obj},
                                    "Defines numerical precision, or how many digits to display "
                                    "to the right of the decimal point on the LCD meter.",
                                    "Meter decimal pt", 4, kDecimalPoints, kMeterClasses, true);
}

VarObj VarAttrs_meter_bar_graph(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return options::EnumeratedSetting({Kernel, ComponentModel, Obj},
                                    "Meter Bar Graph - Enable/Disable LCD meter Bar Graph "
                                    "Operation.",
                                    "Meter bar graph", 1, kBarGraph, kMeterClasses, true);
}

}  // namespace items
