// The seven measurement-record collections: the nine variables of one record and the four
// variables all records share, as fifteen named members.
#include <string>

#include "frame/collection.h"
#include "variables/measurement/texts.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

// A member names either a variable of the record (prefix + suffix) or a shared variable.
struct MemberRow {
  // Key under which the collection offers the variable. It is the same in the seven collections,
  // so a member name such as UPPER_RANGE_VALUE leads to a different variable in each collection.
  std::string_view name;
  // For a member of the record this is a suffix with its own leading underscore, because the
  // prefix is joined to it without a separator. For a shared member it is already the full
  // variable name, such as input_percent_range.
  std::string_view variable;
  // Decides whether the record's prefix goes in front of `variable`. It is true for eleven rows
  // and false for four: percent of range, analog value, alarm code and transfer function.
  bool ofRecord;
  // Passed on unchanged for the other members; the text in the SENSOR_UNITS row itself is not
  // used.
  std::string_view description;  // SENSOR_UNITS takes the record's own description
  std::string_view help;
};

// Used both as the name in the member table and as the key that MeasurementCollection compares
// with, so a renamed member still gets the record's own description.
constexpr std::string_view kSensorUnits = "SENSOR_UNITS";

// The row order is the order in which the members are added to the collection. DIGITAL_UNITS,
// RANGE_UNITS and SENSOR_UNITS all refer to the suffix _digital_units, so fifteen members reach
// thirteen variables: nine of the record and four shared. A changed unit therefore applies to the
// value, the range and the sensor limits together.
constexpr MemberRow kMembers[] = {
    {"DIGITAL_UNITS", "_digital_units", true, "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni",
     kUnitsHelp},
    {"DIGITAL_VALUE", "_digital_value", true, "", kDigitalValueHelp},
    {"RANGE_UNITS", "_digital_units", true, "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni",
     "Range Unit- Engineering unit to be displayed with the Upper Range Value and Lower Range "
     "Value.|fr|Unité d'échelle- Unité physique à afficher avec les valeurs haute et basse de "
     "l'échelle.|de|Einheit- angezeigte physikal.Einheit mit den Werten für Meßanfang und "
     "Meßende.|kt|rennzi tanni - tanniha .b.Upper .e.rennzitito .b.Lower .e.rennzitino hyouzini "
     "siyousaremasu."},
    {"UPPER_RANGE_VALUE", "_upper_range_value", true, "URV|fr|VHE|de|Meßende|kt|.b.URV.e.",
     kUpperRangeValueHelp},
    {"LOWER_RANGE_VALUE", "_lower_range_value", true, "LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e.",
     kLowerRangeValueHelp},
    {"PERCENT_RANGE", "input_percent_range", false, kPercentRangeLabel, kPercentRangeHelp},
    {kSensorUnits, "_digital_units", true, "",
     "Sensor Limit Units and Minimum Span Units- Engineering unit to be displayed with the Upper "
     "Sensor Limit, Lower Sensor Limit, and Minimum Span.|fr|Unité de maxi/mini de gamme et "
     "unité d'étendue de mesure réglée minimum- Unité physique à afficher avec le maxi de gamme, "
     "le mini de gamme et l'étendue de mesure réglée minimum.|de|Einheiten Meßgrenzen des "
     "Sensors und min.Meßspanne- Physikal.Einheit angezeigt mit unterer und oberer "
     "Meßbereichsgrenze und min.Meßspanne.|kt|sennsa-rimiltuto tanni oyobi saisyousupann tanni "
     "- .b.Upper/Lower .e.sennsa-rimiltuto oyobi saisyousupannwo hyouzisurutokino tannidesu."},
    {"UPPER_SENSOR_LIMIT", "_upper_sensor_limit", true,
     "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e.", kUpperSensorLimitHelp},
    {"LOWER_SENSOR_LIMIT", "_lower_sensor_limit", true,
     "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e.", kLowerSensorLimitHelp},
    {"MINIMUM_SPAN", "_minimum_span", true,
     "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann", kMinimumSpanHelp},
    {"DAMPING_VALUE", "_damping_value", true, "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu",
     kDampingHelp},
    {"SENSOR_SERIAL_NUMBER", "_serial_number", true,
     "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.", kSerialNumberHelp},
    {"ANALOG_VALUE", "ma_analog_output_1_value", false, kAnalogOutputLabel,
     "Analog Output Value- Value that tracks the Digital Value representation, under normal "
     "operating modes.|fr|Valeur de sortie analogique- Valeur qui suit la représentation "
     "numérique dans les modes de fonctionnement normaux.|de|Wert Analogausgang- Wert der "
     "direkt der digitalen Variable folgt, unter normalen Betriebsbedingungen.|kt|.b.AO "
     "(.e.anarogusyuturyokuti) - no-maru opere-thinngu mo-dodeno dezitarutide hyouzisimasu."},
    {"ALARM_CODE", "ma_analog_output_1_alarm_select", false,
     "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu", kAlarmTypeHelp},
    {"TRANSFER_FUNCTION", "analog_output_transfer_function", false, kTransferFunctionLabel,
     kTransferFunctionHelp},
};

// The texts that differ between the seven collections; this is a different type from the Record
// enum in measurement.h, which numbers the records. The callers fill it by position, and since the
// four fields have the same type, swapped texts would still compile.
struct Record {
  // Must match the start of the record's variable names exactly, without a trailing underscore. It
  // can differ from the collection's own name: sensor_avg_measurement uses the prefix average.
  std::string_view prefix;
  std::string_view sensorUnits;  // the description of SENSOR_UNITS
  std::string_view label;
  std::string_view help;
};

// Help, label, a new member list, then the fifteen members in order.
CollectionObj MeasurementCollection(CollectionObj& Obj, const Record& record) {
  Collection c(Obj);
  c.Help(record.help);
  c.Label(record.label);
  // Has to precede the loop, whose Member calls fill the list begun here.
  c.NewMembers();
  for (const MemberRow& m : kMembers) {
    // For the prefix sensor2 and the suffix _upper_range_value this gives
    // sensor2_upper_range_value; for ANALOG_VALUE it stays ma_analog_output_1_value in every
    // collection. The views are turned into strings because string_view has no joining operator.
    // The result lives for one pass of the loop, so a view of it must not be kept beyond that.
    const std::string variable =
        m.ofRecord ? std::string(record.prefix) + std::string(m.variable) : std::string(m.variable);
    // Compares the text of the name, not its address. In the differential collection SENSOR_UNITS
    // gets "Diff unit", while DIGITAL_UNITS keeps the description from its row.
    const std::string_view description =
        m.name == kSensorUnits ? record.sensorUnits : m.description;
    // The help comes from the table in every case, so a member's help reads the same in all seven
    // collections.
    c.Member(m.name, variable, description, m.help);
  }
  return c.Done();
}

// Description of SENSOR_UNITS for three records: average, first good and not used.
constexpr std::string_view kAveUnit = "Ave unit";

}  // namespace

// The kernel and model parameters are unnamed because the collection's contents depend on neither;
// only Obj is passed on.
CollectionObj CollectionAttrs_sensor1_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  // The braces build a temporary Record in the order prefix, SENSOR_UNITS description, label,
  // help. It lasts until the call has returned, which is long enough for the reference parameter.
  return MeasurementCollection(
      Obj, {"sensor1", "Snsr 1 unit", "Snsr1|fr|Capteur 1|de|Meßwert Sensor 1|kt|sennsa-1",
            "Sensor 1 Measurement- Measurement input that receives some analog information."});
}

CollectionObj CollectionAttrs_sensor2_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(
      Obj, {"sensor2", "Snsr 2 unit", "Snsr2|fr|Capteur 2|de|Meßwert Sensor 2|kt|sennsa-2",
            "Sensor 2 Measurement- Measurement input that receives some analog information."});
}

// The collection is called ambient_temperature but its variables start with
// electronics_temperature, so DIGITAL_VALUE refers to electronics_temperature_digital_value.
// Deriving the prefix from the collection's name would give variable names that do not match.
CollectionObj CollectionAttrs_ambient_temperature(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(
      Obj, {"electronics_temperature", "Termnl unit", "Term Temp",
            "Electronics Temperature- Temperature of the electronics that is responsible for the "
            "process measurements, and the HART communications.|fr|Température de "
            "l'électronique- Température du module électronique.|de|Elektroniktemperatur- Die "
            "Temperatur der Elektronikbauteile für die Prozeßmessung und die HART "
            "Kommunikation.|kt|erekutoronikusu onndo - erekutoronikusuno onndode purosesu "
            "sokuteioyobi .b.HART.e.komyunike-syonnnitaisite zyuuyouna yakuwariga arimasu."});
}

CollectionObj CollectionAttrs_differential_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(
      Obj, {"differential", "Diff unit", "Diff|fr|Diff|de|Differenzmessung|kt|.b.Diff.e.",
            "Differential Measurement is derived by computing the difference between snsr 1 and "
            "snsr 2 (s1-s2).  Both sensors should be configured."});
}

CollectionObj CollectionAttrs_sensor_avg_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(
      Obj, {"average", kAveUnit, "Snsr Avg",
            "Sensor Averaging computes the average of the two sensors. Make sure both sensors "
            "are configured."});
}

// The prefix is first_good, although the collection's name has the short form fg.
CollectionObj CollectionAttrs_sensor_fg_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(Obj, {"first_good", kAveUnit, "1st Good", "First Good."});
}

// Carries the same fifteen members as the others, including the four shared variables, so code
// that looks members up by name needs no special case for it.
CollectionObj CollectionAttrs_not_used_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(Obj,
                               {"not_used_measurement", kAveUnit, "NUM",
                                "Used for re-mapping PV, SV, TV and QV if they are not used."});
}

}  // namespace items
