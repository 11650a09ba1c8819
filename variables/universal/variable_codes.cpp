// Dynamic-variable and transmitter-variable codes: index variables over transmitter_variables,
// whose valid values are that array's element indices as they stand at each request.
#include "frame/variable.h"

namespace items {

using namespace frame;

namespace {

// The array is referred to by name, as a string. The compiler cannot check it, so if the array is
// renamed this text has to follow. All eight codes below reach the array through this one
// constant.
constexpr std::string_view kDeviceVariables = "transmitter_variables";

// Holds what the two families of codes have in common: type, size and target array. Neither helper
// sets these itself, so both must call this before Done.
void IndexType(Var& v) {
  v.TypeCode(VarKind::Index);
  // One byte, so a code can take at most the 256 values 0 to 255, whatever the number of elements
  // in the array.
  v.Size(1);
  // No value list or maximum is given for these variables, unlike the enumerated status words: the
  // choice of values rests on the array, so a change in its elements needs no edit here.
  v.IndexedArray(kDeviceVariables);
}

// PV to QV codes: help, label, class flag 7, the index type, then the loop warning as the edit
// action. The handling stays the host's.
VarObj DynamicVariableCode(Var v, std::string_view help, std::string_view label) {
  v.Help(help);
  v.Label(label);
  // This flag separates the two families: the codes for PV to QV are marked ClassHart, while the
  // transmitter-variable selectors are marked ClassLocal.
  v.Classes({ClassFlag::ClassHart});
  IndexType(v);
  // The action is given by name in a braced list, so a further action would be added as another
  // element. The selectors built by TransmitterVariableCode have no edit action, so this warning
  // belongs to the four PV to QV codes alone.
  v.EditActions({"warning_message"});
  return v.Done();
}

// Transmitter-variable selectors: help, the index type, then class flag 12; no label.
VarObj TransmitterVariableCode(Var v, std::string_view help) {
  // The missing label is why this helper takes one text where DynamicVariableCode takes two. A
  // caller that needs a label cannot get it through this path.
  v.Help(help);
  IndexType(v);
  // Comes after the index type, whereas DynamicVariableCode sets its class flag before it. Keep
  // the order in mind if the two helpers are ever merged.
  v.Classes({ClassFlag::ClassLocal});
  return v.Done();
}

}  // namespace

// The four PV to QV routines differ in their texts and in nothing else; type, array and edit
// action come from DynamicVariableCode. The label is worded as the start of a sentence, "PV is",
// which the selected variable completes.
VarObj VarAttrs_primary_variable_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DynamicVariableCode(
      {Kernel, ComponentModel, Obj},
      "Primary Index into Dynamic Variables Array- An index location, that indicates which Field "
      "Device dynamic variable has been mapped into the Primary Variable dynamic variable.|fr|"
      "Index primaire de groupe de variables dynamiques- Index indiquant à quelle variable "
      "dynamique d'instrument correspond la variable dynamique primaire.|de|Erster Index in der "
      "Aufstellung dynamischer Variablen- ein Indexort, der anzeigt welche dynamische Variable "
      "eines Feldgerätes eingetragen wurde als erste dynamische Variable.",
      "PV is|fr|VP est|de|PV ist|kt|.b.PV.e.ha");
}

// Points into the same array as the primary code. Nothing in this routine compares the two, so it
// does not itself stop both from naming the same element.
VarObj VarAttrs_secondary_variable_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DynamicVariableCode(
      {Kernel, ComponentModel, Obj},
      "Secondary Index into Dynamic Variables Array- An index location, that indicates which "
      "Field Device dynamic variable has been mapped into the Secondary Variable dynamic "
      "variable.|fr|Index secondaire de groupe de variables dynamiques- Index indiquant à quelle "
      "variable dynamique d'instrument correspond la variable dynamique secondaire.|de|Zweiter "
      "Index in der Aufstellung dynamischer Variablen- ein Indexort, der anzeigt welche "
      "dynamische Variable eines Feldgerätes eingetragen wurde als zweite dynamische Variable.",
      "SV is|fr|Var 2 est|de|SV ist|kt|.b.SV.e.ha");
}

VarObj VarAttrs_tertiary_variable_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DynamicVariableCode(
      {Kernel, ComponentModel, Obj},
      "Tertiary Index into Dynamic Variables Array- An index location, that indicates which Field "
      "Device dynamic variable has been mapped into the Tertiary Variable dynamic variable.|fr|"
      "Index tertiaire de groupe de variables dynamiques- Index indiquant à quelle variable "
      "dynamique d'instrument correspond la variable dynamique tertiaire.|de|Dritter Index in "
      "der Aufstellung dynamischer Variablen- ein Indexort, der anzeigt welche dynamische "
      "Variable eines Feldgerätes eingetragen wurde als dritte dynamische Variable.",
      "TV is|fr|Var 3 est|de|TV ist|kt|.b.TV.e.ha");
}

// Its label has English text alone, with no language tags, while the PV, SV and TV labels also
// carry French, German and a third translation. The help text does have French and German parts.
VarObj VarAttrs_fourth_variable_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DynamicVariableCode(
      {Kernel, ComponentModel, Obj},
      "Fourth Index into Dynamic Variables Array- An index location, that indicates which Field "
      "Device dynamic variable has been mapped into the Fourth Variable dynamic variable.|fr|"
      "Index quatrième de groupe de variables dynamiques- Index indiquant à quelle variable "
      "dynamique d'instrument correspond la variable dynamique quatrième.|de|Vierter Index in "
      "der Aufstellung dynamischer Variablen- ein Indexort, der anzeigt welche dynamische "
      "Variable eines Feldgerätes eingetragen wurde als vierte dynamische Variable.",
      "QV is");
}

// The general selector, not tied to a position. The four numbered variants that follow use the
// same helper and array and differ from it in their help text.
VarObj VarAttrs_transmitter_variable_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TransmitterVariableCode(
      {Kernel, ComponentModel, Obj},
      "Index into Dynamic Variables Array- An index that identifies a Field Device Variable that "
      "is dynamic with respect to time, with no user input.|fr|Index de groupe de variables "
      "dynamiques- Index identifiant une variable d'instrument qui varie en fonction du temps "
      "sans intervention de l'utilisateur.|de|Index in Aufstellung dynamischer Variablen- ein "
      "Index zur Identifizierung einer Feldgeräte Variablen, die ohne Zutun des Bedieners sich "
      "ändern kann.");
}

// The suffix 1 is a position in a group of four selectors, as the help says, not an element index.
// The value chosen at run time is the index into the array.
VarObj VarAttrs_transmitter_variable_code_1(KernelArg Kernel, ModelArg ComponentModel,
                                            VarObj& Obj) {
  return TransmitterVariableCode(
      {Kernel, ComponentModel, Obj},
      "Index into Dynamic Variables Array- Is the first an array of addresses, whose value is "
      "identified by the Field Device Variable Code.|fr|Index de groupe de variables "
      "dynamiques- La première d'un groupe d'adresses, dont la valeur est fournie par le code de "
      "variable d'instrument.|de|Index in Aufstellung dynamischer Variablen- die erste in einer "
      "Aufstellung von Adressen, deren Wert durch den Variablen Code erkannt wird.");
}

// A separate variable with its own Obj, not an element of an array variable, so the four selectors
// can hold different codes at the same time.
VarObj VarAttrs_transmitter_variable_code_2(KernelArg Kernel, ModelArg ComponentModel,
                                            VarObj& Obj) {
  return TransmitterVariableCode(
      {Kernel, ComponentModel, Obj},
      "Index into Dynamic Variables Array- Is the second of an array of addresses, whose value "
      "identified by the Field Device Variable Code.|fr|Index de groupe de variables "
      "dynamiques- La deuxième d'un groupe d'adresses, dont la valeur est fournie par le code de "
      "variable d'instrument.|de|Index in Aufstellung dynamischer Variablen- die zweite in einer "
      "Aufstellung von Adressen, deren Wert durch den Variablen Code erkannt wird.");
}

VarObj VarAttrs_transmitter_variable_code_3(KernelArg Kernel, ModelArg ComponentModel,
                                            VarObj& Obj) {
  return TransmitterVariableCode(
      {Kernel, ComponentModel, Obj},
      "Index into Dynamic Variables Array- Is the third of an array of addresses, whose value "
      "identified by the Field Device Variable Code.|fr|Index de groupe de variables "
      "dynamiques- La troisième d'un groupe d'adresses, dont la valeur est fournie par le code de "
      "variable d'instrument.|de|Index in Aufstellung dynamischer Variablen- die dritte in einer "
      "Aufstellung von Adressen, deren Wert durch den Variablen Code erkannt wird.");
}

// The last of the four positions. A fifth would need a routine of its own, with a call to
// TransmitterVariableCode and a new help text.
VarObj VarAttrs_transmitter_variable_code_4(KernelArg Kernel, ModelArg ComponentModel,
                                            VarObj& Obj) {
  return TransmitterVariableCode(
      {Kernel, ComponentModel, Obj},
      "Index into Dynamic Variables Array- Is the fourth of an array of addresses, whose value "
      "identified by the Field Device Variable Code.|fr|Index de groupe de variables "
      "dynamiques- La quatrième d'un groupe d'adresses, dont la valeur est fournie par le code de "
      "variable d'instrument.|de|Index in Aufstellung dynamischer Variablen- die vierte in einer "
      "Aufstellung von Adressen, deren Wert durch den Variablen Code erkannt wird.");
}

}  // namespace items
