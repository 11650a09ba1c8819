// The four variables every measurement record shares: the percent of range, the analog output
// current, the output's alarm type and its transfer function.
#include "frame/variable.h"

namespace items {

using namespace frame;

VarObj VarAttrs_input_percent_range(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Percent of Range- Variable that tracks the Digital Value representation with respect to "
      "the range defined by the Lower Range Value and Upper Range Value, for normal operating "
      "modes. The units of this variable are always in percent.|fr|Pourcentage d'échelle- "
      "Variable qui, dans les modes de fonctionnement normaux, suit la représentation numérique "
      "sur l'étendue de mesure définie par les valeurs haute et basse de l'échelle. Cette "
      "variable est toujours exprimée en pourcentage.|de|Prozent Meßspanne- Variable, die den "
      "dig. Wert darstellt mit Bezug zur Meßspanne, die durch Meßanfang und Meßende bestimmt ist. "
      "Für normale Betriebsbedinungen. Die Einheit ist immer Prozent.|kt|%rennzi - no-maru "
      "opere-thinngu mo-dodeno .b.Lower/Upper .e.rennzitiniyoru dezitaruti hyouzidesu. tanniha "
      "tuneni pa-senntodesu.");
  v.Label("% rnge|fr|% éch|de|% Meßspanne|kt|% rennzi");
  v.FloatType();
  v.DisplayFormat("3.2f");
  v.ConstantUnit("%|kt|%");
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassDynamic});
  v.Handling(true, false);
  return v.Done();
}

VarObj VarAttrs_ma_analog_output_1_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Analog Output- Measurable physical output which changes with respect to time, without "
      "user intervention.|fr|Sortie analogique- Grandeur de sortie mesurable qui varie dans le "
      "temps sans intervention de l'utilisateur.|de|Analogausgang- meßbarer physischer Ausgang "
      "der seinen Wert zeitweise ohne Zutun des Bedieners ändert.|kt|anarogusyuturyoku - "
      "sokuteitino buturiteki syuturyokuha zikannni ookikukannkeisi yu-za-no kannsyouniha "
      "eikyousaremasenn.");
  v.Label("AO|fr|AO|de|Analogausgang|kt|.b.AO.e.");
  v.ConstantUnit("mA");
  v.FloatType();
  v.DisplayFormat("3.2f");
  v.EditFormat("7.4f");
  v.Classes({ClassFlag::ClassFlag4, ClassFlag::ClassDynamic});
  v.Handling(true, true);
  return v.Done();
}

namespace {

constexpr EnumEntry kAlarmTypes[] = {
    {0, "Hi|fr|Haut|de|Hoch"},
    {1, "Lo|fr|Bas|de|Tief"},
};

}  // namespace

VarObj VarAttrs_ma_analog_output_1_alarm_select(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Analog Output Alarm Type- Defines how the Analog Output will respond when the Field "
      "Device detects that the Analog Output may not be tracking the associated Field Device "
      "Variable. NOTE- The Digital Value representation may not be determinate.|fr|Type "
      "d'alarme de sortie analogique- Définit la façon dont se comporte la sortie analogique "
      "quand l'instrument détecte qu'il n'est pas certain que la sortie analogique suive la "
      "variable d'instrument correspondante. NOTA- La représentation numérique peut être "
      "indéterminée.|de|Analogausgang Alarmart- bestimmt das Verhalten des Analogausgangs, wenn "
      "das Feldgerät feststellt, daß der Analogausgang möglicherweise nicht mehr in "
      "Uebereinstimmung mit der Variablen des Feldgeräts ist. ANMERKUNG- Der digitale Wert kann "
      "unbestimmt sein.|kt|.b.AO .e.ara-mutaipu (anarogusyuturyoku ara-mutaipu) - "
      "anarogusyuturyokuga fwi-rudodebaisu bariaburuni tuizyuudekinaitokini anarogusyuturyokuwo "
      "dousuruka teigisimasu. .b.Note - .e.dezitaruti hyouziniha eikyousimasenn.");
  v.Label("AO alrm typ");
  v.EnumeratedType(1);
  v.Entries(kAlarmTypes);
  v.Classes({ClassFlag::ClassFlag4});
  v.Handling(true, false);
  return v.Done();
}

VarObj VarAttrs_analog_output_transfer_function(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Transfer Function- Defines the transformation function that will be applied from the "
      "Field Device Variable to the Analog Output, and Percent Range. The Transfer Function does "
      "not affect the Digital Value representation.|fr|Fonction de transfert- Relation entre la "
      "variable d'instrument et la sortie analogique ou le pourcentage de l'échelle. La fonction "
      "de transfert est sans effet sur la représentation numérique.|de|Uebertragungsfunktion- "
      "bestimmt die Umrechnungsfunktion im Feldgerät zum analogen Ausgang und Prozentwert der "
      "Meßspanne. Die Uebertragungsfunktion beeinflußt den digitalen Wert nicht.|kt|dennsou "
      "taipu - fwi-rudodebaisuno anarogusyuturyokuto pa-senntorennzino dennsou taipuwo "
      "teigisimasu. koreha dezitaruti hyouziniha eikyousimasenn.");
  v.Label("Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu");
  v.EnumeratedType(0);
  // Linear only, described as the transfer-function code table describes it.
  v.BorrowedEntry(0, "transfer_function_code");
  v.Classes({ClassFlag::ClassFlag2});
  v.Handling(true, false);
  return v.Done();
}

}  // namespace items
