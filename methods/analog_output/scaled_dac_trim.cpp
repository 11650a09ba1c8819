// scaled_dac_trim: the D/A trim with a reference meter read in the user's own scale, in which
// `low` stands for 4 mA and `high` for 20 mA. The user confirms or changes the scale first; at
// each end point the reading is converted to milliamperes and assigned before the trim command.
#include "methods/analog_output/analog_output.h"

namespace items {
namespace {

using namespace analog_output;
using frame::kCommon2Source;

inline constexpr std::string_view kScalePrompt =
    "Trim will be scaled from %{low} to %{high}|fr|Mise à l'échelle ajust de %{low} à "
    "%{high}|de|Abgleich skaliert von %{low} bis %{high}|kt|%{.b.low}.e.kara %{.b.high}.e.madeno "
    "suke-rude torimusimasu";
inline constexpr std::string_view kProceedChange =
    "Proceed;Change|fr|Exécuter;Modifier|de|Weiter;Aendern|kt|tudukeru;hennkou";
inline constexpr std::string_view kLowEntry =
    "Set scale- Lo output value|fr|Régl mini d'échelle|de|Skalierung best. unt. Wert|kt|seltuto "
    "suke-ru - .b.Lo .e.syuturyokuti";
inline constexpr std::string_view kHighEntry =
    "Set scale- Hi output value|fr|Régl maxi d'échelle|de|Skalierung best. ob. Wert|kt|seltuto "
    "suke-ru - .b.Hi .e.syuturyokuti";
inline constexpr std::string_view kEqualScale =
    "high - low = 0 is invalid|fr|Maxi - mini = 0 ; incorrect|de|Ob. - Unt.Wert = 0 ungült|kt|hai "
    "- ro- = 0ha mukoudesu";
inline constexpr std::string_view kScaledEqualLow =
    "Scaled output: %{low} equal readout device?|fr|Sortie mise à l'échelle : %{low} égal à "
    "indicateur ?|de|Skalierter Ausg: %{low} gleich Ablesegerät?|kt|suke-ru syuturyoku: "
    "%{.b.low}.e.ha debaisuno yomitorito onazidesuka?";
inline constexpr std::string_view kScaledEqualHigh =
    "Scaled output: %{high} equal readout device?|fr|Sortie mise à l'échelle : %{high} égal à "
    "indicateur ?|de|Skalierter Ausg: %{high} gleich Ablesegerät?|kt|suke-ru syuturyoku: "
    "%{.b.high}.e.ha debaisuno yomitorito onazidesuka?";
inline constexpr std::string_view kLabel =
    "Scaled D/A trim|fr|Ajustage CNA|de|Skal.D/A Abgleich|kt|suke-rinngu .b.D/A .e.torimu";
inline constexpr std::string_view kHelp =
    "Digital to Analog Scaled Trim- Allows the calibration of the Analog Output with an external "
    "reference at the operating endpoints of the Analog Output.|fr|Ajustage d'échelle analogique- "
    "Permet l'étalonnage de la sortie analogique sélectionnée par rapport à une référence externe "
    "aux limites de la plage de fonctionnement de la sortie analogique.|de|Skalierter Digital zu "
    "Analog Abgleich- ermöglichgt die Einstellung des Analogausgangs mit einem Referenznormal an "
    "den Endpunkten des analogen Ausgangs.|kt|suke-rinngu .b.D/A .e.torimu - opere-thinngu "
    "enndopoinntonitaisuru senntakusita anarogusyuturyokuto gaibusizikeitono kyaribure-syonnwo "
    "okonaimasu.";

// One end point: what the user is told, the fixed output value, the trim command, the question
// and where its array paths stand.
struct EndPoint {
  std::string_view announcement;
  float output;
  std::int32_t trimCommand;
  std::string_view question;
  const MethodPath& fix;
  const MethodPath& converted;
};

constexpr EndPoint kZero{kSetting4mA,
                         4.0f,
                         45,
                         kScaledEqualLow,
                         kPvAnalogValue<kCommon2Source, 287, 63, 69>,
                         kPvAnalogValue<kCommon2Source, 303, 71, 77>};
constexpr EndPoint kGain{kSetting20mA,
                         20.0f,
                         46,
                         kScaledEqualHigh,
                         kPvAnalogValue<kCommon2Source, 324, 63, 69>,
                         kPvAnalogValue<kCommon2Source, 337, 71, 77>};

}  // namespace

MethodObj MethodAttrs_scaled_dac_trim(KernelArg, ModelArg, MethodObj& Obj) {
  return LabelThenHelp(Obj, kLabel, kHelp);
}

void MethodBody_scaled_dac_trim(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                                ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Int retry(locals, "retry");
  Buffer status(locals, "status", 3);
  Single low(locals, "low");
  Single high(locals, "high");
  Single tmp_av(locals, "tmp_av");
  Buffer disp_string1(locals, "disp_string1", 60);
  Buffer disp_string2(locals, "disp_string2", 60);
  Int slen1(locals, "slen1");
  Int slen2(locals, "slen2");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  slen1 = 60;
  slen2 = 60;

  // The reading, entered into tmp_av (which starts from the scale value of this end point),
  // goes to the analog value in milliamperes before the trim command sends it; then the
  // response code decides. A current that is not finite (from an entry that was not) is never
  // assigned.
  auto trim = [&](const EndPoint& at, const Single& start) {
    do {
      tmp_av = start;
      run.GetLocalFloatValue(Localized(kEnterMeterValue, disp_string1), NoIds, tmp_av);
      const std::string output = run.Resolve(at.converted);
      run.AssignDouble(output,
                       Finite(run.Checked(16.0 / (Fp(high) - low) * (Fp(tmp_av) - low) + 4.0)));
      run.SendCommandWithStatus(at.trimCommand, status);
      retry = AfterTrim(run, at.trimCommand, retry, status, at.question, NoIds, disp_string1,
                        disp_string2);
    } while (retry != 0);
  };

  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  low = 4.0f;
  high = 20.0f;
  run.Acknowledge(Localized(kWarning, disp_string1));
  run.AddAbortMethod("return_to_normal");

  // The scale: Proceed keeps it; Change asks for both ends until they differ. The difference
  // is tested in double precision, where two finite values never overflow.
  do {
    retry = run.SelectFromList(Localized(kScalePrompt, disp_string1), NoIds,
                               Localized(kProceedChange, disp_string2));
    if (retry != 0) {
      bool equal = false;
      do {
        run.GetLocalFloatValue(Localized(kLowEntry, disp_string1), NoIds, low);
        run.GetLocalFloatValue(Localized(kHighEntry, disp_string1), NoIds, high);
        equal = run.Tested(Fp(high) - low) == 0.0;
        if (equal) run.Acknowledge(Localized(kEqualScale, disp_string1));
      } while (equal);
    }
  } while (retry != 0);

  run.Acknowledge(Localized(kConnectMeter, disp_string1));
  FixOutput(run, kZero.announcement, kZero.fix, kZero.output, status, disp_string1);
  SwapAbortMethod(run);
  trim(kZero, low);

  FixOutput(run, kGain.announcement, kGain.fix, kGain.output, status, disp_string1);
  trim(kGain, high);
  run.ProcessAbort();
}

}  // namespace items
