// Minimum span and damping. The minimum span is the smallest allowed difference between a
// record's range values (read only, at least 0.01, in the record's digital units through the
// unit relations). The damping value is the time constant applied to the record's value, in
// seconds, 0 to 32; the terminal temperature's damping is fixed: read only, with no upper
// limit and no edit format of its own.
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

// `fixed`: the terminal temperature's variable, without ClassFlag11 and what makes it editable.
struct RecordVariable {
  std::string_view help;
  std::string_view label;
  bool fixed;
};

constexpr std::string_view kSpanHelp =
    "Minimum Span Value- Defines the smallest allowable difference between the Upper Range Value "
    "and the Lower Range Value.|fr|Etendue de mesure réglée minimum- Ecart minimum admissible "
    "entre les valeurs haute et basse de l'échelle.|de|Wert min.Meßspanne- bestimmt die kleinste "
    "zulässige Differenz zwischen Meßanfang und Meßende.|kt|saisyou supann - .b.Lower "
    ".e.rennzitikara .b.Upper .e.rennzitimadeno siyoudekiru saisyouhabawo simesiteimasu.";

constexpr PerRecord<RecordVariable> kMinimumSpans = {{
    {kSpanHelp, "Snsr1 Min Span", false},
    {kSpanHelp, "Snsr2 Min Span", false},
    {kSpanHelp, "Termnl min span", true},
    {kSpanHelp, "Diff min span|fr|EMR mini temp diff|de|Diftmp.min.Meßsp|kt|.b.Diff .e.saisyou supann",
     false},
    {kSpanHelp, "Avg min span", false},
    {kSpanHelp, "1st Good min span", false},
    {"NA", "numminsp", false},
}};

constexpr std::string_view kSensorDampingHelp =
    "Damping Value- Damping time constant applied to both the Digital Value representation and "
    "Analog Value of the respective Analog Output. The units of this variable are always in "
    "seconds.|fr|Amortissement- Constante de temps d'amortissement appliquée à la "
    "représentation numérique et à la valeur analogique de la sortie analogique correspondante. "
    "Cette variable est toujours exprimée en secondes.|de|Dämpfungswert- Dämpfungszeit, die auf "
    "den digitalen Ausgangswert als auch auf den entsprechenden analogen Ausgang wirkt. Die "
    "Angabe erfolgt immer in Sekunden.|kt|dannpinngu - dannpinngu taimuha dezitaruhyouzito "
    "anarogusyuturyokunikannkeisuru anarogubaryu-no ryouhouni sayousimasu. tannihatuneni byoude "
    "arawasimasu.";

constexpr std::string_view kDerivedDampingHelp =
    "Additional Damping applied to the Result of (S1-S2). This is after each sensor's value has "
    "had it's individual damping already applied.";

constexpr PerRecord<RecordVariable> kDampingValues = {{
    {kSensorDampingHelp, "Snsr1 damp", false},
    {kSensorDampingHelp, "Snsr2 damp", false},
    {"Terminal temperature damping is fixed at 0.0 seconds.  It can not be changed.",
     "Termnl Damp", true},
    {kDerivedDampingHelp, "Diff damp|fr|Amort temp diff|de|Difftemp.Dämpfg|kt|.b.Diff .e.dannpinngu",
     false},
    {kDerivedDampingHelp, "Avg damp", false},
    {kDerivedDampingHelp, "1st Good damp", false},
    {"NA", "numdamping", false},
}};

VarObj MinimumSpanVariable(Var v, const RecordVariable& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat("3.2f");
  v.Min(Variant::R8(0.01));
  RecordClasses(v, ClassFlag::ClassFlag0, !row.fixed);
  v.Handling(true, false);
  return v.Done();
}

VarObj DampingValueVariable(Var v, const RecordVariable& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat("3.1f");
  if (!row.fixed) v.EditFormat("4.1f");
  v.Min(Variant::I2(0));
  if (!row.fixed) v.Max(Variant::I2(32));
  v.ConstantUnit("s");
  RecordClasses(v, ClassFlag::ClassFlag2, !row.fixed);
  v.Handling(true, !row.fixed);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor1_minimum_span(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kSensor1]);
}

VarObj VarAttrs_sensor1_damping_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kSensor1]);
}

VarObj VarAttrs_sensor2_minimum_span(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kSensor2]);
}

VarObj VarAttrs_sensor2_damping_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kSensor2]);
}

VarObj VarAttrs_electronics_temperature_minimum_span(KernelArg Kernel, ModelArg ComponentModel,
                                                     VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kTerminal]);
}

VarObj VarAttrs_electronics_temperature_damping_value(KernelArg Kernel, ModelArg ComponentModel,
                                                      VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kTerminal]);
}

VarObj VarAttrs_differential_minimum_span(KernelArg Kernel, ModelArg ComponentModel,
                                          VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kDifferential]);
}

VarObj VarAttrs_differential_damping_value(KernelArg Kernel, ModelArg ComponentModel,
                                           VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kDifferential]);
}

VarObj VarAttrs_average_minimum_span(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kAverage]);
}

VarObj VarAttrs_average_damping_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kAverage]);
}

VarObj VarAttrs_first_good_minimum_span(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kFirstGood]);
}

VarObj VarAttrs_first_good_damping_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kFirstGood]);
}

VarObj VarAttrs_not_used_measurement_minimum_span(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kNotUsed]);
}

VarObj VarAttrs_not_used_measurement_damping_value(KernelArg Kernel, ModelArg ComponentModel,
                                                   VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kNotUsed]);
}

}  // namespace items
