// The seven measurement-record collections: the nine variables of one record and the four
// variables all records share, as fifteen named members.
#include <string>

#include "frame/collection.h"

namespace items {

using namespace frame;

namespace {

// A member names either a variable of the record (prefix + suffix) or a shared variable.
struct MemberRow {
  std::string_view name;
  std::string_view variable;
  bool ofRecord;
  std::string_view description;  // SENSOR_UNITS takes the record's own description
  std::string_view help;
};

constexpr std::string_view kSensorUnits = "SENSOR_UNITS";

constexpr MemberRow kMembers[] = {
    {"DIGITAL_UNITS", "_digital_units", true, "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni",
     "Field Device Variable Unit- Engineering unit to be displayed with the Digital Value "
     "representation, Minimum Span, Upper Range Value, Lower Range Value, Lower Sensor Limit, "
     "and Upper Sensor Limit.|fr|Unité de variable d'instrument- Unité physique à afficher avec "
     "la représentation numérique, l'étendue de mesure réglée minimum, la valeur haute "
     "d'échelle, la valeur basse d'échelle, le maxi de gamme et le mini de gamme.|de|Einheit "
     "Variable Feldgerät- Physikal.Einheit angezeigt mit dem digitalen Wert für min.Meßspanne, "
     "Meßende, Meßanfang, untere Meßbereichsgrenze und obere Meßbereichsgrenze.|kt|"
     "fwi-rudodebaisu bariaburu tanni - tanniha dezitaruti, saisyousupann, .b.Upper "
     ".e.rennziti, .b.Lower .e.rennziti, .b.Lower .e.sennsa-rimiltuto, .b.Upper "
     ".e.sennsa-rimiltutono hyouzini siyousaremasu."},
    {"DIGITAL_VALUE", "_digital_value", true, "",
     "Field Device Variable Value- Digital value that changes magnitude with respect to time "
     "with no user intervention.|fr|Valeur de variable d'instrument- Valeur numérique qui varie "
     "dans le temps sans l'intervention de l'utilisateur.|de|Wert Variable Feldgerät- digitaler "
     "Wert, der sich ohne Zutun des Anwenders zeitweise verändert.|kt|fwi-rudodebaisu bariaburu "
     "- dezitarutiha zikannni ookikukannkeisi yu-za-no kannsyouniha eikyousaremasenn."},
    {"RANGE_UNITS", "_digital_units", true, "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni",
     "Range Unit- Engineering unit to be displayed with the Upper Range Value and Lower Range "
     "Value.|fr|Unité d'échelle- Unité physique à afficher avec les valeurs haute et basse de "
     "l'échelle.|de|Einheit- angezeigte physikal.Einheit mit den Werten für Meßanfang und "
     "Meßende.|kt|rennzi tanni - tanniha .b.Upper .e.rennzitito .b.Lower .e.rennzitino hyouzini "
     "siyousaremasu."},
    {"UPPER_RANGE_VALUE", "_upper_range_value", true, "URV|fr|VHE|de|Meßende|kt|.b.URV.e.",
     "Upper Range Value- Defines the operational endpoint from which the Analog Value, and the "
     "100% point of the Percent Range are derived. In addition, the Upper Range Value defines an "
     "operational endpoint which the alarms associated with the Analog Value, and the alarms "
     "associated with the Digital Value representation are derived.|fr|Valeur haute échelle- "
     "Valeur extrême par rapport à laquelle la valeur analogique, le point 100% de l'échelle et "
     "les alarmes correspondantes sont définis.|de|Meßende- bestimmt den Endpunkt für das "
     "analoge Ausgangssignal und den 100% Punkt des entsprechenden Prozentbereiches. Zusätzlich "
     "bestimmt das Meßende einen Arbeits-Endpunkt von dem die Alarme für den Analogausgang, als "
     "auch für den entsprechenden digitalen Wert erlangt werden.|kt|.b.URV (.e.altupa- rennzi "
     "baryu-) - anarogusyuturyokunitaisuru opere-syonnzyouno enndopoinntonokotode pa-sennto "
     "rennzino 100%ni soutousimasu."},
    {"LOWER_RANGE_VALUE", "_lower_range_value", true, "LRV|fr|VBE|de|Meßanfang|kt|.b.LRV.e.",
     "Lower Range Value- Defines the operational endpoint from which the Analog Value, and the "
     "0% point of the Percent Range are derived. In addition, the Lower Range Value defines an "
     "operational endpoint which the alarms associated with the Analog Value, and the alarms "
     "associated with the Digital Value representation are derived.|fr|Valeur basse échelle- "
     "Valeur extrême par rapport à laquelle la valeur analogique, le point 0% de l'échelle et "
     "les alarmes correspondantes sont définis.|de|Meßanfang- bestimmt den Anfangspunkt für das "
     "analoge Ausgangssignal und den 0% Punkt des entsprechenden Prozentbereiches. Zusätzlich "
     "bestimmt der Meßanfang einen Arbeits-Endpunkt von dem die Alarme für den Analogausgang, "
     "als auch für den entsprechenden digitalen Wert erlangt werden.|kt|.b.LRV (.e.roua- rennzi "
     "baryu-) - anarogusyuturyokunitaisuru opere-syonnzyouno enndopoinntonokotode pa-sennto "
     "rennzino 0%ni soutousimasu."},
    {"PERCENT_RANGE", "input_percent_range", false, "% rnge|fr|% éch|de|% Meßspanne|kt|% rennzi",
     "Percent of Range- Variable that tracks the Digital Value representation with respect to "
     "the range defined by the Lower Range Value and Upper Range Value, for normal operating "
     "modes. The units of this variable are always in percent.|fr|Pourcentage d'échelle- "
     "Variable qui, dans les modes de fonctionnement normaux, suit la représentation numérique "
     "sur l'étendue de mesure définie par les valeurs haute et basse de l'échelle. Cette "
     "variable est toujours exprimée en pourcentage.|de|Prozent Meßspanne- Variable, die den "
     "dig. Wert darstellt mit Bezug zur Meßspanne, die durch Meßanfang und Meßende bestimmt ist. "
     "Für normale Betriebsbedinungen. Die Einheit ist immer Prozent.|kt|%rennzi - no-maru "
     "opere-thinngu mo-dodeno .b.Lower/Upper .e.rennzitiniyoru dezitaruti hyouzidesu. tanniha "
     "tuneni pa-senntodesu."},
    {kSensorUnits, "_digital_units", true, "",
     "Sensor Limit Units and Minimum Span Units- Engineering unit to be displayed with the Upper "
     "Sensor Limit, Lower Sensor Limit, and Minimum Span.|fr|Unité de maxi/mini de gamme et "
     "unité d'étendue de mesure réglée minimum- Unité physique à afficher avec le maxi de gamme, "
     "le mini de gamme et l'étendue de mesure réglée minimum.|de|Einheiten Meßgrenzen des "
     "Sensors und min.Meßspanne- Physikal.Einheit angezeigt mit unterer und oberer "
     "Meßbereichsgrenze und min.Meßspanne.|kt|sennsa-rimiltuto tanni oyobi saisyousupann tanni "
     "- .b.Upper/Lower .e.sennsa-rimiltuto oyobi saisyousupannwo hyouzisurutokino tannidesu."},
    {"UPPER_SENSOR_LIMIT", "_upper_sensor_limit", true,
     "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e.",
     "Upper Sensor Limit Value- Defines the maximum usable value for the Upper Range "
     "Value.|fr|Maxi de gamme de capteur- Valeur maximum qu'on peut donner à la valeur haute de "
     "l'échelle.|de|Wert obere Meßbereichsgrenze- bestimmt den max.nutzbaren Wert für das "
     "Meßende.|kt|.b.USL.e.ti (altupa- sennsa- rimiltutoti) - .b.Upper .e.rennzitide "
     "siyoudekiru saikouno ataiwo simesiteimasu."},
    {"LOWER_SENSOR_LIMIT", "_lower_sensor_limit", true,
     "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e.",
     "Lower Sensor Limit Value- Defines the minimum usable value for the Lower Range "
     "Value.|fr|Mini de gamme de capteur- Valeur maximum qu'on peut donner à la valeur basse de "
     "l'échelle.|de|Wert untere Meßbereichsgrenze- bestimmt den min.nutzbaren Wert für den "
     "Meßanfang.|kt|.b.LSL.e.ti (roua- sennsa- rimiltutoti) - .b.Lower .e.rennzitide "
     "siyoudekiru saisyouno ataiwo simesiteimasu."},
    {"MINIMUM_SPAN", "_minimum_span", true,
     "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann",
     "Minimum Span Value- Defines the smallest allowable difference between the Upper Range "
     "Value and the Lower Range Value.|fr|Etendue de mesure réglée minimum- Ecart minimum "
     "admissible entre les valeurs haute et basse de l'échelle.|de|Wert min.Meßspanne- bestimmt "
     "die kleinste zulässige Differenz zwischen Meßanfang und Meßende.|kt|saisyou supann - "
     ".b.Lower .e.rennzitikara .b.Upper .e.rennzitimadeno siyoudekiru saisyouhabawo "
     "simesiteimasu."},
    {"DAMPING_VALUE", "_damping_value", true, "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu",
     "Damping Value- Damping time constant applied to both the Digital Value representation and "
     "Analog Value of the respective Analog Output. The units of this variable are always in "
     "seconds.|fr|Amortissement- Constante de temps d'amortissement appliquée à la "
     "représentation numérique et à la valeur analogique de la sortie analogique "
     "correspondante. Cette variable est toujours exprimée en secondes.|de|Dämpfungswert- "
     "Dämpfungszeit, die auf den digitalen Ausgangswert als auch auf den entsprechenden analogen "
     "Ausgang wirkt. Die Angabe erfolgt immer in Sekunden.|kt|dannpinngu - dannpinngu taimuha "
     "dezitaruhyouzito anarogusyuturyokunikannkeisuru anarogubaryu-no ryouhouni sayousimasu. "
     "tannihatuneni byoude arawasimasu."},
    {"SENSOR_SERIAL_NUMBER", "_serial_number", true,
     "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.",
     "Sensor Serial Number- Uniquely identifies the sensor from which the Digital Value "
     "representation or Field Device variable is primarily derived.|fr|Numéro de série de "
     "capteur- Identifie de façon unique le capteur pour lequel la représentation numérique ou "
     "la variable d'instrument sont définies.|de|Sensor Seriennummer- bestimmt eindeutig den "
     "Sensor von dem der digitale Wert oder die Variable des Feldgerätes hauptsächlich erlangt "
     "wird."},
    {"ANALOG_VALUE", "ma_analog_output_1_value", false, "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.",
     "Analog Output Value- Value that tracks the Digital Value representation, under normal "
     "operating modes.|fr|Valeur de sortie analogique- Valeur qui suit la représentation "
     "numérique dans les modes de fonctionnement normaux.|de|Wert Analogausgang- Wert der "
     "direkt der digitalen Variable folgt, unter normalen Betriebsbedingungen.|kt|.b.AO "
     "(.e.anarogusyuturyokuti) - no-maru opere-thinngu mo-dodeno dezitarutide hyouzisimasu."},
    {"ALARM_CODE", "ma_analog_output_1_alarm_select", false,
     "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu",
     "Analog Output Alarm Type- Defines how the Analog Output will respond when the Field Device "
     "detects that the Analog Output may not be tracking the associated Field Device Variable. "
     "NOTE- The Digital Value representation may not be determinate.|fr|Type d'alarme de sortie "
     "analogique- Définit la façon dont se comporte la sortie analogique quand l'instrument "
     "détecte qu'il n'est pas certain que la sortie analogique suive la variable d'instrument "
     "correspondante. NOTA- La représentation numérique peut être indéterminée.|de|"
     "Analogausgang Alarmart- bestimmt das Verhalten des Analogausgangs, wenn das Feldgerät "
     "feststellt, daß der Analogausgang möglicherweise nicht mehr in Uebereinstimmung mit der "
     "Variablen des Feldgeräts ist. ANMERKUNG- Der digitale Wert kann unbestimmt sein.|kt|.b.AO "
     ".e.ara-mutaipu (anarogusyuturyoku ara-mutaipu) - anarogusyuturyokuga fwi-rudodebaisu "
     "bariaburuni tuizyuudekinaitokini anarogusyuturyokuwo dousuruka teigisimasu. .b.Note - "
     ".e.dezitaruti hyouziniha eikyousimasenn."},
    {"TRANSFER_FUNCTION", "analog_output_transfer_function", false,
     "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu",
     "Transfer Function- Defines the transformation function that will be applied from the "
     "Field Device Variable to the Analog Output, and Percent Range. The Transfer Function does "
     "not affect the Digital Value representation.|fr|Fonction de transfert- Relation entre la "
     "variable d'instrument et la sortie analogique ou le pourcentage de l'échelle. La fonction "
     "de transfert est sans effet sur la représentation numérique.|de|Uebertragungsfunktion- "
     "bestimmt die Umrechnungsfunktion im Feldgerät zum analogen Ausgang und Prozentwert der "
     "Meßspanne. Die Uebertragungsfunktion beeinflußt den digitalen Wert nicht.|kt|dennsou "
     "taipu - fwi-rudodebaisuno anarogusyuturyokuto pa-senntorennzino dennsou taipuwo "
     "teigisimasu. koreha dezitaruti hyouziniha eikyousimasenn."},
};

struct Record {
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
  c.NewMembers();
  for (const MemberRow& m : kMembers) {
    const std::string variable =
        m.ofRecord ? std::string(record.prefix) + std::string(m.variable) : std::string(m.variable);
    const std::string_view description =
        m.name == kSensorUnits ? record.sensorUnits : m.description;
    c.Member(m.name, variable, description, m.help);
  }
  return c.Done();
}

constexpr std::string_view kAveUnit = "Ave unit";

}  // namespace

CollectionObj CollectionAttrs_sensor1_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(
      Obj, {"sensor1", "Snsr 1 unit", "Snsr1|fr|Capteur 1|de|Meßwert Sensor 1|kt|sennsa-1",
            "Sensor 1 Measurement- Measurement input that receives some analog information."});
}

CollectionObj CollectionAttrs_sensor2_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(
      Obj, {"sensor2", "Snsr 2 unit", "Snsr2|fr|Capteur 2|de|Meßwert Sensor 2|kt|sennsa-2",
            "Sensor 2 Measurement- Measurement input that receives some analog information."});
}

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

CollectionObj CollectionAttrs_sensor_fg_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(Obj, {"first_good", kAveUnit, "1st Good", "First Good."});
}

CollectionObj CollectionAttrs_not_used_measurement(KernelArg, ModelArg, CollectionObj& Obj) {
  return MeasurementCollection(Obj,
                               {"not_used_measurement", kAveUnit, "NUM",
                                "Used for re-mapping PV, SV, TV and QV if they are not used."});
}

}  // namespace items
