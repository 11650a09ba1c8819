// The device-variable arrays: transmitter_variables lists the record collections under their
// device-variable codes; dynamic_variables presents PV, SV, TV and QV as the collections that
// the current values of the four dynamic-variable codes select in transmitter_variables.
#include "frame/array_path.h"
#include "frame/collection.h"
#include "frame/diagnostics.h"
#include "frame/variable.h"

namespace items {

using namespace frame;

namespace {

// Builds two item arrays from constant tables. The first array is fixed: each row names a record
// collection and the index it is found under. The second is worked out on every call: for each of
// its four rows, the current value of a code variable is used as an index into the first array,
// and the element found supplies the reference. The indexes of the first table are therefore the
// values that the code variables must hold, and changing one redirects the second array as well.
struct DeviceVariableRow {
  std::int16_t index;
  std::string_view collection;
  std::string_view description;
  std::string_view help;
};

// Rows stand in the order they are added, which is not index order: 2, 3, 1, 0, 4, 5, 250. Lookups
// go by index, so a primary_variable_code of 2 selects sensor1_measurement, the first row, and not
// the third. Index 250 gives a variable that is not in use a collection of its own, so that code
// also finds an element.
constexpr DeviceVariableRow kDeviceVariables[] = {
    {2, "sensor1_measurement", "Snsr1|fr|Capteur 1|de|Meßwert Sensor 1|kt|sennsa-1",
     "Sensor 1 Measurement- Measurement associated with Sensor 1 connection."},
    {3, "sensor2_measurement", "Snsr2|fr|Capteur 2|de|Meßwert Sensor 2|kt|sennsa-2",
     "Sensor 2 Measurement- Measurement associated with Sensor 2 connection."},
    {1, "ambient_temperature", "Term temp",
     "Terminal Temperature -Temperature associated with the terminal electronics that are "
     "responsible for the process measurement."},
    {0, "differential_measurement", "Diff|fr|Temp diff|de|Diff.temperatur|kt|.b.Diff.e.",
     "Differential Measurement- Measurement derived by computing the difference between snsr 1 "
     "and snsr 2 (s1-s2)."},
    {4, "sensor_avg_measurement", "Avg",
     "Sensor Averaging - Average of the measurements received from sensor 1 and sensor 2."},
    {5, "sensor_fg_measurement", "First Good", "First Good -- First Good Measurement."},
    {250, "not_used_measurement", "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
};

// One dynamic variable: its own index in the array, the name of the variable whose value selects
// the collection, and the texts. The description and help belong to the slot, such as PV, and stay
// the same whichever collection is selected.
struct DynamicVariableRow {
  std::int16_t index;
  std::string_view codeVariable;
  std::string_view description;
  std::string_view help;
  std::string_view notFound;  // reported when the code selects no element
};

// Each row carries its own diagnostic, so a report tells which of the four codes failed. Keep a
// row's diagnostic with its code variable when moving or copying rows.
constexpr DynamicVariableRow kDynamicVariables[] = {
    {1, "primary_variable_code", "PV|fr|VP|de|PV|kt|.b.PV.e.",
     "Primary Variable- Digital representation that tracks the Analog Output(if it exists) "
     "Number 1, under normal operating modes.|fr|Variable primaire- Représentation numérique "
     "qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 1 (si elle "
     "existe).|de|Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls "
     "vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu "
     "mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu.",
     Diagnostic<kDeviceSource, 3162, 37, kEvaluatesToNothing>},
    {2, "secondary_variable_code", "SV|fr|SV|de|SV|kt|.b.SV.e.",
     "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) "
     "Number 2, under normal operating modes.|fr|Variable secondaire- Représentation numérique "
     "qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 2 (si elle "
     "existe).|de|Zweite Variable- digitaler Meßwert der den analogen Ausgang Nr.2 steuert "
     "(falls vorhanden), bei normaler Betriebsart.|kt|nizi hennsuu - no-maru opere-thinngu "
     "mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu.",
     Diagnostic<kDeviceSource, 3165, 35, kEvaluatesToNothing>},
    {3, "tertiary_variable_code", "TV|fr|TV|de|TV|kt|.b.TV.e.",
     "Tertiary Variable- Digital representation that tracks Analog Output(if it exists) Number "
     "3, under normal operating modes.|fr|Variable tertiaire- Représentation numérique qui, dans "
     "les modes de fonctionnement normaux, suit la sortie analogique numéro 3 (si elle "
     "existe).|de|Dritte Variable- digitaler Meßwert der den analogen Ausgang Nr.3 steuert "
     "(falls vorhanden), bei normaler Betriebsart.|kt|sannzi hennsuu - no-maru opere-thinngu "
     "mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.3.e.no dezitaruhyouzidesu.",
     Diagnostic<kDeviceSource, 3168, 36, kEvaluatesToNothing>},
    {4, "fourth_variable_code", "QV",
     "4th Variable- Digital representation that tracks Analog Output(if it exists) Number 4, "
     "under normal operating modes.|fr|Variable quatrième- Représentation numérique qui, dans "
     "les modes de fonctionnement normaux, suit la sortie analogique numéro 4 (si elle "
     "existe).|de|Vierte Variable- digitaler Meßwert der den Ausgang Nr.4 steuert (falls "
     "vorhanden), bei normaler Betriebsart.|kt|yozi hennsuu - no-maru opere-thinngu mo-dodeno "
     "anarogusyuturyoku(sonnzaisurubaai).b.No.4.e.no dezitaruhyouzidesu.",
     Diagnostic<kDeviceSource, 3171, 38, kEvaluatesToNothing>},
};

// The element of transmitter_variables whose index is the current value of `codeVariable`,
// or nothing. The array and the code variable are resolved anew at each call.
ComPtr<IHartItem> SelectedDeviceVariable(const KernelArg& Kernel, std::string_view codeVariable) {
  return frame::ResolveElement(Kernel, "transmitter_variables", 0, codeVariable);
}

}  // namespace

// Kernel and ComponentModel are left unnamed because the rows are constant: nothing is resolved
// and nothing is reported here.
ArrayObj ArrayAttrs_transmitter_variables(KernelArg, ModelArg, ArrayObj& Obj) {
  ItemArray a(Obj);
  a.Help(
      "Field Device Variable- Digital measurement that changes with respect to time without user "
      "intervention.|fr|Variable d'instrument- Mesure numérique qui varie dans le temps sans "
      "intervention de l'utilisateur.|de|Feldgeräte Variable- digitaler Meßwert der ohne Zutun "
      "des Bedieners zeitweise seinen Wert ändern kann.|kt|fwi-rudodebaisu bariaburu - "
      "dezitarutiha zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn.");
  a.Label("Fld dev var|fr|Var instr|de|Variable Feldg.|kt|fwi-rudo debaisu bariaburu");
  // The element list is started before the loop adds to it; both array routines keep this order.
  a.NewElements();
  for (const DeviceVariableRow& row : kDeviceVariables)
    a.CollectionElement(row.index, row.collection, row.description, row.help);
  return a.Done();
}

// The result reflects the code variables at the time of the call. With a primary code of 2 and a
// secondary code of 1, PV refers to sensor1_measurement and SV to ambient_temperature; after a
// code changes, the array has to be built again to follow it.
ArrayObj ArrayAttrs_dynamic_variables(KernelArg Kernel, ModelArg ComponentModel, ArrayObj& Obj) {
  ItemArray a(Obj);
  a.Help(
      "Dynamic Variable- Digital measurement that changes with respect to time without user "
      "intervention.|fr|Variable dynamique- Mesure numérique qui varie dans le temps sans "
      "intervention de l'utilisateur.|de|Dynamische Variable- digitaler Meßwert der ohne Zutun "
      "des Bedieners zeitweise seinen Wert ändern kann.|kt|dainamiltuku bariaburu - "
      "dezitarutiha zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn.");
  a.Label("Dynamic var");
  a.NewElements();
  for (const DynamicVariableRow& row : kDynamicVariables) {
    // Made before the lookup and numbered from the row, not from the selected code, so PV stays
    // element 1 whatever it points to.
    ComPtr<IHartElement> element = ItemArray::NewElement(row.index);
    ComPtr<IHartItem> selected = SelectedDeviceVariable(Kernel, row.codeVariable);
    // The reference can be read only from an item that was found. Otherwise the row's diagnostic
    // is reported and the element is left without a reference.
    if (selected)
      ItemArray::Refer(element, Get(selected, &IHartItem::get_Reference));
    else
      ReportDiagnostic(ComponentModel, row.notFound);
    // Reached on both branches, so a failed lookup does not drop the slot. If the secondary code
    // were 9, which no device-variable row has, element 2 would still be added with its SV texts,
    // and TV and QV would keep indexes 3 and 4.
    a.Append(element, row.description, row.help);
  }
  return a.Done();
}

}  // namespace items
