// The code tables: the sixteen enumerated code-table variables and the multilingual texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "call_log.h"
#include "fixture.h"
#include "host/classes.h"
#include "stage.h"
#include "text_rules.h"

namespace {

using platform::ComPtr;
using testing_support::HostTest;
using json = nlohmann::json;

// ---- helpers -------------------------------------------------------------------------------

struct Entry {
  int value;
  // The multilingual text as the host holds it: the default text first, then tagged variants, as
  // in "Linear|fr|Linéaire|de|Linear|kt|rinia".
  std::string description;
  // Same form as the description; an entry without help has the empty string here, not a missing
  // field.
  std::string help;
};

// Keeps the order of the JSON array, which the order checks on the tables rely on. An entry that
// lacks one of its three fields makes at() throw, which fails the test that runs.
std::vector<Entry> EntriesOf(const json& item) {
  std::vector<Entry> out;
  // A variable without a type, or whose type has no enumerated values, gives an empty list rather
  // than an exception, so a caller has to check the size before it uses front() or back().
  if (!item.contains("Type") || !item["Type"].contains("EnumValues")) return out;
  for (const json& e : item["Type"]["EnumValues"])
    out.push_back({e.at("Value").get<int>(), e.at("Description").get<std::string>(),
                   e.at("Help").get<std::string>()});
  return out;
}

// For look-up by code. emplace keeps the first entry of a value and drops later ones, so a
// duplicate can't be seen in the map; the check for values given twice has to work on the vector.
std::map<int, Entry> ByValue(const std::vector<Entry>& entries) {
  std::map<int, Entry> out;
  for (const Entry& e : entries) out.emplace(e.value, e);
  return out;
}

// The member a log line names ("IHartVarType.put_Size" of "IHartVarType.put_Size(1)").
std::string Member(const std::string& line) {
  // If the line has no parenthesis, find gives npos and substr returns the line whole.
  return line.substr(0, line.find('('));
}

// The indices count from 0 and ascend, so front() is the first call of the member and back() the
// last. Names are compared whole: a member whose name merely begins with the one asked for is not
// counted.
std::vector<std::size_t> Positions(const std::vector<std::string>& log, const std::string& member) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (Member(log[i]) == member) at.push_back(i);
  return at;
}

// Joins the variant tags with "+" in the order Variants gives them: "Hi|fr|Haut|de|Hoch" becomes
// "fr+de", and a text with only its default part becomes "none". The result is compared as a
// string, so expected values must spell the tags in the same order.
std::string Tags(const std::string& text) {
  std::string out;
  for (const std::string& t : text_rules::Variants(text)) out += (out.empty() ? "" : "+") + t;
  return out.empty() ? "none" : out;
}

// ---- the sixteen tables --------------------------------------------------------------------

struct Table {
  const char* name;
  std::size_t entries;
  // Value of the entry added first, which need not be the smallest: units_code starts with 32
  // although it also has the code 1.
  int first;
  int last;
  // Expected both as the type's MaxEnumValue and as the largest value found among the entries.
  int max;
};

// One row for each of the sixteen tables. The entry counts add up to 472, from which the last test
// of the file derives the least number of texts it must see; a table that gains or loses an entry
// needs its row changed here.
constexpr Table kTables[] = {
    {"unique_device_type_code", 3, 0, 254, 254},       {"korvanth_model_code", 39, 1, 45, 45},
    {"korvanth_analytical_model_code", 8, 6, 81, 81},  {"zelvik_model_code", 3, 8, 15, 15},
    {"tarnelflux_model_code", 4, 7, 30, 30},           {"units_code", 174, 32, 253, 253},
    {"transfer_function_code", 14, 0, 253, 253},       {"material_code", 47, 0, 253, 253},
    {"alarm_selection_code", 7, 0, 253, 253},          {"write_protect_code", 6, 0, 253, 253},
    {"company_identification_code", 144, 1, 253, 253}, {"burst_mode_control_code", 6, 0, 253, 253},
    {"physical_signaling_codes", 5, 0, 6, 6},          {"flag_assignment", 3, 1, 4, 4},
    {"operating_mode_code", 5, 0, 253, 253},           {"analog_output_numbers_code", 4, 1, 4, 4},
};

using CodeTableTest = HostTest;

TEST_F(CodeTableTest, EveryTableHasItsEntriesLargestValueAndClassFlag) {
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    const json item = Evaluated(t.name);
    // Read right after the evaluation, so that it holds the calls of this table's request; the
    // checks at the end of the loop body work on positions in it.
    const std::vector<std::string> log = host().Log();
    const json& type = item.at("Type");
    EXPECT_EQ(type.at("TypeCode"), 4);
    EXPECT_EQ(type.at("Size"), 1);
    EXPECT_EQ(type.at("MaxEnumValue"), t.max);
    const std::vector<Entry> entries = EntriesOf(item);
    // Fatal on a wrong count, because front() and back() below are undefined on an empty vector.
    ASSERT_EQ(entries.size(), t.entries);
    EXPECT_EQ(entries.front().value, t.first);
    EXPECT_EQ(entries.back().value, t.last);
    // Starts below every valid code, so that a table whose only value was 0 would still give 0.
    int largest = -1;
    std::set<int> seen;
    for (const Entry& e : entries) {
      largest = std::max(largest, e.value);
      // insert reports false in second when the value is already in the set, which is how a code
      // given twice shows up.
      EXPECT_TRUE(seen.insert(e.value).second) << "value " << e.value << " twice";
      EXPECT_FALSE(e.description.empty()) << e.value;
    }
    EXPECT_EQ(largest, t.max) << "MaxEnumValue is the largest value";
    // The units come by family (32 to 35, then 1 to 14, 145 and so on), so only the other fifteen
    // tables must ascend. Their order has its own test against kUnitOrder.
    if (std::string(t.name) != "units_code") {
      EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                 [](const Entry& a, const Entry& b) { return a.value < b.value; }))
          << "entries in ascending order";
    }
    // Class 12 is the only one left set: whatever flags stood before, the request clears them.
    EXPECT_EQ(item.at("Classes"), json::array({12}));
    // These keys must be absent from the item's JSON, not merely empty: a code table writes its
    // type and its classes and leaves the other properties alone.
    for (const char* unwritten :
         {"Label", "Help", "Handling", "Validity", "ConstantUnit", "EditActions"})
      EXPECT_FALSE(item.contains(unwritten)) << unwritten;

    // The largest value comes before the first entry; the class flags after the last one.
    const auto max = Positions(log, "IHartVarType.put_MaxEnumValue");
    const auto created = Positions(log, "create HartEnumValue");
    const auto added = Positions(log, "IHartVarType.AddEnumValue");
    const auto classes = Positions(log, "IHartVariable.get_Classes");
    // The four sizes are fatal checks since the comparisons below take front() and back() of these
    // lists.
    ASSERT_EQ(max.size(), 1u);
    ASSERT_EQ(created.size(), t.entries);
    ASSERT_EQ(added.size(), t.entries);
    // The class set is fetched twice, once to clear the flags and once to set the table's own.
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_LT(max.front(), created.front());
    EXPECT_LT(added.back(), classes.front());
    // Thirteen calls clear the flags 0 to 12 and one more sets flag 12, which makes 14.
    EXPECT_EQ(Positions(log, "IHartClassSet.SetClass").size(), 14u);
    EXPECT_TRUE(Positions(log, "IHartVariable.SetHandling").empty());
    EXPECT_EQ(log.back(), "IHartClassSet.SetClass(12, true)");
  }
}

// Value 250 decides whether a table carries the generic codes; one that has it must have 251, 252
// and 253 too, with the same texts byte for byte.
TEST_F(CodeTableTest, GenericCodesShareTheirTextsAndHaveNoHelp) {
  const std::map<int, std::string> generic = {
      {250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
      {251, "None|fr|Néant|de|Kein|kt|nasi"},
      {252, "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn"},
      {253, "Spcl|fr|Spécial|de|Sonder|kt|supesyaru"},
  };
  int tablesWithThem = 0;
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    const auto entries = ByValue(EntriesOf(Evaluated(t.name)));
    // A table may have 253 without the others. The device types do, with 0, 253 and 254, so they
    // are passed over here and looked at after the loop.
    if (!entries.count(250)) continue;
    ++tablesWithThem;
    for (const auto& [value, text] : generic) {
      // Fatal, since at() on a missing value would throw and hide which code was absent.
      ASSERT_TRUE(entries.count(value)) << value;
      EXPECT_EQ(entries.at(value).description, text);
      EXPECT_EQ(entries.at(value).help, "");
    }
  }
  // Guards the loop against passing by skipping: units, transfer function, material, alarm
  // selection, write protect, company, burst mode and operating mode make the eight.
  EXPECT_EQ(tablesWithThem, 8);
  // The same "Spcl" text stands for 253 of the device types and 6 of the physical signalling.
  EXPECT_EQ(ByValue(EntriesOf(Evaluated("unique_device_type_code"))).at(253).description,
            generic.at(253));
  EXPECT_EQ(ByValue(EntriesOf(Evaluated("physical_signaling_codes"))).at(6).description,
            generic.at(253));
}

// A null help leaves the help unchecked, while "" demands that the entry's help be empty; the two
// must not be swapped when a row is added.
struct GivenRow {
  const char* table;
  int value;
  const char* description;
  const char* help;  // nullptr: not fixed
};

// Rows whose texts are fixed byte for byte (the borrowed ones among them).
constexpr GivenRow kGivenRows[] = {
    {"unique_device_type_code", 0, "ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e.", ""},
    {"unique_device_type_code", 254, "Expansion|fr|Expansion|de|Expansion|kt|kakutyou", ""},
    {"alarm_selection_code", 0, "Hi|fr|Haut|de|Hoch", "High|fr|Haut|de|Hoch|kt|hai"},
    {"alarm_selection_code", 239,
     "Hold last out valu|fr|Figer der val sortie|de|L.Wert Ausg.geh.|kt|saisinn ho-rudoti",
     "Hold Last Output Value|fr|Conserver la dernière valeur de sortie|de|Letzt.Wert "
     "Ausg.gehalt|kt|saigono syuturyokutiwo ho-rudo"},
    {"write_protect_code", 0, "No|fr|Non|de|Nein|kt|.b.No.e.",
     "Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgesch.|kt|"
     "kakikomikinnsini naltuteimasenn"},
    {"write_protect_code", 1, "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",
     "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
    {"burst_mode_control_code", 0, "Off|fr|Arrêt|de|Aus|kt|.b.Off.e.", ""},
    {"burst_mode_control_code", 1, "On|fr|Marche|de|Ein|kt|.b.On.e.", ""},
    {"physical_signaling_codes", 0,
     "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu", ""},
    {"physical_signaling_codes", 2, "RS-485|fr|RS 485|kt|.b.RS-485.e.", ""},
    {"physical_signaling_codes", 3, "RS-232|fr|RS 232|de|RS-232|kt|.b.RS-232.e.",
     "Standards designation.|fr|Désignation standard.|de|Standard Schnittstelle.|kt|hyouzyunn "
     "meisyou"},
    {"flag_assignment", 1,
     "Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu",
     "Multi Sensor Field Device|fr|Instrument multicapteur|de|Mehrfachsensor Feldgerät|kt|"
     "marutisennsa- fwi-rudodebaisu"},
    {"flag_assignment", 2,
     "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung "
     "benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto",
     ""},
    {"flag_assignment", 4,
     "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi "
     "debaisu",
     ""},
    {"operating_mode_code", 0, "Normal|fr|Normal|kt|no-maru", ""},
    {"analog_output_numbers_code", 4, "AO4|fr|Sortie ana 4|de|Analogausgang 4|kt|.b.AO4.e.",
     "Analog Output 4|fr|Sortie analogique 4|de|Analogausgang 4|kt|anarogusyuturyoku 4"},
    {"transfer_function_code", 0, "Linear|fr|Linéaire|de|Linear|kt|rinia",
     "Linear|fr|Linéaire|kt|rinia"},
    {"transfer_function_code", 5, "Square|fr|Carré|de|Quadrat", "Square"},
    {"transfer_function_code", 230, "discrete (switch)", "Discrete (Switch)- binary on/off"},
    {"material_code", 5, "Tantalum|fr|Tantale|de|Tantal|kt|tanntaru",
     "Tantalum|fr|Tantale|de|Tantal|kt|tanntaru"},
    {"material_code", 27, "FEP|de|FEP|kt|.b.FEP.e.",
     "Perfluoraethylenpropylene.|fr|Poly(éthylène/propylène) perfluoré.|de|"
     "Perfluoräthylenpropylen."},
    {"material_code", 38, "Aflas", "Aflas"},
    {"material_code", 234, "PTFE/Hastelloy",
     "Poly Tetra Fluoro Ethylene/Hastelloy- Type of O-Ring material, known as Turcon Variseal "
     "H."},
    {"material_code", 239, "Monel-400|de|Monel-400|kt|moneru-400", "Monel 400|kt|moneru 400"},
    {"units_code", 32, "degC|fr|°C|de|°C|kt|.b.degC.e.",
     "Degrees Celsius|fr|Degrés Celsius|de|Grad Celsius|kt|.b.Deg .e.serusiusu"},
    {"units_code", 33, "degF|fr|°F|de|°F|kt|.b.degF.e.", nullptr},
    {"units_code", 34, "degR|fr|°R|de|°R|kt|.b.degR.e.", nullptr},
    {"units_code", 35, "Kelvin|de|Kelvin|kt|.b.Kelvin.e.",
     "Degrees Kelvin|fr|Degrés Kelvin|de|Kelvin|kt|.b.Deg .e.kerubinn"},
    {"units_code", 36, "mV|kt|.b.mV.e.", nullptr},
    {"units_code", 37, "ohm|de|Ohm|kt|.b.ohm.e.", nullptr},
    {"units_code", 6, "psi|kt|.b.psi.e.",
     "Pounds Per Square Inch|fr|Livres par pouce carré|de|Pfund per Quadratinch|kt|ponndo pa- "
     "sukuwhea innti"},
    {"units_code", 46, "bbl|fr|bbl|kt|.b.bbl.e.", "Barrels|fr|Barils|de|Barrel|kt|bareru"},
    {"units_code", 145, "inH2O @60DegF", "Inches of Water at 60 Degrees Fahrenheit"},
    {"units_code", 121, "NmlCum/h|fr|m3n/h|de|Nm3/h|kt|.b.Nml m3/h.e.",
     "Normal cubic meters (at 273.15 degrees Kelvin, 101.325 kilopascals) per hour.|fr|Mètres "
     "cubes normaux (273,15 °K, 101,325 kPa) par heure.|de|Normkubikmeter (bei 273,15 Kelvin, "
     "101,325 Kilopascal) pro Stunde.|kt|no-maru kyu-biltuku me-ta- (.b.at 273.15 deg "
     ".e.kerubinn, 101.325 kiropasukaru) pa- awa-."},
    {"units_code", 117, "deg/s|fr|Degrés/s|de|Grad/s",
     "Degrees per Second- Unit for angular frequency.|fr|Degrés par seconde : unité de fréquence "
     "angulaire.|de|Grad pro Sekunde: Einheit für Winkelfrequenz."},
    {"units_code", 57, "%|kt|%", "Percent|fr|Pour-cent|de|Prozent|kt|pa-sennto"},
    {"units_code", 105, "% sol-wt|fr|% mat sèche en poids|de|% Festst.-Gewicht|kt|% .b.sol-wt.e.",
     "Percent Solids Per Weight|fr|Pourcentage de matière sèche en poids|de|Prozent "
     "Festkör.n.Gewicht|kt|pa-sennto soriltudo pa- wheito"},
    {"units_code", 151, "ft.in16|fr|ft.en16|kt|.b.ft.in16.e.", ""},
    {"company_identification_code", 38, "Korvanth|kt|ko-ruvanto", ""},
};

// Each table is evaluated once, at its first row, and kept in a map for the rows that follow, so
// rows may stand in any order.
TEST_F(CodeTableTest, GivenRowsReachTheHostByteForByte) {
  std::map<std::string, std::map<int, Entry>> tables;
  for (const GivenRow& row : kGivenRows) {
    SCOPED_TRACE(std::string(row.table) + " " + std::to_string(row.value));
    if (!tables.count(row.table)) tables[row.table] = ByValue(EntriesOf(Evaluated(row.table)));
    // A reference into the map, not a copy; the table is sure to be there after the line above.
    const auto& entries = tables[row.table];
    ASSERT_TRUE(entries.count(row.value));
    EXPECT_EQ(entries.at(row.value).description, row.description);
    // Must be tested before the comparison, which would otherwise compare a std::string with a
    // null pointer.
    if (row.help) {
      EXPECT_EQ(entries.at(row.value).help, row.help);
    }
  }
}

// ---- units_code ----------------------------------------------------------------------------

struct UnitRow {
  int code;
  // Only the default text, the part before the first tagged variant: for code 32 that is "degC"
  // out of "degC|fr|°C|de|°C|kt|.b.degC.e.".
  const char* symbol;
};

// The twenty families in the order added, each with its codes and default descriptions.
constexpr UnitRow kUnitOrder[] = {
    {32, "degC"},
    {33, "degF"},
    {34, "degR"},
    {35, "Kelvin"},
    // pressure
    {1, "inH2O"},
    {2, "inHg"},
    {3, "ftH2O"},
    {4, "mmH2O"},
    {5, "mmHg"},
    {6, "psi"},
    {7, "bar"},
    {8, "mbar"},
    {9, "g/Sqcm"},
    {10, "kg/Sqcm"},
    {11, "Pa"},
    {12, "kPa"},
    {13, "torr"},
    {14, "atm"},
    {145, "inH2O @60DegF"},
    {237, "MPa"},
    {238, "inH2O @4DegC"},
    {239, "mmH2O @4DegC"},
    // volumetric flow
    {15, "Cuft/min"},
    {16, "gal/min"},
    {17, "L/min"},
    {18, "Impgal/min"},
    {19, "Cum/h"},
    {22, "gal/s"},
    {23, "MMgal/d"},
    {24, "L/s"},
    {25, "ML/d"},
    {26, "Cuft/s"},
    {27, "Cuft/d"},
    {28, "Cum/s"},
    {29, "Cum/d"},
    {30, "Impgal/h"},
    {31, "Impgal/d"},
    {121, "NmlCum/h"},
    {122, "NmlL/h"},
    {123, "StdCuft/min"},
    {130, "Cuft/h"},
    {131, "Cum/min"},
    {132, "bbl/s"},
    {133, "bbl/min"},
    {134, "bbl/h"},
    {135, "bbl/d"},
    {136, "gal/h"},
    {137, "Impgal/s"},
    {138, "L/h"},
    {235, "gal/d"},
    // velocity
    {20, "ft/s"},
    {21, "m/s"},
    {114, "in/s"},
    {115, "in/min"},
    {116, "ft/min"},
    {120, "m/h"},
    // volume
    {40, "gal"},
    {41, "L"},
    {42, "Impgal"},
    {43, "Cum"},
    {46, "bbl"},
    {110, "bush"},
    {111, "Cuyd"},
    {112, "Cuft"},
    {113, "Cuin"},
    {124, "bbl(liq)"},
    {166, "NmlCum"},
    {167, "NmlL"},
    {168, "StdCuft"},
    {236, "hL"},
    // length
    {44, "ft"},
    {45, "m"},
    {47, "in"},
    {48, "cm"},
    {49, "mm"},
    // time
    {50, "min"},
    {51, "s"},
    {52, "h"},
    {53, "d"},
    // mass
    {60, "g"},
    {61, "kg"},
    {62, "MetTon"},
    {63, "lb"},
    {64, "STon"},
    {65, "LTon"},
    {125, "ounce"},
    // mass flow
    {70, "g/s"},
    {71, "g/min"},
    {72, "g/h"},
    {73, "kg/s"},
    {74, "kg/min"},
    {75, "kg/h"},
    {76, "kg/d"},
    {77, "MetTon/min"},
    {78, "MetTon/h"},
    {79, "MetTon/d"},
    {80, "lb/s"},
    {81, "lb/min"},
    {82, "lb/h"},
    {83, "lb/d"},
    {84, "STon/min"},
    {85, "STon/h"},
    {86, "STon/d"},
    {87, "LTon/h"},
    {88, "LTon/d"},
    // density
    {90, "SGU"},
    {91, "g/Cucm"},
    {92, "kg/Cum"},
    {93, "lb/gal"},
    {94, "lb/Cuft"},
    {95, "g/mL"},
    {96, "kg/L"},
    {97, "g/L"},
    {98, "lb/Cuin"},
    {99, "STon/Cuyd"},
    {100, "degTwad"},
    {102, "degBaum hv"},
    {103, "degBaum lt"},
    {104, "degAPI"},
    {146, "ug/L"},
    {147, "ug/Cum"},
    // viscosity, voltage, current, resistance
    {54, "cSt"},
    {55, "cP"},
    {36, "mV"},
    {58, "V"},
    {39, "mA"},
    {37, "ohm"},
    {163, "kO"},
    // energy (ends 164, 165, 162)
    {69, "Nm"},
    {89, "datherm"},
    {126, "ft lbf"},
    {128, "kWh"},
    {164, "MJ"},
    {165, "Btu"},
    {162, "Mcal"},
    // power, angular velocity, frequency
    {127, "kW"},
    {129, "hp"},
    {140, "Mcal/h"},
    {141, "MJ/h"},
    {142, "Btu/h"},
    {117, "deg/s"},
    {118, "rev/s"},
    {119, "rpm"},
    {38, "Hz"},
    // other units (up to 169, then 150 to 160)
    {56, "uMho"},
    {57, "%"},
    {59, "pH"},
    {66, "mS/cm"},
    {67, "uS/cm"},
    {68, "N"},
    {101, "degBrix"},
    {105, "% sol-wt"},
    {106, "% sol-vol"},
    {107, "degBall"},
    {108, "proof/vol"},
    {109, "proof/mass"},
    {139, "ppm"},
    {143, "deg"},
    {144, "rad"},
    {148, "%Cs"},
    {149, "Vol%"},
    {154, "mL/L"},
    {155, "uL/L"},
    {161, "%LEL"},
    {169, "ppb"},
    {150, "% Stm Qual"},
    {151, "ft.in16"},
    {152, "Cuft/lb"},
    {153, "pF"},
    {160, "% plato"},
    // special codes
    {250, "Not used"},
    {251, "None"},
    {252, "Unknown"},
    {253, "Spcl"},
};

// Compares position by position, so an entry moved within its family fails as much as one moved to
// another family. The texts of the variants are not compared here.
TEST_F(CodeTableTest, UnitsComeInFamilyOrderWithTheirSymbols) {
  const std::vector<Entry> entries = EntriesOf(Evaluated("units_code"));
  // Checks the expected list itself, so that a row lost from kUnitOrder is told apart from an
  // entry the component does not add.
  ASSERT_EQ(std::size(kUnitOrder), 174u);
  ASSERT_EQ(entries.size(), std::size(kUnitOrder));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].value, kUnitOrder[i].code) << "position " << i;
    EXPECT_EQ(text_rules::DefaultText(entries[i].description), kUnitOrder[i].symbol)
        << "code " << entries[i].value;
  }
  // Exactly the codes 1 to 155, 160 to 169, 235 to 239 and 250 to 253 have an entry.
  std::set<int> expected;
  // Both ends belong to each range: 155 + 10 + 5 + 4 codes make the 174 entries.
  for (auto [from, to] : {std::pair{1, 155}, {160, 169}, {235, 239}, {250, 253}})
    for (int c = from; c <= to; ++c) expected.insert(c);
  std::set<int> present;
  for (const Entry& e : entries) present.insert(e.value);
  // Equality of the sets finds both a missing code and an additional one.
  EXPECT_EQ(present, expected);
}

// Which variants each row's description and help carry; every row not listed carries all
// three in both texts.
struct VariantList {
  // Spelled the way Tags returns it ("de+kt", "none"), as the two are compared as strings. The
  // help lists also use "empty", which the test puts in place of Tags for an empty help.
  const char* tags;
  std::vector<int> codes;
};

// Only the exceptions are listed, 97 of the 174 codes; the other 77 carry fr, de and kt. A code
// should stand in one list only, as a later list overrides an earlier one in Expected.
const std::vector<VariantList> kUnitDescriptionVariants = {
    {"de+kt",
     {11, 13, 14, 16, 20, 21,  22,  35,  37,  40,  44,  45,  50,  52,  60,  63,  65,  71, 72,
      75, 80, 81, 82, 87, 120, 126, 127, 128, 129, 136, 139, 140, 141, 142, 162, 164, 165}},
    {"kt", {3,  4,  5,  6,  7,  8,  36, 38, 39,  48,  49,  51,  54,  57,
            59, 61, 66, 67, 70, 73, 74, 90, 132, 133, 134, 153, 163, 237}},
    {"fr+kt", {1, 2, 46, 100, 101, 102, 103, 104, 107, 108, 109, 110, 151}},
    {"fr+de", {117, 118, 119}},
    {"none", {68, 69, 114, 115, 116, 143, 144, 145, 146, 147, 148, 149, 154, 155, 161, 169}},
};

// 28 exceptions, which leaves 146 helps with all three variants. The special codes and 151 have no
// help at all, which is kept apart from a help with only a default text ("none").
const std::vector<VariantList> kUnitHelpVariants = {
    {"fr+de", {69, 114, 115, 116, 117, 118, 119, 125, 143}},
    {"de+kt", {163, 165}},
    {"fr+kt", {38}},
    {"none", {68, 144, 145, 146, 147, 148, 149, 154, 155, 161, 169}},
    {"empty", {151, 250, 251, 252, 253}},
};

// Gives every code of kUnitOrder the full set first, then lets the lists overwrite it. Code 38,
// for one, starts as "fr+de+kt" and ends as "kt" for descriptions and "fr+kt" for helps.
std::map<int, std::string> Expected(const std::vector<VariantList>& lists) {
  std::map<int, std::string> out;
  for (const UnitRow& row : kUnitOrder) out[row.code] = "fr+de+kt";
  for (const VariantList& l : lists)
    for (int code : l.codes) out[code] = l.tags;
  return out;
}

// Checks each row against the lists, then the totals over all rows. The totals are written out
// separately, so a change made to both the component's texts and the lists still has to be
// confirmed in the counts.
TEST_F(CodeTableTest, EachUnitRowCarriesItsVariants) {
  const std::vector<Entry> entries = EntriesOf(Evaluated("units_code"));
  const auto description = Expected(kUnitDescriptionVariants);
  const auto help = Expected(kUnitHelpVariants);
  std::map<std::string, int> descriptionCount, helpCount;
  for (const Entry& e : entries) {
    SCOPED_TRACE("code " + std::to_string(e.value));
    EXPECT_EQ(Tags(e.description), description.at(e.value)) << e.description;
    // Emptiness is asked first because Tags has no word of its own for an empty text.
    EXPECT_EQ(e.help.empty() ? "empty" : Tags(e.help), help.at(e.value)) << e.help;
    for (const std::string& t : text_rules::Variants(e.description)) ++descriptionCount[t];
    for (const std::string& t : text_rules::Variants(e.help)) ++helpCount[t];
  }
  // These follow from the lists: fr is 77 full rows + 13 fr+kt + 3 fr+de = 93; de is 77 + 37 + 3 =
  // 117; kt is 77 + 37 + 28 + 13 = 155.
  EXPECT_EQ(descriptionCount, (std::map<std::string, int>{{"fr", 93}, {"de", 117}, {"kt", 155}}));
  // Likewise for the helps: fr 146 + 9 + 1 = 156, de 146 + 9 + 2 = 157, kt 146 + 2 + 1 = 149.
  EXPECT_EQ(helpCount, (std::map<std::string, int>{{"fr", 156}, {"de", 157}, {"kt", 149}}));
}

// Counts the bytes that do not continue a UTF-8 sequence, those not of the form 10xxxxxx. "é" is
// the bytes C3 A9: C3 counts, A9 does not, so it is one character.
std::size_t Characters(const std::string& utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST_F(CodeTableTest, TheNormalCubicMetresHelpIsTheLongestUnitText) {
  const auto entries = ByValue(EntriesOf(Evaluated("units_code")));
  const std::string& longest = entries.at(121).help;
  // In characters, not bytes; size() would give more, since the accented letters and the degree
  // sign take two bytes each.
  EXPECT_EQ(Characters(longest), 300u);
  for (const auto& [code, e] : entries) {
    // Leaves out the whole entry: its help would be compared with itself, and the strict
    // comparison would fail.
    if (code == 121) continue;
    EXPECT_LT(Characters(e.description), Characters(longest)) << code;
    EXPECT_LT(Characters(e.help), Characters(longest)) << code;
  }
}

// Fixes the complete sequence of host calls for a table of five entries. Any call added, dropped
// or moved fails it, even where the resulting state would be the same.
TEST_F(CodeTableTest, ASmallTableLogsItsEntriesAndClassesAlikeOnEveryRequest) {
  // The calls that set up the type come first; 253 is the largest value, announced before any
  // entry.
  std::vector<std::string> expected = testing_support::EnumTypeLog(253);
  for (const auto& [value, text] : std::vector<std::pair<int, std::string>>{
           {0, "Normal|fr|Normal|kt|no-maru"},
           {250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
           {251, "None|fr|Néant|de|Kein|kt|nasi"},
           {252, "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn"},
           {253, "Spcl|fr|Spécial|de|Sonder|kt|supesyaru"}}) {
    const std::vector<std::string> calls = testing_support::EnumEntryLog(value, text);
    expected.insert(expected.end(), calls.begin(), calls.end());
  }
  expected.push_back("IHartVariable.get_Classes()");
  // All thirteen flags are cleared, 12 included, before 12 alone is set through a second
  // get_Classes.
  for (int flag = 0; flag <= 12; ++flag)
    expected.push_back("IHartClassSet.SetClass(" + std::to_string(flag) + ", false)");
  expected.push_back("IHartVariable.get_Classes()");
  expected.push_back("IHartClassSet.SetClass(12, true)");

  Evaluated("operating_mode_code");
  EXPECT_EQ(host().Log(), expected);
  // A second request makes the same calls again.
  Evaluated("operating_mode_code");
  // Compared with the same list, not with twice its length, so the log must hold the second
  // request alone. It also shows that the first request left nothing behind that shortens or
  // lengthens the next.
  EXPECT_EQ(host().Log(), expected);
}

// ---- company_identification_code -----------------------------------------------------------

std::vector<int> Codes(std::initializer_list<std::pair<int, int>> ranges) {
  // Both ends of a range are included: {7, 9} gives 7, 8 and 9, and {20, 20} gives the single code
  // 20.
  std::vector<int> out;
  for (auto [from, to] : ranges)
    for (int c = from; c <= to; ++c) out.push_back(c);
  return out;
}

// Sorts the codes 1 to 140 by the form of their text. An "own name" repeats the default text as a
// Latin segment in the kt variant ("X|kt|.b.X.e."), a "rendered" one has some other kt text, and
// "default alone" is the group of the rest.
TEST_F(CodeTableTest, CompanyNamesFallIntoTheirThreeGroups) {
  const std::vector<Entry> entries = EntriesOf(Evaluated("company_identification_code"));
  ASSERT_EQ(entries.size(), 144u);
  const std::vector<int> ownName = Codes({{1, 4},
                                          {7, 9},
                                          {11, 17},
                                          {20, 20},
                                          {23, 28},
                                          {30, 30},
                                          {32, 33},
                                          {35, 37},
                                          {40, 41},
                                          {43, 43},
                                          {45, 45},
                                          {47, 47},
                                          {49, 50},
                                          {52, 52},
                                          {56, 62},
                                          {64, 78},
                                          {80, 86},
                                          {88, 89}});
  const std::vector<int> rendered = {6, 10, 19, 21, 29, 31, 34, 38, 42, 44, 46, 53, 54, 55, 100};
  // Catches a slip in the ranges above. With the 15 rendered codes, 59 of the 140 are left as
  // "default alone".
  ASSERT_EQ(ownName.size(), 66u);
  std::map<int, std::string> group;
  // Every code gets the default group first and the two lists overwrite it, so the lists must
  // share no code: the later one would win.
  for (int c = 1; c <= 140; ++c) group[c] = "default alone";
  for (int c : ownName) group[c] = "own name";
  for (int c : rendered) group[c] = "rendered";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    SCOPED_TRACE("code " + std::to_string(e.value) + ": " + e.description);
    // Positions 0 to 139 hold the codes 1 to 140; positions 140 to 143 hold the generic codes 250
    // to 253.
    EXPECT_EQ(e.value, i < 140 ? static_cast<int>(i) + 1 : 250 + static_cast<int>(i - 140));
    EXPECT_EQ(e.help, "");
    // The generic codes carry French and German variants too and fit none of the groups; their
    // texts are checked in the test of the generic codes.
    if (e.value > 140) continue;
    const std::string name(text_rules::DefaultText(e.description));
    EXPECT_FALSE(name.empty());
    std::string actual = "default alone";
    // This form has to be tried first, because its only variant is kt as well and it would pass
    // for "rendered".
    if (e.description == name + "|kt|.b." + name + ".e.")
      actual = "own name";
    else if (text_rules::Variants(e.description) == std::vector<std::string>{"kt"})
      actual = "rendered";
    EXPECT_EQ(actual, group[e.value]);
    if (actual == "rendered") {
      // Skips the default text and the four characters of "|kt|". For "Korvanth|kt|ko-ruvanto"
      // that is 8 + 4 = 12, which leaves "ko-ruvanto".
      const std::string rendering = e.description.substr(name.size() + 4);
      // Only 29 has a Latin segment, and it opens the rendering.
      EXPECT_EQ(rendering.find(".b."), e.value == 29 ? 0 : std::string::npos);
    }
  }
}

TEST_F(CodeTableTest, SomeCompaniesShareOneName) {
  const auto entries = ByValue(EntriesOf(Evaluated("company_identification_code")));
  EXPECT_EQ(entries.at(5).description, entries.at(18).description);
  EXPECT_EQ(entries.at(5).description, entries.at(22).description);
  EXPECT_EQ(entries.at(118).description, entries.at(137).description);
  std::map<std::string, std::vector<int>> byText;
  // The map is walked by ascending code, so each list of codes comes out sorted and can be
  // compared with {5, 18, 22} as it stands.
  for (const auto& [code, e] : entries) byText[e.description].push_back(code);
  std::set<std::vector<int>> shared;
  for (const auto& [text, codes] : byText)
    if (codes.size() > 1) shared.insert(codes);
  // Exact equality also rules out any further pair of codes with the same text, the generic ones
  // included.
  EXPECT_EQ(shared, (std::set<std::vector<int>>{{5, 18, 22}, {118, 137}}));
}

// The same text is reached through two variables. A change to the name in only one of them fails
// here.
TEST_F(CodeTableTest, OwnManufacturerEntryMatchesTheManufacturerVariable) {
  const auto table = ByValue(EntriesOf(Evaluated("company_identification_code")));
  const std::vector<Entry> own = EntriesOf(Evaluated("manufacturer_id"));
  if (own.empty()) GTEST_SKIP() << "manufacturer_id writes no entry yet";
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own.front().value, 38);
  EXPECT_EQ(table.at(38).description, own.front().description);
}

// ---- model codes ---------------------------------------------------------------------------

struct ModelTable {
  const char* name;
  // Counts entries whose description has the tags fr, de and kt. The three counts of a row add up
  // to the table's entries in kTables, for instance 15 + 7 + 17 = 39.
  int allThree;
  // Entries whose only variant is kt.
  int japaneseOnly;
  int none;
};

constexpr ModelTable kModelTables[] = {
    {"korvanth_model_code", 15, 7, 17},
    {"korvanth_analytical_model_code", 4, 3, 1},
    {"zelvik_model_code", 2, 1, 0},
    {"tarnelflux_model_code", 2, 0, 2},
};

TEST_F(CodeTableTest, ModelTablesCarryTheirVariantCounts) {
  for (const ModelTable& t : kModelTables) {
    SCOPED_TRACE(t.name);
    std::map<std::string, int> counts;
    for (const Entry& e : EntriesOf(Evaluated(t.name))) {
      ++counts[Tags(e.description)];
      EXPECT_EQ(e.help, "") << e.value;
    }
    std::map<std::string, int> expected = {
        {"fr+de+kt", t.allThree}, {"kt", t.japaneseOnly}, {"none", t.none}};
    // A combination that no entry has never gets a key in counts, so a zero left in expected would
    // make the maps differ. This concerns "none" for zelvik_model_code and "kt" for
    // tarnelflux_model_code.
    std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
    // A combination outside the three, such as "fr+kt", would add a key to counts and fail as
    // well.
    EXPECT_EQ(counts, expected);
  }
}

// ---- the tables as dictionaries ------------------------------------------------------------

// What a borrowing variable does: resolve the table by name through the kernel and read the
// description of one value.
std::string LookUp(refhost::Host& h, const std::string& table, int value) {
  const ComPtr<host::IHartItemRef> ref = testing_support::NewRef(table, 0);
  ComPtr<host::IHartVariable> var;
  EXPECT_EQ(h.Kernel()->ResolveVariable(ref.get(), var.put()), S_OK);
  // EXPECT_EQ records a failure but goes on, and the fatal ASSERT macros can't be used in a
  // function that returns a value. Returning a marker text at each step avoids using a null
  // pointer and shows in the caller's message how far the look-up got.
  if (!var) return "<no variable>";
  ComPtr<host::IHartVarType> type;
  EXPECT_EQ(var->get_Type(type.put()), S_OK);
  if (!type) return "<no type>";
  ComPtr<host::IHartEnumValue> entry;
  EXPECT_EQ(type->GetEnumValue(value, entry.put()), S_OK);
  if (!entry) return "<no entry>";
  std::string text;
  EXPECT_EQ(entry->get_Description(&text), S_OK);
  return text;
}

struct Borrowed {
  const char* table;
  int value;
  // The full text with its variants, not just the default part, since a borrower takes it over
  // unchanged.
  const char* description;
};

// Every value other variables borrow, with the text they receive.
constexpr Borrowed kBorrowed[] = {
    {"units_code", 32, "degC|fr|°C|de|°C|kt|.b.degC.e."},
    {"units_code", 33, "degF|fr|°F|de|°F|kt|.b.degF.e."},
    {"units_code", 34, "degR|fr|°R|de|°R|kt|.b.degR.e."},
    {"units_code", 35, "Kelvin|de|Kelvin|kt|.b.Kelvin.e."},
    {"units_code", 36, "mV|kt|.b.mV.e."},
    {"units_code", 37, "ohm|de|Ohm|kt|.b.ohm.e."},
    {"units_code", 250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
    {"units_code", 251, "None|fr|Néant|de|Kein|kt|nasi"},
    {"transfer_function_code", 0, "Linear|fr|Linéaire|de|Linear|kt|rinia"},
    {"write_protect_code", 0, "No|fr|Non|de|Nein|kt|.b.No.e."},
    {"write_protect_code", 1, "Yes|fr|Oui|de|Ja|kt|.b.Yes.e."},
    {"burst_mode_control_code", 0, "Off|fr|Arrêt|de|Aus|kt|.b.Off.e."},
    {"burst_mode_control_code", 1, "On|fr|Marche|de|Ein|kt|.b.On.e."},
    {"physical_signaling_codes", 0,
     "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu"},
    {"flag_assignment", 1,
     "Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu"},
    {"flag_assignment", 2,
     "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung "
     "benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto"},
    {"flag_assignment", 4,
     "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi "
     "debaisu"},
};

// Goes through the kernel for each row rather than through the JSON, the way a borrowing variable
// reaches the text.
TEST_F(CodeTableTest, BorrowedValuesResolveThroughTheKernel) {
  for (const Borrowed& b : kBorrowed)
    EXPECT_EQ(LookUp(host(), b.table, b.value), b.description) << b.table << " " << b.value;
}

// ---- failures ------------------------------------------------------------------------------

// Sets a class flag on the host's object the way the host itself would.
void SetFlagDirectly(refhost::Host& h, const std::string& name, int flag) {
  ComPtr<host::IHartVariable> var;
  // A failed ASSERT leaves only this helper, not the test that called it, which is why the caller
  // wraps the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(h.Find(name)->get_AsVariable(var.put()), S_OK);
  ComPtr<host::IHartClassSet> set;
  ASSERT_EQ(var->get_Classes(set.put()), S_OK);
  ASSERT_EQ(set->SetClass(flag, true), S_OK);
}

// First finds, on a separate host, which call of the request adds the third entry, then makes that
// very call fail on the test's host and looks at what remains. This holds only because both hosts
// see the same sequence of calls.
TEST_F(CodeTableTest, AFailureAtTheThirdEntryKeepsTwoEntriesAndTheClassFlags) {
  std::size_t third = 0;
  {
    refhost::Host probe(testing_support::NewModel());
    ASSERT_EQ(probe.InitAll(), S_OK);
    // Drops the calls made by InitAll, so that positions count from the start of the request.
    probe.ClearLog();
    ASSERT_EQ(probe.Evaluate("units_code"), S_OK);
    const auto added = Positions(probe.Log(), "IHartVarType.AddEnumValue");
    ASSERT_GE(added.size(), 3u);
    // Positions count from 0 and the injected fault counts calls from 1, so the third AddEnumValue
    // at index n is call n + 1.
    third = added[2] + 1;
  }
  // Puts a flag there that the table would clear if it got as far as its classes; without it,
  // unchanged flags could not be told from cleared ones.
  ASSERT_NO_FATAL_FAILURE(SetFlagDirectly(host(), "units_code", 3));
  // The calls of SetFlagDirectly must go, or the log would be longer than the number of the
  // failing call.
  host().ClearLog();
  host().InjectFault({static_cast<int>(third), "", DISP_E_OVERFLOW});
  EXPECT_EQ(host().Evaluate("units_code"), DISP_E_OVERFLOW);
  const std::vector<std::string> log = host().Log();
  // The failing call is logged too, so the size equals its number and it is the last line.
  EXPECT_EQ(log.size(), third) << "nothing after the failing call";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(Member(log.back()), "IHartVarType.AddEnumValue");
  EXPECT_TRUE(Positions(log, "IHartVariable.get_Classes").empty());
  const json item = host().ItemJson("units_code");
  const std::vector<Entry> entries = EntriesOf(item);
  ASSERT_EQ(entries.size(), 2u);
  // The two that went in before the failure, 32 and 33, are the first of the family order; nothing
  // is rolled back.
  EXPECT_EQ(entries[0].value, 32);
  EXPECT_EQ(entries[1].value, 33);
  // Written before the first entry, so it is already in place when the third one fails.
  EXPECT_EQ(item.at("Type").at("MaxEnumValue"), 253);
  EXPECT_EQ(item.at("Classes"), json::array({3})) << "the class flags stay as they were";
}

// Runs the request once to count its calls, then once for each call with that call failing. It
// checks that the code comes back unchanged, that no call follows, and that no reference or object
// is left over.
TEST(CodeTableFaults, EveryFailingCallEndsTheRequestWithItsCode) {
  // Taken before any host exists, so that each later comparison covers everything the hosts of
  // this test created.
  const testing_support::LiveObjectsAtStart live;
  std::size_t total = 0;
  {
    // The block destroys the probe before the loop, whose leak check would otherwise count the
    // probe's objects.
    refhost::Host probe(testing_support::NewModel());
    ASSERT_EQ(probe.InitAll(), S_OK);
    probe.ClearLog();
    ASSERT_EQ(probe.Evaluate("operating_mode_code"), S_OK);
    total = probe.Log().size();
  }
  ASSERT_GT(total, 0u);
  for (std::size_t k = 1; k <= total; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k));
    // A different code for each round (0x80040001 for the first call), so a fixed error code
    // returned in place of the injected one would not match. The high bit makes each of them a
    // failure.
    const HRESULT code = platform::Code(0x80040000u + static_cast<unsigned>(k));
    {
      // A fresh host for each round: what a failed request leaves half written can't reach the
      // next one.
      refhost::Host h(testing_support::NewModel());
      ASSERT_EQ(h.InitAll(), S_OK);
      ComPtr<host::IHartVariable> var;
      ASSERT_EQ(h.Find("operating_mode_code")->get_AsVariable(var.put()), S_OK);
      // Read after var has taken its own reference, so the count after the request must be the
      // same if the request gave back all it took.
      const auto varRefs = platform::RefCountOf(var.get());
      h.ClearLog();
      h.InjectFault({static_cast<int>(k), "", code});
      EXPECT_EQ(h.Evaluate("operating_mode_code"), code);
      EXPECT_EQ(h.Log().size(), k);
      EXPECT_EQ(platform::RefCountOf(var.get()), varRefs);
    }
    // Checked after the block, when var and then the host are gone. It is fatal because a leak
    // would show again in every later round.
    ASSERT_EQ(live.Added(), 0) << "host objects leaked";
  }
}

// ---- multilingual texts --------------------------------------------------------------------

TEST(MultilingualText, WellFormedTextsPass) {
  // Covers the edges of the rules: an empty text, variants left out as long as the order holds (fr
  // then kt), a period directly before a closing marker, and a Latin segment that opens inside a
  // placeholder and closes after its brace.
  for (const char* text : {
           "",
           "Ohms",
           "Sensor 1 Collection",
           "Hi|fr|Haut|de|Hoch",
           "RS-485|fr|RS 485|kt|.b.RS-485.e.",
           "Normal|fr|Normal|kt|no-maru",
           "%|kt|%",
           "Thermotork|kt|sa-moto-ku- zaisitu, .b.Armstrong World Industries Inc..e.no",
           "Trim will be scaled from %{low} to %{high}|fr|Mise à l'échelle ajust de %{low} à "
           "%{high}|de|Abgleich skaliert von %{low} bis %{high}|kt|%{.b.low}.e.kara "
           "%{.b.high}.e.madeno suke-rude torimusimasu",
       })
    EXPECT_TRUE(text_rules::Faults(text).empty()) << text;
}

TEST(MultilingualText, EachBrokenRuleIsFound) {
  // Each text is paired with the rule it breaks, which is printed when the fault goes unfound.
  const std::pair<const char*, const char*> broken[] = {
      {"A|de|B|fr|C", "variants out of order"},
      {"A|fr|B|fr|C", "a variant twice"},
      {"A|fr|", "an empty variant"},
      {"A|fr||de|B", "an empty variant between two"},
      {"|fr|B", "an empty default text before a variant"},
      {"A|en|B", "an unknown tag"},
      {"A|B", "a bare bar"},
      {"A|kt|B|", "a trailing bar"},
      {"A .b.x.e.", "segment markers in the default text"},
      {"A|fr|.b.x.e.", "segment markers in the French variant"},
      {"A|de|x.e.", "a closing marker in the German variant"},
      {"A|kt|.b.x", "a segment never closed"},
      {"A|kt|x.e.", "a segment closed but not opened"},
      {"A|kt|.b.x.b.y.e.", "a segment opened twice"},
  };
  // Asks only that some fault is reported, not which one, so the wording of the faults may change
  // freely.
  for (const auto& [text, why] : broken) EXPECT_FALSE(text_rules::Faults(text).empty()) << why;
}

// Applies the text rules to the whole dump after every variable was evaluated, so texts outside
// the code tables are covered as well.
TEST_F(CodeTableTest, EveryTextTheComponentHandsOverKeepsTheRules) {
  EXPECT_EQ(host().EvaluateAll(), S_OK);
  const std::vector<text_rules::PlacedText> texts = text_rules::TextsOf(host().Dump());
  // At least a description and a help for each entry of the sixteen code tables.
  std::size_t tableEntries = 0;
  for (const Table& t : kTables) tableEntries += t.entries;
  // 2 x 472 = 944 at the least. Without this bound the loop below would pass on a dump in which no
  // texts were found.
  EXPECT_GE(texts.size(), 2 * tableEntries);
  for (const text_rules::PlacedText& t : texts) {
    const std::vector<std::string> faults = text_rules::Faults(t.text);
    // Reports every fault with its place and goes on, so one run lists all the texts that need
    // attention.
    for (const std::string& f : faults) ADD_FAILURE() << t.where << ": " << f << " in " << t.text;
  }
}

}  // namespace
