// The four variables every measurement record shares: the percent of range, the analog output
// current, the output's alarm type and its transfer function.
#include "frame/variable.h"
#include "variables/measurement/texts.h"

namespace items {

using namespace frame;
using namespace measurement;

// Describes four analog-output variables, one routine for each, all along the same path. A routine
// wraps the object it is given in a Var, sets the help, label, type, classes and handling on it,
// and returns the result of Done(), which therefore has to come last. The routines share no
// changing state and do not call one another, so one can be altered without touching the rest. Two
// variables are floating-point values with a fixed unit, and two are enumerations.
VarObj VarAttrs_input_percent_range(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(kPercentRangeHelp);
  v.Label(kPercentRangeLabel);
  v.FloatType();
  v.DisplayFormat("3.2f");
  v.ConstantUnit("%|kt|%");
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassDynamic});
  v.Handling(true, false);
  return v.Done();
}

VarObj VarAttrs_ma_analog_output_1_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Analog Output- Measurable physical output which changes with respect to time, without "
      "user intervention.|fr|Sortie analogique- Grandeur de sortie mesurable qui varie dans le "
      "temps sans intervention de l'utilisateur.|de|Analogausgang- meßbarer physischer Ausgang "
      "der seinen Wert zeitweise ohne Zutun des Bedieners ändert.|kt|anarogusyuturyoku - "
      "sokuteitino buturiteki syuturyokuha zikannni ookikukannkeisi yu-za-no kannsyouniha "
      "eikyousaremasenn.");
  v.Label(kAnalogOutputLabel);
  v.ConstantUnit("mA");
  v.FloatType();
  v.DisplayFormat("3.2f");
  // Editing uses four decimals where the display uses two, so a value such as 12.3456 can be
  // entered in full although it is shown as 12.35.
  v.EditFormat("7.4f");
  v.Classes({ClassFlag::ClassFlag4, ClassFlag::ClassDynamic});
  // The only one of the four variables with both handling flags set, and also the only one with an
  // edit format.
  v.Handling(true, true);
  return v.Done();
}

namespace {

// The numbers are the codes the variable holds and the texts only label them: 0 is Hi and 1 is Lo.
// Reordering the rows is harmless to that pairing, but renumbering them would swap the meaning of
// a stored value.
constexpr EnumEntry kAlarmTypes[] = {
    {0, "Hi|fr|Haut|de|Hoch"},
    {1, "Lo|fr|Bas|de|Tief"},
};

}  // namespace

VarObj VarAttrs_ma_analog_output_1_alarm_select(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(kAlarmTypeHelp);
  v.Label("AO alrm typ");
  v.EnumeratedType(1);
  v.Entries(kAlarmTypes);
  v.Classes({ClassFlag::ClassFlag4});
  v.Handling(true, false);
  return v.Done();
}

// Offers a single choice, code 0. Its text is taken from the named code table and not repeated
// here, so a change of wording there needs no second edit.
VarObj VarAttrs_analog_output_transfer_function(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(kTransferFunctionHelp);
  v.Label(kTransferFunctionLabel);
  v.EnumeratedType(0);
  // Linear only, described as the transfer-function code table describes it.
  v.BorrowedEntry(0, "transfer_function_code");
  v.Classes({ClassFlag::ClassFlag2});
  v.Handling(true, false);
  return v.Done();
}

}  // namespace items
