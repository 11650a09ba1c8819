// Texts the record variables share with the members of the record collections that name
// them.
#pragma once
#include <string_view>

namespace items::measurement {

// The text names the quantities that share this unit: the digital value, the minimum span, both
// range values and both sensor limits. Damping and percent of range are not among them, since they
// are always in seconds and in percent. Here and below, adjacent literals are joined into one
// string, so a space between words has to stand inside the quotes at the end of a piece.
inline constexpr std::string_view kUnitsHelp =
    "Field Device Variable Unit- Engineering unit to be displayed with the Digital Value "
    "representation, Minimum Span, Upper Range Value, Lower Range Value, Lower Sensor Limit, "
    "and Upper Sensor Limit.|fr|Unité de variable d'instrument- Unité physique à afficher "
    "avec la représentation numérique, l'étendue de mesure réglée minimum, la valeur haute "
    "d'échelle, la valeur basse d'échelle, le maxi de gamme et le mini de gamme.|de|Einheit "
    "Variable Feldgerät- Physikal.Einheit angezeigt mit dem digitalen Wert für "
    "min.Meßspanne, Meßende, Meßanfang, untere Meßbereichsgrenze und obere "
    "Meßbereichsgrenze.|kt|fwi-rudodebaisu bariaburu tanni - tanniha dezitaruti, "
    "saisyousupann, .b.Upper .e.rennziti, .b.Lower .e.rennziti, .b.Lower "
    ".e.sennsa-rimiltuto, .b.Upper .e.sennsa-rimiltutono hyouzini siyousaremasu.";

// Describes a measured value, which changes without the user. The language tags must stay exactly
// as written, bars included, because they alone mark where one language ends and the next begins.
inline constexpr std::string_view kDigitalValueHelp =
    "Field Device Variable Value- Digital value that changes magnitude with respect to time "
    "with no user intervention.|fr|Valeur de variable d'instrument- Valeur numérique qui "
    "varie dans le temps sans l'intervention de l'utilisateur.|de|Wert Variable Feldgerät- "
    "digitaler Wert, der sich ohne Zutun des Anwenders zeitweise "
    "verändert.|kt|fwi-rudodebaisu bariaburu - dezitarutiha zikannni ookikukannkeisi "
    "yu-za-no kannsyouniha eikyousaremasenn.";

// The upper range value is the 100% point of the percent range and the counterpart of
// kLowerRangeValueHelp, so a change of wording in one usually needs the same change in the other.
// The accented letters stand directly in the literals; saving the file in another encoding could
// change their bytes.
inline constexpr std::string_view kUpperRangeValueHelp =
    "Upper Range Value- Defines the operational endpoint from which the Analog Value, and "
    "the 100% point of the Percent Range are derived. In addition, the Upper Range Value "
    "defines an operational endpoint which the alarms associated with the Analog Value, and "
    "the alarms associated with the Digital Value representation are derived.|fr|Valeur "
    "haute échelle- Valeur extrême par rapport à laquelle la valeur analogique, le point "
    "100% de l'échelle et les alarmes correspondantes sont définis.|de|Meßende- bestimmt den "
    "Endpunkt für das analoge Ausgangssignal und den 100% Punkt des entsprechenden "
    "Prozentbereiches. Zusätzlich bestimmt das Meßende einen Arbeits-Endpunkt von dem die "
    "Alarme für den Analogausgang, als auch für den entsprechenden digitalen Wert erlangt "
    "werden.|kt|.b.URV (.e.altupa- rennzi baryu-) - anarogusyuturyokunitaisuru "
    "opere-syonnzyouno enndopoinntonokotode pa-sennto rennzino 100%ni soutousimasu.";

// The lower range value is the 0% point. With a lower value of 0 and an upper value of 200, the
// span is 200 and a digital value of 50 lies at 25% when the transfer function is linear.
inline constexpr std::string_view kLowerRangeValueHelp =
    "Lower Range Value- Defines the operational endpoint from which the Analog Value, and "
    "the 0% point of the Percent Range are derived. In addition, the Lower Range Value "
    "defines an operational endpoint which the alarms associated with the Analog Value, and "
    "the alarms associated with the Digital Value representation are derived.|fr|Valeur "
    "basse échelle- Valeur extrême par rapport à laquelle la valeur analogique, le point 0% "
    "de l'échelle et les alarmes correspondantes sont définis.|de|Meßanfang- bestimmt den "
    "Anfangspunkt für das analoge Ausgangssignal und den 0% Punkt des entsprechenden "
    "Prozentbereiches. Zusätzlich bestimmt der Meßanfang einen Arbeits-Endpunkt von dem die "
    "Alarme für den Analogausgang, als auch für den entsprechenden digitalen Wert erlangt "
    "werden.|kt|.b.LRV (.e.roua- rennzi baryu-) - anarogusyuturyokunitaisuru "
    "opere-syonnzyouno enndopoinntonokotode pa-sennto rennzino 0%ni soutousimasu.";

// The limit bounds the upper range value, not the measured value: with an upper sensor limit of
// 850, an upper range value of 800 is within it and one of 900 is not.
inline constexpr std::string_view kUpperSensorLimitHelp =
    "Upper Sensor Limit Value- Defines the maximum usable value for the Upper Range "
    "Value.|fr|Maxi de gamme de capteur- Valeur maximum qu'on peut donner à la valeur haute "
    "de l'échelle.|de|Wert obere Meßbereichsgrenze- bestimmt den max.nutzbaren Wert für das "
    "Meßende.|kt|.b.USL.e.ti (altupa- sennsa- rimiltutoti) - .b.Upper .e.rennzitide "
    "siyoudekiru saikouno ataiwo simesiteimasu.";

// The mirror of the upper limit: it bounds the lower range value from below. With a lower sensor
// limit of -200, a lower range value of -150 is within it and one of -250 is not.
inline constexpr std::string_view kLowerSensorLimitHelp =
    "Lower Sensor Limit Value- Defines the minimum usable value for the Lower Range "
    "Value.|fr|Mini de gamme de capteur- Valeur maximum qu'on peut donner à la valeur basse "
    "de l'échelle.|de|Wert untere Meßbereichsgrenze- bestimmt den min.nutzbaren Wert für den "
    "Meßanfang.|kt|.b.LSL.e.ti (roua- sennsa- rimiltutoti) - .b.Lower .e.rennzitide "
    "siyoudekiru saisyouno ataiwo simesiteimasu.";

// Used by six of the seven rows of kMinimumSpans, so an edit here shows in all of them. The rule
// compares the two range values: with a minimum span of 10, a range from 20 to 25 is too narrow
// because its span is 5, while 20 to 30 just meets it.
inline constexpr std::string_view kMinimumSpanHelp =
    "Minimum Span Value- Defines the smallest allowable difference between the Upper Range "
    "Value and the Lower Range Value.|fr|Etendue de mesure réglée minimum- Ecart minimum "
    "admissible entre les valeurs haute et basse de l'échelle.|de|Wert min.Meßspanne- "
    "bestimmt die kleinste zulässige Differenz zwischen Meßanfang und Meßende.|kt|saisyou "
    "supann - .b.Lower .e.rennzitikara .b.Upper .e.rennzitimadeno siyoudekiru saisyouhabawo "
    "simesiteimasu.";

// Used for the two sensor rows of kDampingValues; the derived records and the terminal temperature
// have other texts. The statement that the unit is always seconds agrees with the constant unit
// "s" that the damping variables set.
inline constexpr std::string_view kDampingHelp =
    "Damping Value- Damping time constant applied to both the Digital Value representation "
    "and Analog Value of the respective Analog Output. The units of this variable are always "
    "in seconds.|fr|Amortissement- Constante de temps d'amortissement appliquée à la "
    "représentation numérique et à la valeur analogique de la sortie analogique "
    "correspondante. Cette variable est toujours exprimée en secondes.|de|Dämpfungswert- "
    "Dämpfungszeit, die auf den digitalen Ausgangswert als auch auf den entsprechenden "
    "analogen Ausgang wirkt. Die Angabe erfolgt immer in Sekunden.|kt|dannpinngu - "
    "dannpinngu taimuha dezitaruhyouzito anarogusyuturyokunikannkeisuru anarogubaryu-no "
    "ryouhouni sayousimasu. tannihatuneni byoude arawasimasu.";

// Has English, French and German sections but no kt section, unlike the other help texts here.
// Code that splits these strings cannot count on finding all four.
inline constexpr std::string_view kSerialNumberHelp =
    "Sensor Serial Number- Uniquely identifies the sensor from which the Digital Value "
    "representation or Field Device variable is primarily derived.|fr|Numéro de série de "
    "capteur- Identifie de façon unique le capteur pour lequel la représentation numérique "
    "ou la variable d'instrument sont définies.|de|Sensor Seriennummer- bestimmt eindeutig "
    "den Sensor von dem der digitale Wert oder die Variable des Feldgerätes hauptsächlich "
    "erlangt wird.";

// Labels use the same tagged form as help texts, with shortened words. The percent sign is an
// ordinary character of the text in each language.
inline constexpr std::string_view kPercentRangeLabel = "% rnge|fr|% éch|de|% Meßspanne|kt|% rennzi";

// The percentage comes from the digital value's position between the lower and upper range values.
// For a range of 100 to 300, a value of 150 is 50 above the lower end of a span of 200, which is
// 25% with a linear transfer function. The text limits this to normal operating modes.
inline constexpr std::string_view kPercentRangeHelp =
    "Percent of Range- Variable that tracks the Digital Value representation with respect to "
    "the range defined by the Lower Range Value and Upper Range Value, for normal operating "
    "modes. The units of this variable are always in percent.|fr|Pourcentage d'échelle- "
    "Variable qui, dans les modes de fonctionnement normaux, suit la représentation "
    "numérique sur l'étendue de mesure définie par les valeurs haute et basse de l'échelle. "
    "Cette variable est toujours exprimée en pourcentage.|de|Prozent Meßspanne- Variable, "
    "die den dig. Wert darstellt mit Bezug zur Meßspanne, die durch Meßanfang und Meßende "
    "bestimmt ist. Für normale Betriebsbedinungen. Die Einheit ist immer Prozent.|kt|%rennzi "
    "- no-maru opere-thinngu mo-dodeno .b.Lower/Upper .e.rennzitiniyoru dezitaruti "
    "hyouzidesu. tanniha tuneni pa-senntodesu.";

// The French section repeats the English "AO" instead of being left out, so each of the four
// languages has an entry of its own.
inline constexpr std::string_view kAnalogOutputLabel = "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.";

// The alarm type concerns the analog output when it may no longer follow its variable. The closing
// note warns that the digital value may then be undetermined too, so it must not be dropped when
// the text is shortened.
inline constexpr std::string_view kAlarmTypeHelp =
    "Analog Output Alarm Type- Defines how the Analog Output will respond when the Field "
    "Device detects that the Analog Output may not be tracking the associated Field Device "
    "Variable. NOTE- The Digital Value representation may not be determinate.|fr|Type "
    "d'alarme de sortie analogique- Définit la façon dont se comporte la sortie analogique "
    "quand l'instrument détecte qu'il n'est pas certain que la sortie analogique suive la "
    "variable d'instrument correspondante. NOTA- La représentation numérique peut être "
    "indéterminée.|de|Analogausgang Alarmart- bestimmt das Verhalten des Analogausgangs, "
    "wenn das Feldgerät feststellt, daß der Analogausgang möglicherweise nicht mehr in "
    "Uebereinstimmung mit der Variablen des Feldgeräts ist. ANMERKUNG- Der digitale Wert "
    "kann unbestimmt sein.|kt|.b.AO .e.ara-mutaipu (anarogusyuturyoku ara-mutaipu) - "
    "anarogusyuturyokuga fwi-rudodebaisu bariaburuni tuizyuudekinaitokini "
    "anarogusyuturyokuwo dousuruka teigisimasu. .b.Note - .e.dezitaruti hyouziniha "
    "eikyousimasenn.";

// The German section writes a capital U umlaut as "Ue", as do the other German texts here, while
// small umlauts are kept as single letters. A search for the umlaut spelling will miss these
// words.
inline constexpr std::string_view kTransferFunctionLabel =
    "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu";

// The function acts on the analog output and the percent range but leaves the digital value alone.
// With a square root function, for instance, a value at 25% of the span would give 50% output,
// since the root of 0.25 is 0.5, and the digital value would read the same as before.
inline constexpr std::string_view kTransferFunctionHelp =
    "Transfer Function- Defines the transformation function that will be applied from the "
    "Field Device Variable to the Analog Output, and Percent Range. The Transfer Function "
    "does not affect the Digital Value representation.|fr|Fonction de transfert- Relation "
    "entre la variable d'instrument et la sortie analogique ou le pourcentage de l'échelle. "
    "La fonction de transfert est sans effet sur la représentation "
    "numérique.|de|Uebertragungsfunktion- bestimmt die Umrechnungsfunktion im Feldgerät zum "
    "analogen Ausgang und Prozentwert der Meßspanne. Die Uebertragungsfunktion beeinflußt "
    "den digitalen Wert nicht.|kt|dennsou taipu - fwi-rudodebaisuno anarogusyuturyokuto "
    "pa-senntorennzino dennsou taipuwo teigisimasu. koreha dezitaruti hyouziniha "
    "eikyousimasenn.";

}  // namespace items::measurement
