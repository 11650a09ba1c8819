// The maker's model-code tables, one per product line. No other item refers to them.
#include "variables/code_tables/code_table.h"

namespace items {
namespace {

using code_tables::EnumEntry;

// Each value is the last two digits of the model number in its text: 1 is 7701 and 45 is 7745. The
// numbers 9, 17, 24, 31, 36 and 42 are skipped, so a value is not a position: 10 stands at index
// 8. The English text comes first, and each translation follows its tag (fr, de or kt); a language
// without a text has no tag either, as in row 8. Long texts are split into adjacent literals that
// the compiler joins, so a space before a closing quote is part of the text.
constexpr EnumEntry kKorvanthModelCode[] = {
    {1, "7701 Pressure|fr|7701 Pression|de|7701 Druck|kt|7701 aturyoku"},
    {2, "7702 Diff Pressure|fr|7702 Pression diff|de|7702 Differenzdruck|kt|7702 saatu"},
    {3, "7703 Flow|fr|7703 Débit|de|7703 Durchfluss|kt|7703 ryuuryou"},
    {4, "7704 Level|fr|7704 Niveau|de|7704 Füllstand|kt|7704 reberu"},
    {5, "7705 Temperature|fr|7705 Température|de|7705 Temperatur|kt|7705 onndo"},
    {6, "7706 Density|kt|7706 mitudo"},
    {7, "7707 Gauge Pressure|fr|7707 Pression relative|de|7707 Relativdruck|kt|7707 ge-ziatu"},
    {8, "7708 Abs Pressure"},
    {10,
     "7710 Mass Flow|fr|7710 Débit massique|de|7710 Massedurchfluss|kt|7710 situryou "
     "ryuuryou"},
    {11, "7711 Vortex Flow|kt|7711 uzu ryuuryou"},
    {12,
     "7712 Magnetic Flow|fr|7712 Débit magnétique|de|7712 Magnetisch-induktiv|kt|7712 "
     "dennzi ryuuryou"},
    {13, "7713 Radar Level"},
    {14, "7714 Dual Temperature"},
    {15, "7715 Remote Seal"},
    {16, "7716 Level Switch|kt|7716 reberu suiltuti"},
    {18,
     "7718 Head Temperature|fr|7718 Température tête|de|7718 Kopftemperatur|kt|7718 "
     "heltudo onndo"},
    {19, "7719 Rail Temperature"},
    {20,
     "7720 Dual Input Temp|fr|7720 Température double|de|7720 Doppeltemperatur|kt|7720 "
     "dyuaru onndo"},
    {21, "7721 Field Temperature"},
    {22, "7722 Compact Pressure"},
    {23, "7723 Guided Wave Level"},
    {25,
     "7725 Multivariable|fr|7725 Multivariable|de|7725 Multivariabel|kt|7725 "
     "marutibaria-buru"},
    {26, "7726 Flow Computer"},
    {27, "7727 Wireless Adapter|kt|7727 waiyaresu adaputa-"},
    {28,
     "7728 Valve Positioner|fr|7728 Positionneur|de|7728 Stellungsregler|kt|7728 barubu "
     "pozisyona-"},
    {29, "7729 Loop Indicator"},
    {30, "7730 Ultrasonic Level"},
    {32, "7732 Hygienic Pressure"},
    {33, "7733 Hygienic Temperature"},
    {34, "7734 Coriolis Flow|kt|7734 koriorisu ryuuryou"},
    {35, "7735 DP Level|fr|7735 Niveau PD|de|7735 DP Füllstand|kt|7735 .b.DP .e.reberu"},
    {37, "7737 Averaging Pitot"},
    {38,
     "7738 Signal Converter|fr|7738 Convertisseur|de|7738 Signalwandler|kt|7738 sigunaru "
     "konnba-ta"},
    {39, "7739 Loop Isolator"},
    {40, "7740 Remote Temperature|kt|7740 rimo-to onndo"},
    {41, "7741 Remote Display"},
    {43, "7743 Float Level"},
    {44, "7744 Level|kt|7744 reberu"},
    {45,
     "7745 Pressure Scanner|fr|7745 Scrutateur de pression|de|7745 Druckscanner|kt|7745 "
     "aturyoku sukyana-"},
};
// The values run to 45 with six skipped, which leaves 39 rows. Adding or dropping a row stops the
// build until this number changes with it; the check counts rows and does not look at their
// values.
static_assert(std::size(kKorvanthModelCode) == 39);

// The value is the number after the A, so 6 is A06 and 81 is A81. In the kt texts, .b. and .e.
// enclose the parts kept as in the English text, such as the model number.
constexpr EnumEntry kKorvanthAnalyticalModelCode[] = {
    {6, "A06 pH/ORP|fr|A06 pH/Redox|de|A06 pH/Redox|kt|.b.A06 pH/ORP.e."},
    {12,
     "A12 Conductivity|fr|A12 Conductivité|de|A12 Leitfähigkeit|kt|.b.A12 .e.dennki "
     "denndoudo"},
    {23, "A23 Dissolved Oxygen|kt|.b.A23 .e.youzonn sanso"},
    {35, "A35 Chlorine|fr|A35 Chlore|de|A35 Chlor|kt|.b.A35 .e.ennso"},
    {48, "A48 Turbidity|kt|.b.A48 .e.dakudo"},
    {54,
     "A54 Oxygen Analyzer|fr|A54 Analyseur d'oxygène|de|A54 Sauerstoffanalysator|kt|.b.A54 "
     ".e.sanso bunnsekikei"},
    {67, "A67 Gas Detector|kt|.b.A67 .e.gasu kenntiki"},
    {81, "A81 Multi-Parameter"},
};

// The value is the number after the Z, so the largest, 15, comes from Z15.
constexpr EnumEntry kZelvikModelCode[] = {
    {8, "Z8 Temperature|fr|Z8 Température|de|Z8 Temperatur|kt|.b.Z8 .e.onndo"},
    {11, "Z11 Pressure|fr|Z11 Pression|de|Z11 Druck|kt|.b.Z11 .e.aturyoku"},
    {15, "Z15 Level|kt|.b.Z15 .e.reberu"},
};

// The value is the number after TF; Vortex Flow is 14 here but 11 in the first table, so a value
// has a meaning only within its own table.
constexpr EnumEntry kTarnelfluxModelCode[] = {
    {7,
     "TF7 Magnetic Flow|fr|TF7 Débit magnétique|de|TF7 Magnetisch-induktiv|kt|.b.TF7 "
     ".e.dennzi ryuuryou"},
    {14,
     "TF14 Vortex Flow|fr|TF14 Débit vortex|de|TF14 Wirbeldurchfluss|kt|.b.TF14 .e.uzu "
     "ryuuryou"},
    {22, "TF22 Ultrasonic Flow"},
    {30, "TF30 Coriolis Flow"},
};

}  // namespace

// The routines stand outside the unnamed namespace so that other files can link to them, while the
// arrays stay private to this one. Each array converts to a span that carries its length. No
// generic entries are added, so the largest values written are 45, 81, 15 and 30.
CODE_TABLE_ROUTINE(korvanth_model_code, kKorvanthModelCode)
CODE_TABLE_ROUTINE(korvanth_analytical_model_code, kKorvanthAnalyticalModelCode)
CODE_TABLE_ROUTINE(zelvik_model_code, kZelvikModelCode)
CODE_TABLE_ROUTINE(tarnelflux_model_code, kTarnelfluxModelCode)

}  // namespace items
