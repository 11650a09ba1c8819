// Burst settings: which data the device bursts, and burst mode off or on. Both write only.
#include "variables/universal/universal.h"

namespace items {

using namespace frame;
using namespace universal;

namespace {

// The values are HART universal command numbers: 1 reads the primary variable, 2 the current and
// percent of range, 3 the dynamic variables with the current. They are part of the protocol and
// cannot be renumbered to suit the list. Each row has a short text first and then a longer
// description, both with language tags.
constexpr EnumEntry kBurstOptions[] = {
    {1, "PV|fr|Variable principale|de|Hauptvariable|kt|.b.PV.e.",
     "Primary Variable|fr|Variable primaire|de|Hauptvariable|kt|itizihennsuu"},
    {2, "% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu",
     "Percent of Range of the Primary Variable and Analog Output 1 Current|fr|Pourcentage "
     "d'étendue de mesure de la variable primaire et courant de la sortie analogique 1.|de|"
     "Prozent der Meßspanne der Hauptvariablen und Strom Analogausgang 1|kt|itizihennsuuno "
     "rennzino pa-senntooyobi anarogusyuturyoku 1 dennryuu"},
    {3,
     "Process vars/crnt|fr|Var proc/courant|de|Proz.variab/Strom|kt|purosesu "
     "bariaburu/dennryuu",
     "All Dynamic Process Variables and Analog Output 1 Current|fr|Toutes les variables de "
     "procédé dynamiques et courant de la sortie analogique 1.|de|Alle dynamischen "
     "Prozeßvariablen und Strom Analogausg. 1|kt|subeteno dainamiltuku purosesu bariaburuoyobi "
     "anarogusyuturyoku 1 dennryuu."},
};

}  // namespace

// The value chosen here names the command whose reply the device repeats, and has effect only
// while burst mode is on. Choosing 3, for example, makes the device send the dynamic variables and
// the current.
VarObj VarAttrs_burst_command_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Burst Option- Selects the variable(s) that will be Bursted if Burst Mode is "
      "enabled.|fr|Option de mode rafale- Choix de la ou des variables dont la valeur sera "
      "transmise en mode rafale si celui-ci est activé.|de|Burst-Option- Auswahl der "
      "Variable(n), die bei aktivierter Burst-Betriebsart ausgesendet werden.|kt|ba-suto "
      "opusyonn - ba-sutomo-doga .b.On.e.ninaltuteirutokini ba-sutosyuturyokuno "
      "opusyonnwo senntakudekimasu.");
  v.Label("Burst option|fr|Option rafale|de|Burst-Option|kt|ba-suto opusyonn");
  v.Classes({ClassFlag::ClassHart});
  // Equals the highest command number in kBurstOptions. A row for a higher command would need this
  // raised as well.
  v.EnumeratedType(3);
  v.Entries(kBurstOptions);
  v.Handling(false, true);
  return v.Done();
}

// Switches bursting itself, separately from what is burst, so the two variables are written
// independently.
VarObj VarAttrs_burst_mode_select(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Burst Mode Select- Selects the mode for the Burst Mode functionality. If Burst is enabled "
      "the Field Device will generate HART messages on the Link without individual requests from "
      "the Host.|fr|Sélection de mode rafale- Sélection du mode rafale. Si le mode rafale est "
      "activé, l'instrument transmettra sur la liaison des messages HART sans y être invité par "
      "l'hôte.|de|Burst-Betriebsart- aktiviert die Burst-Betriebsart. Bei aktivierter "
      "Burst-Betriebsart sendet das Feldgerät HART Informationen aus, ohne Anforderung vom "
      "Abfragemedium.|kt|ba-sutomo-do senntaku - ba-sutomo-do kinouno senntakumo-dodesu. "
      "ba-sutowosenntakusitabaai rinnkusaretahosutoga youkyuusinakutemo fwi-rudodebaisuha "
      ".b.HART.e.no meltuse-ziwo sousinnsimasu.");
  v.Label("Burst mode|fr|Mode rafale|de|Burst-Betriebsart|kt|ba-sutomo-do");
  v.Classes({ClassFlag::ClassHart});
  v.Handling(false, true);
  // The highest of the two values listed below, 0 and 1.
  v.EnumeratedType(1);
  // The texts come from the burst_mode_control_code table, looked up by value, so this loop only
  // decides which of its rows are offered. A value added here must have a row there.
  for (std::int32_t value : {0, 1}) v.BorrowedEntry(value, "burst_mode_control_code");
  return v.Done();
}

}  // namespace items
