// The eight small code tables: device-type generic rows, alarm selection, write protection,
// burst mode control, physical signalling, flag assignment, operating mode and analog-output
// numbers.
#include "variables/code_tables/code_table.h"

namespace items {
namespace {

using code_tables::EnumEntry;
using code_tables::kSpecial;
using code_tables::WithGenericEntries;

// WithGenericEntries does not fit this table: it would add 250 to 252 as well, and would put 253
// after 254. The largest value is 254, which one byte still holds.
constexpr EnumEntry kUniqueDeviceTypeCode[] = {
    {0, "ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e."},
    {253, kSpecial},
    {254, "Expansion|fr|Expansion|de|Expansion|kt|kakutyou"},
};

// Three rows become seven: 0, 1, 239 and then 250 to 253, so the largest value is 253 and not 239.
// The second string is the help, with translations of its own: the label of 0 has no kt text, but
// its help has one.
constexpr auto kAlarmSelectionCode = WithGenericEntries({
    {0, "Hi|fr|Haut|de|Hoch", "High|fr|Haut|de|Hoch|kt|hai"},
    {1, "Lo|fr|Bas|de|Tief", "Low|fr|Bas|de|Tief|kt|ro-"},
    {239, "Hold last out valu|fr|Figer der val sortie|de|L.Wert Ausg.geh.|kt|saisinn ho-rudoti",
     "Hold Last Output Value|fr|Conserver la dernière valeur de sortie|de|Letzt.Wert "
     "Ausg.gehalt|kt|saigono syuturyokutiwo ho-rudo"},
});

// The label only answers yes or no; the help says to what, so 0 means not protected and 1
// protected.
constexpr auto kWriteProtectCode = WithGenericEntries({
    {0, "No|fr|Non|de|Nein|kt|.b.No.e.",
     "Not Write Protected|fr|Non protégé en écriture|de|Nicht schreibgesch.|kt|kakikomikinnsini "
     "naltuteimasenn"},
    {1, "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",
     "Write Protected|fr|Protégé en écriture|de|Schreibgeschützt|kt|kakikomikinnsi desu"},
});

// N is deduced as 2 from the rows, which makes an array of six entries, filled at compile time.
// These rows give no help text.
constexpr auto kBurstModeControlCode = WithGenericEntries({
    {0, "Off|fr|Arrêt|de|Aus|kt|.b.Off.e."},
    {1, "On|fr|Marche|de|Ein|kt|.b.On.e."},
});

// Special is 6 here, not the 253 of the generic entries, so the row borrows only the text. The
// values 4 and 5 have no row, and the largest value is 6.
constexpr EnumEntry kPhysicalSignalingCodes[] = {
    {0, "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu"},
    {1, "Bell 202 voltage|fr|Tension Bell 202|de|Bell 202 Spannung|kt|.b.Bell 202 .e.dennatu"},
    {2, "RS-485|fr|RS 485|kt|.b.RS-485.e."},
    {3, "RS-232|fr|RS 232|de|RS-232|kt|.b.RS-232.e.",
     "Standards designation.|fr|Désignation standard.|de|Standard Schnittstelle.|kt|hyouzyunn "
     "meisyou"},
    {6, kSpecial},
};

// The values are bit masks; there is no entry 0.
constexpr EnumEntry kFlagAssignment[] = {
    {1, "Multisnsr dev|fr|App multicapteur|de|Mehrsensorengerät|kt|marutisennsa- debaisu",
     "Multi Sensor Field Device|fr|Instrument multicapteur|de|Mehrfachsensor Feldgerät|kt|"
     "marutisennsa- fwi-rudodebaisu"},
    {2,
     "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung "
     "benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto"},
    {4,
     "Protocol bridge dev|fr|Conv protocole|de|Ger.z.Protokollums.|kt|purotokoru buriltuzi "
     "debaisu"},
};

// The inner braces are the single row and the outer ones the list, so N is 1 and the table has
// five entries: 0 and 250 to 253.
constexpr auto kOperatingModeCode = WithGenericEntries({
    {0, "Normal|fr|Normal|kt|no-maru"},
});

// The value is the number of the output, so the table starts at 1 and a value is one more than its
// index. Without generic entries the largest value is 4.
constexpr EnumEntry kAnalogOutputNumbersCode[] = {
    {1, "AO1|fr|Sortie ana 1|de|Analogausgang 1|kt|.b.AO1.e.",
     "Analog Output 1|fr|Sortie analogique 1|de|Analogausgang 1|kt|anarogusyuturyoku 1"},
    {2, "AO2|fr|Sortie ana 2|de|Analogausgang 2|kt|.b.AO2.e.",
     "Analog Output 2|fr|Sortie analogique 2|de|Analogausgang 2|kt|anarogusyuturyoku 2"},
    {3, "AO3|fr|Sortie ana 3|de|Analogausgang 3|kt|.b.AO3.e.",
     "Analog Output 3|fr|Sortie analogique 3|de|Analogausgang 3|kt|anarogusyuturyoku 3"},
    {4, "AO4|fr|Sortie ana 4|de|Analogausgang 4|kt|.b.AO4.e.",
     "Analog Output 4|fr|Sortie analogique 4|de|Analogausgang 4|kt|anarogusyuturyoku 4"},
};

}  // namespace

// Plain arrays and the std::array that WithGenericEntries returns both convert to the span, so one
// macro serves both. The largest value of flag_assignment is 4, its highest single mask, not 7,
// the three masks combined.
CODE_TABLE_ROUTINE(unique_device_type_code, kUniqueDeviceTypeCode)
CODE_TABLE_ROUTINE(alarm_selection_code, kAlarmSelectionCode)
CODE_TABLE_ROUTINE(write_protect_code, kWriteProtectCode)
CODE_TABLE_ROUTINE(burst_mode_control_code, kBurstModeControlCode)
CODE_TABLE_ROUTINE(physical_signaling_codes, kPhysicalSignalingCodes)
CODE_TABLE_ROUTINE(flag_assignment, kFlagAssignment)
CODE_TABLE_ROUTINE(operating_mode_code, kOperatingModeCode)
CODE_TABLE_ROUTINE(analog_output_numbers_code, kAnalogOutputNumbersCode)

}  // namespace items
