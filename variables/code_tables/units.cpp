// The engineering-unit code table. Rows are grouped by unit family (temperature first, then
// pressure, flows, ...), not by code; the description is the unit's symbol, the help its name.
#include "variables/code_tables/code_table.h"

namespace items {
namespace {

using code_tables::WithGenericEntries;

// Builds the table of engineering units as a compile-time constant and hands it to the code-table
// machinery under the name units_code. The rows written here go through WithGenericEntries, which
// returns them with the generic entries added, so the finished table is longer than the list in
// the braces. The size check after the list then fixes the total, and the macro at the end ties
// the table to its routine. Nothing here runs a lookup or converts a value: a row only joins a
// numeric code to its texts.
constexpr auto kUnitsCode = WithGenericEntries({
    // Temperature
    {32, "degC|fr|°C|de|°C|kt|.b.degC.e.",
     "Degrees Celsius|fr|Degrés Celsius|de|Grad Celsius|kt|.b.Deg .e.serusiusu"},
    {33, "degF|fr|°F|de|°F|kt|.b.degF.e.",
     "Degrees Fahrenheit|fr|Degrés Fahrenheit|de|Grad Fahrenheit|kt|.b.Deg .e.fwa-rennhaito"},
    {34, "degR|fr|°R|de|°R|kt|.b.degR.e.",
     "Degrees Rankine|fr|Degrés Rankine|de|Grad Rankine|kt|.b.Deg .e.rannkinn"},
    {35, "Kelvin|de|Kelvin|kt|.b.Kelvin.e.",
     "Degrees Kelvin|fr|Degrés Kelvin|de|Kelvin|kt|.b.Deg .e.kerubinn"},

    // Pressure
    {1, "inH2O|fr|poH2O|kt|.b.inH2O.e.",
     "Inches of Water at 68 Degrees Fahrenheit|fr|Pouces d'eau à 68 degrés Fahrenheit|de|Inch "
     "Wassersäule bei 68 Grad Fahrenheit|kt|suityuu innti (68 .b.degF.e.)"},
    {2, "inHg|fr|poHg|kt|.b.inHg.e.",
     "Inches of Mercury at 0 Degrees Celsius|fr|Pouces de mercure à 0 degré Celsius|de|Inch "
     "Quecksilbersäule bei 0 Grad Celsius|kt|suiginntyuu innti (0 .b.degC.e.)"},
    {3, "ftH2O|kt|.b.ftH2O.e.",
     "Feet of Water at 68 Degrees Fahrenheit|fr|Pieds d'eau à 68 degrés Fahrenheit|de|Fuß "
     "Wassersäule bei 68 Grad Fahrenheit|kt|suityuu fwi-to (68 .b.degF.e.)"},
    {4, "mmH2O|kt|.b.mmH2O.e.",
     "Millimeters of Water at 68 Degrees Fahrenheit|fr|Millimètres d'eau à 68 degrés "
     "Fahrenheit|de|Millimeter Wassersäule bei 68 Grad Fahrenheit|kt|suityuu mirime-ta- (68 "
     ".b.degF.e.)"},
    {5, "mmHg|kt|.b.mmHg.e.",
     "Millimeters of Mercury at 0 Degrees Celsius|fr|Millimètres de mercure à 0 degré "
     "Celsius|de|Millimeter Quecksilbersäule bei 0 Grad Celsius|kt|suiginntyuu mirime-ta- (0 "
     ".b.degC.e.)"},
    {6, "psi|kt|.b.psi.e.",
     "Pounds Per Square Inch|fr|Livres par pouce carré|de|Pfund per Quadratinch|kt|ponndo pa- "
     "sukuwhea innti"},
    {7, "bar|kt|.b.bar.e.", "Bar|fr|Bar|de|Bar|kt|ba-ru"},
    {8, "mbar|kt|.b.mbar.e.", "Millibar|fr|Millibar|de|Millibar|kt|miriba-ru"},
    {9, "g/Sqcm|fr|g/cm2|de|g/cm2|kt|.b.g/cm2.e.",
     "Grams Per Square Centimeter|fr|Grammes par centimètre carré|de|Gramm pro "
     "Quadratzentimeter|kt|guramu pa- sukuwhea senntime-ta-"},
    {10, "kg/Sqcm|fr|kg/cm2|de|kg/cm2|kt|.b.kg/cm2.e.",
     "Kilograms Per Square Centimeter|fr|Kilogrammes par centimètre carré|de|Kilogramm pro "
     "Quadratzentimeter|kt|kiroguramu pa- sukuwhea senntime-ta-"},
    {11, "Pa|de|Pa|kt|.b.Pa.e.", "Pascals|fr|Pascals|de|Pascal|kt|pasukaru"},
    {12, "kPa|fr|kPa|de|kPa|kt|.b.kPa.e.",
     "Kilopascals|fr|Kilopascals|de|Kilopascal|kt|kiropasukaru"},
    {13, "torr|de|Torr|kt|.b.torr.e.", "Torr|fr|Torr|de|Torr|kt|toru"},
    {14, "atm|de|atm|kt|.b.atm.e.", "Atmospheres|fr|Atmosphères|de|Atmosphären|kt|kiatu"},
    {145, "inH2O @60DegF", "Inches of Water at 60 Degrees Fahrenheit"},
    {237, "MPa|kt|.b.MPa.e.", "Megapascals|fr|Mégapascals|de|Megapascal|kt|megapasukaru"},
    {238, "inH2O @4DegC|fr|poH2O à 4°C|de|inH2O bei 4°C|kt|.b.inH2O @4DegC.e.",
     "Inches of Water at 4 Degrees Celsius|fr|Pouces d'eau à 4 degrés Celsius|de|Inch "
     "Wassersäule bei 4 Grad Celsius|kt|suityuu innti (4 .b.degC.e.)"},
    {239, "mmH2O @4DegC|fr|mmH2O à 4°C|de|mmH2O bei 4°C|kt|.b.mmH2O @4DegC.e.",
     "Millimeters of Water at 4 Degrees Celsius|fr|Millimètres d'eau à 4 degrés "
     "Celsius|de|Millimeter Wassersäule bei 4 Grad Celsius|kt|suityuu mirime-ta- (4 "
     ".b.degC.e.)"},

    // Volumetric flow
    {15, "Cuft/min|fr|pi3/min|de|ft3/min|kt|.b.ft3/min.e.",
     "Cubic Feet Per Minute|fr|Pieds cubes par minute|de|Kubikfuß pro Minute|kt|kyu-biltuku "
     "fwi-to pa- minitto"},
    {16, "gal/min|de|gal/min|kt|.b.gal/min.e.",
     "Gallons Per Minute|fr|Gallons par minute|de|Gallonen pro Minute|kt|garonn pa- minitto"},
    {17, "L/min|fr|l/min|de|l/min|kt|.b.L/min.e.",
     "Liters Per Minute|fr|Litres par minute|de|Liter pro Minute|kt|riltutoru pa- minitto"},
    {18, "Impgal/min|fr|galImp/min|de|brGal/min|kt|.b.Impgal/min.e.",
     "Imperial Gallons Per Minute|fr|Gallons impériaux par minute|de|Britische Gallonen pro "
     "Minute|kt|innperiaru garonn pa- minitto"},
    {19, "Cum/h|fr|m3/h|de|m3/h|kt|.b.m3/h.e.",
     "Cubic Meters Per Hour|fr|Mètres cubes par heure|de|Kubikmeter pro Stunde|kt|kyu-biltuku "
     "me-ta- pa- awa-"},
    {22, "gal/s|de|gal/s|kt|.b.gal/s.e.",
     "Gallons Per Second|fr|Gallons par seconde|de|Gallonen pro Sekunde|kt|garonn pa- "
     "sekonndo"},
    {23, "MMgal/d|fr|Mgal/j|de|Mio gal/d|kt|.b.MMgal/d.e.",
     "Millions of Gallons Per Day|fr|Millions de gallons par jour|de|Millionen Gallonen pro "
     "Tag|kt|hyakumann garonn pa- dei"},
    {24, "L/s|fr|l/s|de|l/s|kt|.b.L/s.e.",
     "Liters Per Second|fr|Litres par seconde|de|Liter pro Sekunde|kt|riltutoru pa- sekonndo"},
    {25, "ML/d|fr|Ml/j|de|Ml/d|kt|.b.ML/d.e.",
     "Millions of Liters Per Day|fr|Millions de litres par jour|de|Millionen Liter pro "
     "Tag|kt|hyakumann riltutoru pa- dei"},
    {26, "Cuft/s|fr|pi3/s|de|ft3/s|kt|.b.ft3/s.e.",
     "Cubic Feet Per Second|fr|Pieds cubes par seconde|de|Kubikfuß pro Sekunde|kt|kyu-biltuku "
     "fwi-to pa- sekonndo"},
    {27, "Cuft/d|fr|pi3/j|de|ft3/d|kt|.b.ft3/d.e.",
     "Cubic Feet Per Day|fr|Pieds cubes par jour|de|Kubikfuß pro Tag|kt|kyu-biltuku fwi-to pa- "
     "dei"},
    {28, "Cum/s|fr|m3/s|de|m3/s|kt|.b.m3/s.e.",
     "Cubic Meters Per Second|fr|Mètres cubes par seconde|de|Kubikmeter pro "
     "Sekunde|kt|kyu-biltuku me-ta- pa- sekonndo"},
    {29, "Cum/d|fr|m3/j|de|m3/d|kt|.b.m3/d.e.",
     "Cubic Meters Per Day|fr|Mètres cubes par jour|de|Kubikmeter pro Tag|kt|kyu-biltuku me-ta- "
     "pa- dei"},
    {30, "Impgal/h|fr|galImp/h|de|brGal/h|kt|.b.Impgal/h.e.",
     "Imperial Gallons Per Hour|fr|Gallons impériaux par heure|de|Britische Gallonen pro "
     "Stunde|kt|innperiaru garonn pa- awa-"},
    {31, "Impgal/d|fr|galImp/j|de|brGal/d|kt|.b.Impgal/d.e.",
     "Imperial Gallons Per Day|fr|Gallons impériaux par jour|de|Britische Gallonen pro "
     "Tag|kt|innperiaru garonn pa- dei"},
    {121, "NmlCum/h|fr|m3n/h|de|Nm3/h|kt|.b.Nml m3/h.e.",
     "Normal cubic meters (at 273.15 degrees Kelvin, 101.325 kilopascals) per hour.|fr|Mètres "
     "cubes normaux (273,15 °K, 101,325 kPa) par heure.|de|Normkubikmeter (bei 273,15 Kelvin, "
     "101,325 Kilopascal) pro Stunde.|kt|no-maru kyu-biltuku me-ta- (.b.at 273.15 deg "
     ".e.kerubinn, 101.325 kiropasukaru) pa- awa-."},
    {122, "NmlL/h|fr|ln/h|de|Nl/h|kt|.b.Nml L/h.e.",
     "Normal liters (at 273.15 degrees Kelvin, 101.325 kilopascals) per hour.|fr|Litres "
     "normaux (273,15 °K, 101,325 kPa) par heure.|de|Normliter (bei 273,15 Kelvin, 101,325 "
     "Kilopascal) pro Stunde.|kt|no-maru riltutoru (.b.at 273.15 deg .e.kerubinn, 101.325 "
     "kiropasukaru) pa- awa-."},
    {123, "StdCuft/min|fr|pi3std/min|de|Std.ft3/min|kt|.b.Std ft3/min.e.",
     "Standard Cubic Feet Per Minute|fr|Pieds cubes standard par minute|de|Standardkubikfuß pro "
     "Minute|kt|sutannda-do kyu-biltuku fwi-to pa- minitto"},
    {130, "Cuft/h|fr|pi3/h|de|ft3/h|kt|.b.ft3/h.e.",
     "Cubic Feet Per Hour|fr|Pieds cubes par heure|de|Kubikfuß pro Stunde|kt|kyu-biltuku fwi-to "
     "pa- awa-"},
    {131, "Cum/min|fr|m3/min|de|m3/min|kt|.b.m3/min.e.",
     "Cubic Meters Per Minute|fr|Mètres cubes par minute|de|Kubikmeter pro "
     "Minute|kt|kyu-biltuku me-ta- pa- minitto"},
    {132, "bbl/s|kt|.b.bbl/s.e.",
     "Barrels Per Second|fr|Barils par seconde|de|Barrel pro Sekunde|kt|bareru pa- sekonndo"},
    {133, "bbl/min|kt|.b.bbl/min.e.",
     "Barrels Per Minute|fr|Barils par minute|de|Barrel pro Minute|kt|bareru pa- minitto"},
    {134, "bbl/h|kt|.b.bbl/h.e.",
     "Barrels Per Hour|fr|Barils par heure|de|Barrel pro Stunde|kt|bareru pa- awa-"},
    {135, "bbl/d|fr|bbl/j|de|bbl/d|kt|.b.bbl/d.e.",
     "Barrels Per Day|fr|Barils par jour|de|Barrel pro Tag|kt|bareru pa- dei"},
    {136, "gal/h|de|gal/h|kt|.b.gal/h.e.",
     "Gallons Per Hour|fr|Gallons par heure|de|Gallonen pro Stunde|kt|garonn pa- awa-"},
    {137, "Impgal/s|fr|galImp/s|de|brGal/s|kt|.b.Impgal/s.e.",
     "Imperial Gallons Per Second|fr|Gallons impériaux par seconde|de|Britische Gallonen pro "
     "Sekunde|kt|innperiaru garonn pa- sekonndo"},
    {138, "L/h|fr|l/h|de|l/h|kt|.b.L/h.e.",
     "Liters Per Hour|fr|Litres par heure|de|Liter pro Stunde|kt|riltutoru pa- awa-"},
    {235, "gal/d|fr|gal/j|de|gal/d|kt|.b.gal/d.e.",
     "Gallons Per Day|fr|Gallons par jour|de|Gallonen pro Tag|kt|garonn pa- dei"},

    // Velocity
    {20, "ft/s|de|ft/s|kt|.b.ft/s.e.",
     "Feet Per Second|fr|Pieds par seconde|de|Fuß pro Sekunde|kt|fwi-to pa- sekonndo"},
    {21, "m/s|de|m/s|kt|.b.m/s.e.",
     "Meters Per Second|fr|Mètres par seconde|de|Meter pro Sekunde|kt|me-ta- pa- sekonndo"},
    {114, "in/s", "Inches Per Second|fr|Pouces par seconde|de|Inch pro Sekunde"},
    {115, "in/min", "Inches Per Minute|fr|Pouces par minute|de|Inch pro Minute"},
    {116, "ft/min", "Feet Per Minute|fr|Pieds par minute|de|Fuß pro Minute"},
    {120, "m/h|de|m/h|kt|.b.m/h.e.",
     "Meters Per Hour|fr|Mètres par heure|de|Meter pro Stunde|kt|me-ta- pa- awa-"},

    // Volume
    {40, "gal|de|gal|kt|.b.gal.e.", "Gallons|fr|Gallons|de|Gallonen|kt|garonn"},
    {41, "L|fr|l|de|l|kt|.b.L.e.", "Liters|fr|Litres|de|Liter|kt|riltutoru"},
    {42, "Impgal|fr|galImp|de|brGal|kt|.b.Impgal.e.",
     "Imperial Gallons|fr|Gallons impériaux|de|Britische Gallonen|kt|innperiaru garonn"},
    {43, "Cum|fr|m3|de|m3|kt|.b.m3.e.",
     "Cubic Meters|fr|Mètres cubes|de|Kubikmeter|kt|kyu-biltuku me-ta-"},
    {46, "bbl|fr|bbl|kt|.b.bbl.e.", "Barrels|fr|Barils|de|Barrel|kt|bareru"},
    {110, "bush|fr|boiss|kt|.b.bush.e.", "Bushels|fr|Boisseaux|de|Scheffel|kt|bultusyeru"},
    {111, "Cuyd|fr|vg3|de|yd3|kt|.b.yd3.e.",
     "Cubic Yards|fr|Verges cubes|de|Kubikyard|kt|kyu-biltuku ya-do"},
    {112, "Cuft|fr|pi3|de|ft3|kt|.b.ft3.e.",
     "Cubic Feet|fr|Pieds cubes|de|Kubikfuß|kt|kyu-biltuku fwi-to"},
    {113, "Cuin|fr|po3|de|in3|kt|.b.in3.e.",
     "Cubic Inches|fr|Pouces cubes|de|Kubikinch|kt|kyu-biltuku innti"},
    {124, "bbl(liq)|fr|bbl(liq)|de|bbl(flüss.)|kt|.b.bbl(liq).e.",
     "Liquid Barrels|fr|Barils de liquide|de|Flüssigkeitsbarrel|kt|rikiltudo bareru"},
    {166, "NmlCum|fr|m3n|de|Nm3|kt|.b.Nml m3.e.",
     "Normal Cubic Meters|fr|Mètres cubes normaux|de|Normkubikmeter|kt|no-maru kyu-biltuku "
     "me-ta-"},
    {167, "NmlL|fr|ln|de|Nl|kt|.b.Nml L.e.",
     "Normal Liters|fr|Litres normaux|de|Normliter|kt|no-maru riltutoru"},
    {168, "StdCuft|fr|pi3std|de|Std.ft3|kt|.b.Std ft3.e.",
     "Standard Cubic Feet|fr|Pieds cubes standard|de|Standardkubikfuß|kt|sutannda-do "
     "kyu-biltuku fwi-to"},
    {236, "hL|fr|hl|de|hl|kt|.b.hL.e.",
     "Hectoliters|fr|Hectolitres|de|Hektoliter|kt|hekutoriltutoru"},

    // Length
    {44, "ft|de|ft|kt|.b.ft.e.", "Feet|fr|Pieds|de|Fuß|kt|fwi-to"},
    {45, "m|de|m|kt|.b.m.e.", "Meters|fr|Mètres|de|Meter|kt|me-ta-"},
    {47, "in|fr|po|de|in|kt|.b.in.e.", "Inches|fr|Pouces|de|Inch|kt|innti"},
    {48, "cm|kt|.b.cm.e.", "Centimeters|fr|Centimètres|de|Zentimeter|kt|senntime-ta-"},
    {49, "mm|kt|.b.mm.e.", "Millimeters|fr|Millimètres|de|Millimeter|kt|mirime-ta-"},

    // Time
    {50, "min|de|min|kt|.b.min.e.", "Minutes|fr|Minutes|de|Minuten|kt|funn"},
    {51, "s|kt|.b.s.e.", "Seconds|fr|Secondes|de|Sekunden|kt|byou"},
    {52, "h|de|h|kt|.b.h.e.", "Hours|fr|Heures|de|Stunden|kt|zikann"},
    {53, "d|fr|j|de|d|kt|.b.d.e.", "Days|fr|Jours|de|Tage|kt|niti"},

    // Mass
    {60, "g|de|g|kt|.b.g.e.", "Grams|fr|Grammes|de|Gramm|kt|guramu"},
    {61, "kg|kt|.b.kg.e.", "Kilograms|fr|Kilogrammes|de|Kilogramm|kt|kiroguramu"},
    {62, "MetTon|fr|t|de|t|kt|.b.t.e.",
     "Metric Tons|fr|Tonnes métriques|de|Metrische Tonnen|kt|me-torikku tonn"},
    {63, "lb|de|lb|kt|.b.lb.e.", "Pounds|fr|Livres|de|Pfund|kt|ponndo"},
    {64, "STon|fr|tc|de|Sh.Ton|kt|.b.STon.e.",
     "Short Tons|fr|Tonnes courtes|de|Short Tons|kt|syo-to tonn"},
    {65, "LTon|de|L.Ton|kt|.b.LTon.e.", "Long Tons|fr|Tonnes longues|de|Long Tons|kt|rongu tonn"},
    {125, "ounce|fr|once|de|Unze|kt|.b.ounce.e.", "Ounces|fr|Onces|de|Unzen"},

    // Mass flow
    {70, "g/s|kt|.b.g/s.e.",
     "Grams Per Second|fr|Grammes par seconde|de|Gramm pro Sekunde|kt|guramu pa- sekonndo"},
    {71, "g/min|de|g/min|kt|.b.g/min.e.",
     "Grams Per Minute|fr|Grammes par minute|de|Gramm pro Minute|kt|guramu pa- minitto"},
    {72, "g/h|de|g/h|kt|.b.g/h.e.",
     "Grams Per Hour|fr|Grammes par heure|de|Gramm pro Stunde|kt|guramu pa- awa-"},
    {73, "kg/s|kt|.b.kg/s.e.",
     "Kilograms Per Second|fr|Kilogrammes par seconde|de|Kilogramm pro Sekunde|kt|kiroguramu "
     "pa- sekonndo"},
    {74, "kg/min|kt|.b.kg/min.e.",
     "Kilograms Per Minute|fr|Kilogrammes par minute|de|Kilogramm pro Minute|kt|kiroguramu pa- "
     "minitto"},
    {75, "kg/h|de|kg/h|kt|.b.kg/h.e.",
     "Kilograms Per Hour|fr|Kilogrammes par heure|de|Kilogramm pro Stunde|kt|kiroguramu pa- "
     "awa-"},
    {76, "kg/d|fr|kg/j|de|kg/d|kt|.b.kg/d.e.",
     "Kilograms Per Day|fr|Kilogrammes par jour|de|Kilogramm pro Tag|kt|kiroguramu pa- dei"},
    {77, "MetTon/min|fr|t/min|de|t/min|kt|.b.t/min.e.",
     "Metric Tons Per Minute|fr|Tonnes métriques par minute|de|Metrische Tonnen pro "
     "Minute|kt|me-torikku tonn pa- minitto"},
    {78, "MetTon/h|fr|t/h|de|t/h|kt|.b.t/h.e.",
     "Metric Tons Per Hour|fr|Tonnes métriques par heure|de|Metrische Tonnen pro "
     "Stunde|kt|me-torikku tonn pa- awa-"},
    {79, "MetTon/d|fr|t/j|de|t/d|kt|.b.t/d.e.",
     "Metric Tons Per Day|fr|Tonnes métriques par jour|de|Metrische Tonnen pro "
     "Tag|kt|me-torikku tonn pa- dei"},
    {80, "lb/s|de|lb/s|kt|.b.lb/s.e.",
     "Pounds Per Second|fr|Livres par seconde|de|Pfund pro Sekunde|kt|ponndo pa- sekonndo"},
    {81, "lb/min|de|lb/min|kt|.b.lb/min.e.",
     "Pounds Per Minute|fr|Livres par minute|de|Pfund pro Minute|kt|ponndo pa- minitto"},
    {82, "lb/h|de|lb/h|kt|.b.lb/h.e.",
     "Pounds Per Hour|fr|Livres par heure|de|Pfund pro Stunde|kt|ponndo pa- awa-"},
    {83, "lb/d|fr|lb/j|de|lb/d|kt|.b.lb/d.e.",
     "Pounds Per Day|fr|Livres par jour|de|Pfund pro Tag|kt|ponndo pa- dei"},
    {84, "STon/min|fr|tc/min|de|Sh.Ton/min|kt|.b.STon/min.e.",
     "Short Tons Per Minute|fr|Tonnes courtes par minute|de|Short Tons pro Minute|kt|syo-to tonn "
     "pa- minitto"},
    {85, "STon/h|fr|tc/h|de|Sh.Ton/h|kt|.b.STon/h.e.",
     "Short Tons Per Hour|fr|Tonnes courtes par heure|de|Short Tons pro Stunde|kt|syo-to tonn "
     "pa- awa-"},
    {86, "STon/d|fr|tc/j|de|Sh.Ton/d|kt|.b.STon/d.e.",
     "Short Tons Per Day|fr|Tonnes courtes par jour|de|Short Tons pro Tag|kt|syo-to tonn pa- "
     "dei"},
    {87, "LTon/h|de|L.Ton/h|kt|.b.LTon/h.e.",
     "Long Tons Per Hour|fr|Tonnes longues par heure|de|Long Tons pro Stunde|kt|rongu tonn pa- "
     "awa-"},
    {88, "LTon/d|fr|tl/j|de|L.Ton/d|kt|.b.LTon/d.e.",
     "Long Tons Per Day|fr|Tonnes longues par jour|de|Long Tons pro Tag|kt|rongu tonn pa- dei"},

    // Density
    {90, "SGU|kt|.b.SGU.e.",
     "Specific Gravity Units|fr|Unités de densité relative|de|Einheiten der relativen "
     "Dichte|kt|hizyuu tanni"},
    {91, "g/Cucm|fr|g/cm3|de|g/cm3|kt|.b.g/cm3.e.",
     "Grams Per Cubic Centimeter|fr|Grammes par centimètre cube|de|Gramm pro "
     "Kubikzentimeter|kt|guramu pa- kyu-biltuku senntime-ta-"},
    {92, "kg/Cum|fr|kg/m3|de|kg/m3|kt|.b.kg/m3.e.",
     "Kilograms Per Cubic Meter|fr|Kilogrammes par mètre cube|de|Kilogramm pro "
     "Kubikmeter|kt|kiroguramu pa- kyu-biltuku me-ta-"},
    {93, "lb/gal|fr|lb/gal|de|lb/gal|kt|.b.lb/gal.e.",
     "Pounds Per Gallon|fr|Livres par gallon|de|Pfund pro Gallone|kt|ponndo pa- garonn"},
    {94, "lb/Cuft|fr|lb/pi3|de|lb/ft3|kt|.b.lb/ft3.e.",
     "Pounds Per Cubic Foot|fr|Livres par pied cube|de|Pfund pro Kubikfuß|kt|ponndo pa- "
     "kyu-biltuku fwi-to"},
    {95, "g/mL|fr|g/ml|de|g/ml|kt|.b.g/mL.e.",
     "Grams Per Milliliter|fr|Grammes par millilitre|de|Gramm pro Milliliter|kt|guramu pa- "
     "miririltutoru"},
    {96, "kg/L|fr|kg/l|de|kg/l|kt|.b.kg/L.e.",
     "Kilograms Per Liter|fr|Kilogrammes par litre|de|Kilogramm pro Liter|kt|kiroguramu pa- "
     "riltutoru"},
    {97, "g/L|fr|g/l|de|g/l|kt|.b.g/L.e.",
     "Grams Per Liter|fr|Grammes par litre|de|Gramm pro Liter|kt|guramu pa- riltutoru"},
    {98, "lb/Cuin|fr|lb/po3|de|lb/in3|kt|.b.lb/in3.e.",
     "Pounds Per Cubic Inch|fr|Livres par pouce cube|de|Pfund pro Kubikinch|kt|ponndo pa- "
     "kyu-biltuku innti"},
    {99, "STon/Cuyd|fr|tc/vg3|de|Sh.Ton/yd3|kt|.b.STon/yd3.e.",
     "Short Tons Per Cubic Yard|fr|Tonnes courtes par verge cube|de|Short Tons pro "
     "Kubikyard|kt|syo-to tonn pa- kyu-biltuku ya-do"},
    {100, "degTwad|fr|°Twad|kt|.b.degTwad.e.",
     "Degrees Twaddell|fr|Degrés Twaddell|de|Grad Twaddell|kt|.b.Deg .e.towaderu"},
    {102, "degBaum hv|fr|°Baumé lourd|kt|.b.degBaum hv.e.",
     "Degrees Baume Heavy|fr|Degrés Baumé lourd|de|Grad Baumé schwer|kt|.b.Deg .e.bo-me "
     "(zyuueki)"},
    {103, "degBaum lt|fr|°Baumé léger|kt|.b.degBaum lt.e.",
     "Degrees Baume Light|fr|Degrés Baumé léger|de|Grad Baumé leicht|kt|.b.Deg .e.bo-me "
     "(keieki)"},
    {104, "degAPI|fr|°API|kt|.b.degAPI.e.", "Degrees API|fr|Degrés API|de|Grad API|kt|.b.API.e.do"},
    {146, "ug/L", "Micrograms Per Liter"},
    {147, "ug/Cum", "Micrograms Per Cubic Meter"},

    // Viscosity
    {54, "cSt|kt|.b.cSt.e.", "Centistokes|fr|Centistokes|de|Zentistokes|kt|senntisuto-kusu"},
    {55, "cP|fr|cP|de|cP|kt|.b.cP.e.", "Centipoise|fr|Centipoises|de|Zentipoise|kt|senntipoazu"},

    // Voltage
    {36, "mV|kt|.b.mV.e.", "Millivolts|fr|Millivolts|de|Millivolt|kt|miriboruto"},
    {58, "V|fr|V|de|V|kt|.b.V.e.", "Volts|fr|Volts|de|Volt|kt|boruto"},

    // Current
    {39, "mA|kt|.b.mA.e.", "Milliamperes|fr|Milliampères|de|Milliampere|kt|miriannpea"},

    // Resistance
    {37, "ohm|de|Ohm|kt|.b.ohm.e.", "Ohms|fr|Ohms|de|Ohm|kt|o-mu"},
    {163, "kO|kt|.b.kO.e.", "Kiloohms|de|Kiloohm|kt|kiroo-mu"},

    // Energy (the megacalorie row stands last)
    {69, "Nm", "Newton Meters|fr|Newtons-mètres|de|Newtonmeter"},
    {89, "datherm|fr|datherm|de|Dekatherm|kt|.b.datherm.e.",
     "Decatherms|fr|Décathermies|de|Dekatherm|kt|dekasa-mu"},
    {126, "ft lbf|de|ft lbf|kt|.b.ft lbf.e.",
     "Foot Pounds Force|fr|Pieds-livres force|de|Fuß-Pfund-Kraft|kt|fwi-to ponndo fwo-su"},
    {128, "kWh|de|kWh|kt|.b.kWh.e.",
     "Kilowatt Hours|fr|Kilowattheures|de|Kilowattstunden|kt|kirowaltutozi"},
    {164, "MJ|de|MJ|kt|.b.MJ.e.", "Megajoules|fr|Mégajoules|de|Megajoule|kt|megazyu-ru"},
    {165, "Btu|de|BTU|kt|.b.Btu.e.",
     "British Thermal Units|de|Britische Wärmeeinheiten|kt|eikoku netutanni"},
    {162, "Mcal|de|Mcal|kt|.b.Mcal.e.",
     "Megacalories|fr|Mégacalories|de|Megakalorien|kt|megakarori-"},

    // Power
    {127, "kW|de|kW|kt|.b.kW.e.", "Kilowatts|fr|Kilowatts|de|Kilowatt|kt|kirowaltuto"},
    {129, "hp|de|hp|kt|.b.hp.e.", "Horsepower|fr|Chevaux-vapeur|de|Pferdestärke|kt|bariki"},
    {140, "Mcal/h|de|Mcal/h|kt|.b.Mcal/h.e.",
     "Megacalories Per Hour|fr|Mégacalories par heure|de|Megakalorien pro "
     "Stunde|kt|megakarori- pa- awa-"},
    {141, "MJ/h|de|MJ/h|kt|.b.MJ/h.e.",
     "Megajoules Per Hour|fr|Mégajoules par heure|de|Megajoule pro Stunde|kt|megazyu-ru pa- "
     "awa-"},
    {142, "Btu/h|de|BTU/h|kt|.b.Btu/h.e.",
     "British Thermal Units Per Hour|fr|Unités thermiques britanniques par heure|de|Britische "
     "Wärmeeinheiten pro Stunde|kt|eikoku netutanni pa- awa-"},

    // Angular velocity
    {117, "deg/s|fr|Degrés/s|de|Grad/s",
     "Degrees per Second- Unit for angular frequency.|fr|Degrés par seconde : unité de "
     "fréquence angulaire.|de|Grad pro Sekunde: Einheit für Winkelfrequenz."},
    {118, "rev/s|fr|tr/s|de|U/s",
     "Revolutions per Second- Unit for angular frequency.|fr|Tours par seconde : unité de "
     "fréquence angulaire.|de|Umdrehungen pro Sekunde: Einheit für Winkelfrequenz."},
    {119, "rpm|fr|tr/min|de|U/min",
     "Revolutions per Minute- Unit for angular frequency.|fr|Tours par minute : unité de "
     "fréquence angulaire.|de|Umdrehungen pro Minute: Einheit für Winkelfrequenz."},

    // Frequency
    {38, "Hz|kt|.b.Hz.e.", "Hertz|fr|Hertz|kt|herutu"},

    // Other units (the last five rows stand after the highest code)
    {56, "uMho|fr|uMho|de|uMho|kt|.b.uMho.e.", "Micromhos|fr|Micromhos|de|Mikromho|kt|maikuro mo-"},
    {57, "%|kt|%", "Percent|fr|Pour-cent|de|Prozent|kt|pa-sennto"},
    {59, "pH|kt|.b.pH.e.", "pH Value|fr|Valeur pH|de|pH-Wert|kt|.b.pH.e.ti"},
    {66, "mS/cm|kt|.b.mS/cm.e.",
     "Millisiemens Per Centimeter|fr|Millisiemens par centimètre|de|Millisiemens pro "
     "Zentimeter|kt|mirizi-mennsu pa- senntime-ta-"},
    {67, "uS/cm|kt|.b.uS/cm.e.",
     "Microsiemens Per Centimeter|fr|Microsiemens par centimètre|de|Mikrosiemens pro "
     "Zentimeter|kt|maikurozi-mennsu pa- senntime-ta-"},
    {68, "N", "Newtons"},
    {101, "degBrix|fr|°Brix|kt|.b.degBrix.e.",
     "Degrees Brix|fr|Degrés Brix|de|Grad Brix|kt|.b.Deg .e.buriltukusu"},
    {105, "% sol-wt|fr|% mat sèche en poids|de|% Festst.-Gewicht|kt|% .b.sol-wt.e.",
     "Percent Solids Per Weight|fr|Pourcentage de matière sèche en poids|de|Prozent "
     "Festkör.n.Gewicht|kt|pa-sennto soriltudo pa- wheito"},
    {106, "% sol-vol|fr|% mat sèche en vol|de|% Festst.-Volumen|kt|% .b.sol-vol.e.",
     "Percent Solids Per Volume|fr|Pourcentage de matière sèche en volume|de|Prozent "
     "Festkör.n.Volumen|kt|pa-sennto soriltudo pa- boryu-mu"},
    {107, "degBall|fr|°Balling|kt|.b.degBall.e.",
     "Degrees Balling|fr|Degrés Balling|de|Grad Balling|kt|.b.Deg .e.baringu"},
    {108, "proof/vol|fr|titre/vol|kt|.b.proof/vol.e.",
     "Proof Per Volume|fr|Titre alcoométrique en volume|de|Proof pro Volumen|kt|puru-fu pa- "
     "boryu-mu"},
    {109, "proof/mass|fr|titre/masse|kt|.b.proof/mass.e.",
     "Proof Per Mass|fr|Titre alcoométrique en masse|de|Proof pro Masse|kt|puru-fu pa- masu"},
    {139, "ppm|de|ppm|kt|.b.ppm.e.",
     "Parts Per Million|fr|Parties par million|de|Teile pro Million|kt|hyakumannbunnritu"},
    {143, "deg",
     "Degrees- Unit for angle.|fr|Degrés : unité d'angle.|de|Grad: Einheit für Winkel."},
    {144, "rad", "Radians"},
    {148, "%Cs", "Percent Consistency"},
    {149, "Vol%", "Volume Percent"},
    {154, "mL/L", "Milliliters Per Liter"},
    {155, "uL/L", "Microliters Per Liter"},
    {161, "%LEL", "Percent of Lower Explosion Level"},
    {169, "ppb", "Parts Per Billion"},
    {150, "% Stm Qual|fr|% qual vap|de|% Dampfqual.|kt|% .b.Stm Qual.e.",
     "Percent Steam Quality|fr|Pourcentage de qualité de vapeur|de|Prozent "
     "Dampfqualität|kt|pa-sennto suti-mu kuorithi-"},
    {151, "ft.in16|fr|ft.en16|kt|.b.ft.in16.e.", ""},
    {152, "Cuft/lb|fr|pi3/lb|de|ft3/lb|kt|.b.ft3/lb.e.",
     "Cubic Feet Per Pound|fr|Pieds cubes par livre|de|Kubikfuß pro Pfund|kt|kyu-biltuku "
     "fwi-to pa- ponndo"},
    {153, "pF|kt|.b.pF.e.", "Picofarads|fr|Picofarads|de|Pikofarad|kt|pikofwarado"},
    {160, "% plato|fr|% Plato|de|% Plato|kt|% .b.plato.e.",
     "Percent Plato|fr|Pourcentage Plato|de|Prozent Plato|kt|pa-sennto purato-"},
});
// Catches a row lost or added by accident, at compile time. The list above has 170 rows and
// WithGenericEntries brings the total to 174, so it contributes four. Adding one unit means
// raising this number to 175 in the same change. The check sees only the count: a mistyped code,
// or one row replaced by a copy of another, still gives 174 and passes.
static_assert(kUnitsCode.size() == 174);

}  // namespace

// Stands outside the unnamed namespace on purpose of linkage: kUnitsCode is local to this source
// file and cannot be named from another one, so the routine made for units_code is the table's way
// out. Other definitions refer to code tables by such names, as the analog output's transfer
// function does with transfer_function_code, so renaming units_code means finding its uses as text
// too.
CODE_TABLE_ROUTINE(units_code, kUnitsCode)

}  // namespace items
