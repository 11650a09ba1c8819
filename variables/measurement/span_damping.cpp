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
  // May hold several languages in one string: the English text first, then sections opened by tags
  // such as |fr| and |de|.
  std::string_view help;
  std::string_view label;
  // In the minimum span table this only changes the class flags, since no minimum span is
  // writable. In the damping table it also takes away the edit format, the upper limit and the
  // write access.
  bool fixed;
};

// Rows are picked by the record index (kSensor1, kSensor2, kTerminal, kDifferential, kAverage,
// kFirstGood, kNotUsed), so their order must follow those constants. A row moved here would
// compile and give a variable another record's label.
constexpr PerRecord<RecordVariable> kMinimumSpans = {{
    {kMinimumSpanHelp, "Snsr1 Min Span", false},
    {kMinimumSpanHelp, "Snsr2 Min Span", false},
    {kMinimumSpanHelp, "Termnl min span", true},
    {kMinimumSpanHelp,
     "Diff min span|fr|EMR mini temp diff|de|Diftmp.min.Meßsp|kt|.b.Diff .e.saisyou supann", false},
    {kMinimumSpanHelp, "Avg min span", false},
    {kMinimumSpanHelp, "1st Good min span", false},
    {"NA", "numminsp", false},
}};

// Replaces kDampingHelp for the differential, average and first good records, whose damping comes
// on top of the damping each sensor value already had.
constexpr std::string_view kDerivedDampingHelp =
    "Additional Damping applied to the Result of (S1-S2). This is after each sensor's value has "
    "had it's individual damping already applied.";

// Same row order as kMinimumSpans, because both tables are read with the same index. The terminal
// row has a help text of its own, which gives the fixed value of 0.0 seconds.
constexpr PerRecord<RecordVariable> kDampingValues = {{
    {kDampingHelp, "Snsr1 damp", false},
    {kDampingHelp, "Snsr2 damp", false},
    {"Terminal temperature damping is fixed at 0.0 seconds.  It can not be changed.", "Termnl Damp",
     true},
    {kDerivedDampingHelp,
     "Diff damp|fr|Amort temp diff|de|Difftemp.Dämpfg|kt|.b.Diff .e.dannpinngu", false},
    {kDerivedDampingHelp, "Avg damp", false},
    {kDerivedDampingHelp, "1st Good damp", false},
    {"NA", "numdamping", false},
}};

// Builds the variable for every record in the same way; only the texts and the class flags come
// from the row. It sets no upper limit and no unit here, as the unit follows the record's digital
// units.
VarObj MinimumSpanVariable(Var v, const RecordVariable& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat("3.2f");
  // An R8 because the limit has a fraction, which the 16-bit integer I2 used for the damping
  // limits could not hold. The display format's two decimals are just enough to show 0.01.
  v.Min(Variant::R8(0.01));
  // The argument is the negation of the row's flag: the terminal row passes false and the other
  // six pass true.
  RecordClasses(v, ClassFlag::ClassFlag0, !row.fixed);
  v.Handling(true, false);
  return v.Done();
}

// Builds the damping variable in one sequence with three steps that depend on the row. Sensor 1
// gets edit format 4.1f, the range 0 to 32 and write access; the terminal row gets the lower limit
// 0 alone and stays read only.
VarObj DampingValueVariable(Var v, const RecordVariable& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat("3.1f");
  // This test, the one for the upper limit and the two negated arguments below must agree, or a
  // fixed damping would look editable in one respect and not in another.
  if (!row.fixed) v.EditFormat("4.1f");
  v.Min(Variant::I2(0));
  if (!row.fixed) v.Max(Variant::I2(32));
  // Damping is in seconds whatever unit the record's value has, so the unit is a constant here and
  // not left to a relation.
  v.ConstantUnit("s");
  RecordClasses(v, ClassFlag::ClassFlag2, !row.fixed);
  v.Handling(true, !row.fixed);
  return v.Done();
}

}  // namespace

// The functions from here on come in pairs, one for each record. Each makes a Var from its three
// arguments and uses the record's index to select a row, so a rule meant for all records belongs
// in the two builders above.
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

// The terminal record goes by the name electronics_temperature here but uses the kTerminal row.
VarObj VarAttrs_electronics_temperature_minimum_span(KernelArg Kernel, ModelArg ComponentModel,
                                                     VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kTerminal]);
}

VarObj VarAttrs_electronics_temperature_damping_value(KernelArg Kernel, ModelArg ComponentModel,
                                                      VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kTerminal]);
}

VarObj VarAttrs_differential_minimum_span(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kDifferential]);
}

VarObj VarAttrs_differential_damping_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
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

// The unused record goes through the same builders as the others, so it also has the 0.01 minimum,
// although its help is only "NA".
VarObj VarAttrs_not_used_measurement_minimum_span(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  return MinimumSpanVariable({Kernel, ComponentModel, Obj}, kMinimumSpans[kNotUsed]);
}

VarObj VarAttrs_not_used_measurement_damping_value(KernelArg Kernel, ModelArg ComponentModel,
                                                   VarObj& Obj) {
  return DampingValueVariable({Kernel, ComponentModel, Obj}, kDampingValues[kNotUsed]);
}

}  // namespace items
