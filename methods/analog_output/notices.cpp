// The loop notices: return_to_normal tells that the loop may go back to automatic control (an
// abort method of the D/A trims and the loop test); warning_message warns before a change of a
// dynamic-variable code is sent (their edit action). Twins: one acknowledged, localized notice.
#include "methods/analog_output/analog_output.h"

namespace items {
namespace {

using namespace analog_output;

inline constexpr std::string_view kWarnBeforeSending =
    "WARN-Remove loop from automatic control before sending. You may return loop to automatic "
    "control after sending.|fr|ATTENTION- Sortir la boucle du mode automatique avant de "
    "transmettre.|de|WARNUNG-Vor Senden die automatische Steuerung abschalten. Nach Senden autom. "
    "Steuerg. ev. wieder einschalten.|kt|.b.WARN - .e.de-tawo sousinnsurumaeni ru-puno "
    "o-tokonntoro-ruwo kaizyositekudasai. sousinnwo syuuryousitara ru-puwo o-tokonntoro-runi "
    "modositekudasai.";
inline constexpr std::string_view kReturnLabel =
    "Aborting return to normal|fr|Abandon retour norm|de|Abbruch Rückk. zu "
    "normal|kt|no-marumo-doni modosimasu";
inline constexpr std::string_view kWarningLabel =
    "Set loop to manual|fr|Mettre bcle en man|de|Kreis a.Hand nehm.|kt|ru-puwo manyuarunisimasu";

// The notice in a buffer of `size`, with slen1 set to `length`.
void Notice(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name, ItemObj& Obj,
            const bool& InAbort, std::int32_t size, std::int32_t length, std::string_view text) {
  Locals locals;
  Buffer disp_string1(locals, "disp_string1", size);
  Int slen1(locals, "slen1");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  slen1 = length;
  run.Acknowledge(Localized(text, disp_string1));
}

}  // namespace

MethodObj MethodAttrs_return_to_normal(KernelArg, ModelArg, MethodObj& Obj) {
  return LabelOnly(Obj, kReturnLabel);
}

void MethodBody_return_to_normal(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                                 ItemObj& Obj, const bool& InAbort) {
  Notice(Kernel, ComponentModel, Name, Obj, InAbort, 60, 60, kLoopReturnNotice);
}

MethodObj MethodAttrs_warning_message(KernelArg, ModelArg, MethodObj& Obj) {
  return LabelOnly(Obj, kWarningLabel);
}

void MethodBody_warning_message(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                                ItemObj& Obj, const bool& InAbort) {
  Notice(Kernel, ComponentModel, Name, Obj, InAbort, 126, 125, kWarnBeforeSending);
}

}  // namespace items
