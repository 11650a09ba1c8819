// What the analog-output methods share: their common prompts, the primary variable's analog
// value as an array path, and the steps that fix the output and give up after a device error.
#pragma once
#include <cstdint>
#include <string_view>

#include "methods/runtime/attributes.h"
#include "methods/runtime/run.h"

namespace analog_output {

using namespace methods;

// Prompts and option lists shared by the D/A trims and the loop test.
inline constexpr std::string_view kWarning =
    "WARN-Loop should be removed from automatic control|fr|ATTENTION- Sortir la boucle du mode "
    "automatique|de|WARNUNG-Automat. Steuerg. sollte abgeschaltet werd|kt|.b.WARN .e.ru-puno "
    "o-tokonntoro-ruwo kaizyositekudasai";
inline constexpr std::string_view kAbortingAfterError =
    "Aborting method due to last error|fr|Abandon dû à la dernière erreur|de|Abbruch Vorgang wg. "
    "letzt. Fehler|kt|era-niyori tyuusisimasita";

// The D/A trims.
inline constexpr std::string_view kConnectMeter =
    "Connect reference meter|fr|Relier indicateur de réf|de|Referenzanzeige anschl.|kt|kizyunnno "
    "sokuteikini setuzokusimasu";
inline constexpr std::string_view kSetting4mA =
    "Setting fld dev output to 4mA|fr|Réglage de la sortie de l'instrument à 4mA|de|Setzen "
    "Ausg.Feldgerät auf 4mA|kt|fwi-rudodebaisuno syuturyokuwo 4.b.mA.e.nisimasu";
inline constexpr std::string_view kSetting20mA =
    "Setting fld dev output to 20mA|fr|Réglage de la sortie de l'instrument à 20 mA|de|Setzen "
    "Ausg.Feldgerät auf 20mA|kt|fwi-rudodebaisuno syuturyokuwo 20.b.mA.e.nisimasu";
inline constexpr std::string_view kEnterMeterValue =
    "Enter meter value|fr|Saisir la valeur de l'indicateur|de|Wert Anzeige eing|kt|me-ta-no "
    "suutiwo nyuuryokusitekudasai";
inline constexpr std::string_view kYesNo = "Yes;No|fr|Oui;Non|de|Ja;Nein|kt|.b.Yes;No.e.";

// The loop notices.
inline constexpr std::string_view kLoopReturnNotice =
    "NOTE-Loop may be returned to automatic control|fr|NOTA- La boucle peut être remise en mode "
    "automatique|de|HINWEIS- Autom. Steuerg ev. wieder einschalten|kt|.b.NOTE - .e.ru-puwo "
    "o-tokonntoro-runi modositekudasai";

// dynamic_variables[1].ANALOG_VALUE, the loop current of the primary variable, at one place.
template <frame::FixedText Source, int Line, int ElementColumn, int MemberColumn>
inline constexpr MethodPath kPvAnalogValue{frame::At("dynamic_variables", 1, "ANALOG_VALUE"),
                                           kPathSite<Source, Line, ElementColumn, MemberColumn>};

// After a device error: "Aborting method due to last error" for 2 seconds, then ProcessAbort,
// whose abort check runs the abort list and ends the run (an abort method goes on).
void AbortAfterError(Run& run, Buffer& text);

// The end of one pass of a trim loop, from the trim command's response code in `status`: 3 or
// 4 (the value rejected as too high or too low) show their text and ask for the reading again
// (1); any other error shows its text and gives up (when the run goes on, as an abort method's
// does, `retry` stays as it was); success asks `question` with the options "Yes;No" (prompt in
// `prompt`, options in `options`) and gives the answer, 0 for "Yes".
std::int32_t AfterTrim(Run& run, std::int32_t command, std::int32_t retry, Buffer& status,
                       std::string_view question, const IdsArg& ids, Buffer& prompt,
                       Buffer& options);

// Announces an end point and fixes the output there with command 40: assigns `value` to the
// analog value, sends the command and, on a non-zero response code, shows its text and gives up.
void FixOutput(Run& run, std::string_view announcement, const MethodPath& output, float value,
               Buffer& status, Buffer& text);

// The abort-list swap once command 40 has fixed the output: leave_fixed_current_mode takes the
// place of return_to_normal.
void SwapAbortMethod(Run& run);

}  // namespace analog_output
