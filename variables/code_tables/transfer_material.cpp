// The transfer-function and material code tables.
#include "variables/code_tables/code_table.h"

namespace items {
namespace {

using code_tables::WithGenericEntries;

// The table's own codes form two runs, 0 to 5 and 230 to 233. The last three repeat earlier ones
// with the special curve added: 231 is 1 with the curve, 232 is 2 with it and 233 is 3 with it.
// The first string is the short label and the second the help, which spells it out. Each has its
// own set of translations, so a change to one does not carry over to the other: the label of 2 has
// no French text while its help has one, and the label of 5 has French and German while its help
// is English only.
constexpr auto kTransferFunctionCode = WithGenericEntries({
    {0, "Linear|fr|Linéaire|de|Linear|kt|rinia", "Linear|fr|Linéaire|kt|rinia"},
    {1, "Sq root|fr|Racine carrée|de|Radiziert|kt|sukuwhea ru-to",
     "Square root|fr|Racine carrée|de|Radiziert|kt|sukuwhea ru-to"},
    {2, "Sq root to 3rd powr|de|Rad:3. Potenz|kt|sukuwhearu-to 3zi kinnzi",
     "Square Root to the Third Power|fr|Racine carrée à la puissance 3|de|Radiziert zur dritten "
     "Potenz|kt|sukuwhea ru-to 3zi kinnzi"},
    {3, "Sq root to 5th powr|de|Rad:5. Potenz|kt|sukuwhearu-to 5zi kinnzi",
     "Square Root to the Fifth Power|fr|Racine carrée à la puissance 5|de|Radiziert zur fünften "
     "Potenz|kt|sukuwhea ru-to 5zi kinnzi"},
    {4, "Spcl curve|fr|Courbe spéc|de|Sonderkurve|kt|supesyaru ka-bu",
     "Special curve|fr|Courbe spéciale|de|Sonderkurve|kt|supesyaru ka-bu"},
    {5, "Square|fr|Carré|de|Quadrat", "Square"},
    {230, "discrete (switch)", "Discrete (Switch)- binary on/off"},
    {231,
     "Sq root+ spcl curve|fr|Rac carrée + cs|de|Radiz.+ Sonderkurve|kt|sukuwhea ru-to + "
     "supesyaru ka-bu",
     "Square Root Plus Special Curve|fr|Racine carrée plus courbe spéciale|de|Radiziert plus "
     "Sonderkurve|kt|sukuwhea ru-to purasu supesyaru ka-bu"},
    {232,
     "Sq R to 3rd P+SCurv|fr|R carrée p 3 + cs|de|Rad:3.Pot.+Sonderk.|kt|3zi kinnzi + supesyaru "
     "ka-bu",
     "Square Root to the Third Power Plus Special Curve|fr|Racine carrée à la puissance 3 plus "
     "courbe spéciale|de|Radiziert zur dritten Potenz plus Sonderkurve|kt|sukuwhea ru-to 3zi "
     "kinnzi purasu supesyaru ka-bu"},
    {233,
     "Sq R to 5th P+SC|fr|R carrée p 5 + cs|de|Rad:5.Pot.+Sondk|kt|5zi kinnzi + supesyaru ka-bu",
     "Square Root to the Fifth Power Plus Special Curve|fr|Racine carrée à la puissance 5 plus "
     "courbe spéciale|de|Radiziert zur fünften Potenz plus Sonderkurve|kt|sukuwhea ru-to 5zi "
     "kinnzi purasu supesyaru ka-bu"},
});
// Ten rows of its own and the four generic ones make 14. The size comes from the number of rows,
// so a new row makes it 15 and stops the build until this number is changed too.
// WithGenericEntries only appends: it neither sorts nor looks for duplicates. A row added above
// with a value from 250 to 253 would therefore stand in the table twice, and this check would see
// just one row more.
static_assert(kTransferFunctionCode.size() == 14);

// The rows ascend but leave out 29, 39 to 233 and 238, so a row has to be found by its value and
// not by its index: 30 stands at index 29 and 234 at index 38. In the kt texts .b. and .e. come in
// pairs and may stand inside a word, as in 316.b.L SST.e.; where the enclosed text ends in a full
// stop, as after Inc, two dots in a row are right. Some literals end in a tag such as |kt| with
// the text starting in the next one; a space there would become the first character of the text.
constexpr auto kMaterialCode = WithGenericEntries({
    {0, "Carbon Steel|fr|Acier carbone|de|Stahl|kt|ka-bonn suti-ru",
     "Carbon Steel|de|Stahl|kt|ka-bonn suti-ru"},
    {1, "304 SST|fr|Inox 304|de|Edelstahl 304|kt|304 .b.SST.e.",
     "304 Stainless Steel|de|Edelstahl 304|kt|304 sutennresu suti-ru"},
    {2, "316 SST|fr|Inox 316|de|Edelstahl 316|kt|316 .b.SST.e.",
     "316 Stainless Steel|de|Edelst. 316, 1.4401|kt|316 sutennresu suti-ru"},
    {3, "Hast-C|de|Hast-C|kt|hasuteroi-.b.C.e.", "Hastelloy C|kt|hasuteroi .b.C.e."},
    {4, "Monel|de|Monel|kt|moneru", "Monel|kt|moneru"},
    {5, "Tantalum|fr|Tantale|de|Tantal|kt|tanntaru", "Tantalum|fr|Tantale|de|Tantal|kt|tanntaru"},
    {6, "Titanium|fr|Titane|de|Titan|kt|titann", "Titanium|fr|Titane|de|Titan|kt|titann"},
    {7, "Pt-Ir|de|Pt-Ir|kt|haltukinn irizyuumu",
     "Platinum-Iridium|fr|Platine-iridium|de|Platin-Iridium|kt|haltukinn-irizyuumu"},
    {8, "Alloy 20|de|Alloy 20|kt|aroi 20", "Alloy 20|kt|aroi 20"},
    {9, "Co-Cr-Ni|de|Ko-Cr-Ni|kt|.b.Co-Cr-Ni.e.",
     "Cobalt-Chromium-Nickel|fr|Cobalt-chrome-nickel|de|Kobalt-Chrom-Nickel|kt|kobaruto-kuromu-"
     "niltukeru"},
    {10, "PTFE|de|PTFE|kt|.b.PTFE.e.", "PTFE(Teflon)|fr|PTFE(téflon)|kt|.b.PTFE(.e.tehuronn)"},
    {11, "Viton|de|Viton|kt|baitonn", "Viton|kt|baitonn"},
    {12, "Buna-N|de|Buna-N|kt|buna-.b.N.e.", "Buna-N|kt|buna-.b.N.e."},
    {13, "Ethyl-Prop|fr|Ethyl-prop|de|Ethyl-Prop|kt|etirenn puropirenn",
     "Ethyl-Prop|fr|Ethylène-propylène|kt|etirenn-puropirenn"},
    {14, "Urethane|fr|Uréthanne|de|Urethan|kt|uretann",
     "Urethane|fr|Uréthanne|de|Urethan|kt|uretann"},
    {15, "Gold monel|fr|Or Monel|de|Gold Monel|kt|kinnmeltuki moneru",
     "Gold monel alloy|fr|Alliage or Monel|de|Gold Monel Legierung|kt|kinn moneru aroi"},
    {16, "Tefzel|de|Tefzel|kt|tehuzeru", "Tefzel|kt|tehuzeru"},
    {17, "Ryton|de|Ryton|kt|raitonn", "Ryton|kt|raitonn"},
    {18, "Ceramic|fr|Céramique|de|Keramik|kt|seramiltuku",
     "Ceramic|fr|Céramique|de|Keramik|kt|seramiltuku"},
    {19, "316L SST|fr|Acier fin 316L 1.4404|de|Edelstahl 316L 1.4404|kt|316.b.L SST.e.",
     "316L Stainless Steel|fr|Acier inoxydable 316L|de|Edelst. 316L 1.4404|kt|316.b.L "
     ".e.sutennresu suti-ru"},
    {20, "PVC|de|PVC|kt|.b.PVC.e.", "PVC|kt|.b.PVC.e."},
    {21, "Nitrile Rubber|fr|Caoutchouc nitrile|de|Nitrile Gummi|kt|nitoriru gomu",
     "Nitrile Rubber|fr|Caoutchouc nitrile|de|Nitril Gummi|kt|nitoriru gomu"},
    {22, "Kalrez|de|Kalrez|kt|karureltutu", "Kalrez|kt|karureltutu"},
    {23, "Inconel|de|Inconel|kt|innkoneru", "Inconel|kt|innkoneru"},
    {24, "Kynar|de|Kynar|kt|kaina-", "Kynar|kt|kaina-"},
    {25, "Al|de|Al|kt|aruminiumu", "Aluminum|fr|Aluminium|de|Aluminium|kt|aruminiumu"},
    {26, "Nickel|de|Nickel|kt|niltukeru", "Nickel|kt|niltukeru"},
    {27, "FEP|de|FEP|kt|.b.FEP.e.",
     "Perfluoraethylenpropylene.|fr|Poly(éthylène/propylène) perfluoré.|de|"
     "Perfluoräthylenpropylen."},
    {28, "316 SST Ti|fr|Inox 316 Ti|de|1.4571|kt|316 .b.SST Ti.e.",
     "316 Stainless steel Ti, 16-18% Chromium, 10-14% Nickel, 2-3% Molybdan.|fr|Acier inoxydable "
     "316 Ti, chrome 16-18%, Nickel 10-14%, Molybdène 2-3%.|de|Edelstahl Ti, 16-18% Chrom, 10-14% "
     "Nickel, 2-3% Molybdän.|kt|316 sutennresu suti-ru .b.Ti.e., 16-18% kuromu, 10-14% "
     "niltukeru, 2-3% moribudenn"},
    {30, "Hast-C276|de|Hast-C276|kt|hasuteroi-.b.C276.e.",
     "Hastelloy C 276|kt|hasuteroi .b.C 276.e."},
    {31, "4401|kt|4401",
     "4401- Material that may be referenced by Klinger compound No. C4401|fr|4401 Matériau "
     "pouvant être référencé par Klinger compound No. C4401|de|4401 - Material, das durch "
     "Klinger compound No. C4401 referenziert werden darf|kt|4401- zaisitu, .b.Klinger compound "
     "No. C4401.e.wo sannsyousitekudasai"},
    {32, "Thermotork|kt|sa-moto-ku",
     "Thermotork- Material trademarked by Armstrong World Industries Inc.|fr|Thermotork - "
     "matériau de marque déposée Armstrong World Industries Inc.|de|Thermotork - Material mit "
     "Warenzeichen von Armstrong World Industries Inc.|kt|sa-moto-ku- zaisitu, .b.Armstrong "
     "World Industries Inc..e.no tore-doma-kudesu"},
    {33, "Grafoil|kt|gurafwoiru",
     "Grafoil- Material trademarked by Union Carbide|fr|Grafoil - matériau de marque déposée "
     "Union Carbide|de|Grafoil - Material mit Warenzeichen von Union Carbide|kt|gurafwoiru- "
     "zaisitu, .b.Union Carbide.e.no tore-doma-kudesu"},
    {34,
     "PTFE coated 316L SST|fr|Revêtement PTFE 316L, acier inoxydable|de|PTFE-beschichtet 316L "
     "Stainless Steel|kt|.b.PTFE .e.ko-to 316.b.L SST.e.",
     "Poly Tetra Fluoro Ethylene coated 316L Stainless steel- Material, PTFE is also known by "
     "the trademark name Teflon|fr|Revêtement polytetrafluoroéthylène 316L acier inoxydable "
     "matériau ; PTFE connu aussi sous le nom de Téflon|de|Polytetrafluoroethylen-beschichtet "
     "316L Stainless steel - Material; PTFE auch unter dem Warenzeichen Teflon bekannt|kt|"
     "poritetora huroroetirenn ko-to 316.b.L .e.sutennresu suti-ru- .b.PTFE.e.no "
     "tore-doma-kune-muha tehuronndesu"},
    {35,
     "Gold plated Hast C276|fr|Hast C276, plaqué or|de|Hast C276, vergoldet|kt|kinnmeltuki "
     "hasuteroi .b.C276.e.",
     "Gold plated Hastelloy C276- Material|fr|Hastelloy C276, matériau, plaqué or|de|Hastelloy "
     "C276, vergoldet - Material|kt|kinnmeltuki hasuteroi .b.C276- .e.zaisitu"},
    {36, "PTFE Glass|fr|Verre PTFE|de|PTFE Glas|kt|garasu iri .b.PTFE.e.",
     "Poly Tetra Fluoro Ethylene Glass- Material, Glass filled PTFE, PTFE is also known by the "
     "trademark name Teflon|fr|Verre polytétrafluoroéthylène - matériau, PTFE ; PTFE rempli de "
     "verre, connu également sous le nom de Téflon|de|Polytetrafluoroethylene Glass - Material, "
     "Glas-gefüllte PTFE; PTFE auch unter dem Warenzeichen Teflon bekannt|kt|poritetora "
     "huroroetirenn gurasu- zaisitu,garasu iri .b.PTFE.e., .b.PTFE.e.no tore-doma-kune-muha "
     "tehuronndesu"},
    {37, "PTFE Graphite|fr|Graphite PTFE|de|PTFE Graphit|kt|gurafwaito iri .b.PTFE.e.",
     "Poly Tetra Fluoro Ethylene Graphite- Material, Graphite filled PTFE, PTFE is also known by "
     "the trademark name Teflon|fr|Graphite polytétrafluoroéthylène - matériau, PTFE; PTFE "
     "rempli de graphite, connu aussi sous le nom de Téflon|de|Polytetrafluoroethylen Graphit - "
     "Material, Graphit-gefüllte PTFE; PTFE auch unter dem Warenzeichen Teflon bekannt|kt|"
     "poritetora huroroetirenn gurafwaito- zaisitu,gurafwaito iri .b.PTFE.e., .b.PTFE.e.no "
     "tore-doma-kune-muha tehuronndesu"},
    {38, "Aflas", "Aflas"},
    {234, "PTFE/Hastelloy",
     "Poly Tetra Fluoro Ethylene/Hastelloy- Type of O-Ring material, known as Turcon Variseal "
     "H."},
    {235, "SST CF-8M", "Stainless Steel CF-8M."},
    {236, "Hastelloy C/SST|fr|Hast-C276/inox|de|Hast-C276/Edelstahl",
     "Hastelloy C/Stainless Steel."},
    {237, "gold plated SST|de|Vergoldeter Edelstahl", "Gold Plated Stainless Steel"},
    {239, "Monel-400|de|Monel-400|kt|moneru-400", "Monel 400|kt|moneru 400"},
});
// The rows are 29 for 0 to 28, 9 for 30 to 38 and 5 for 234 to 237 and 239, which makes 43, and
// the four generic ones bring them to 47. In a table this long the check catches a row lost or
// added by mistake in an edit. It does not catch rows that change places, and their order counts,
// because the entries are written in the order of the list.
static_assert(kMaterialCode.size() == 47);

}  // namespace

// The largest value of both tables is 253, from the generic entries, and not 233 or 239, the last
// of their own codes. A new code below 250 therefore leaves MaxEnumValue as it is, and a code
// above 255 would not fit the one byte that WriteCodeTable sets. The span only points at the
// array, which has static storage and so outlives the call. The first argument becomes part of the
// function's name, so changing it changes the symbol that other files link to; the second is
// visible in this file only and can be renamed freely.
CODE_TABLE_ROUTINE(transfer_function_code, kTransferFunctionCode)
CODE_TABLE_ROUTINE(material_code, kMaterialCode)

}  // namespace items
