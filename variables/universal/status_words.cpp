// The universal status words: the response code, the communication status and the device
// status byte.
#include "frame/status_entry.h"

namespace items {

using namespace frame;

namespace {

// Names the origin and that the condition is correctable, but neither StatusState nor StatusEvent.
// All the rows of kCommStatus share it.
constexpr StatusClassSet kCommError =
    StatusSet({StatusClass::StatusHardware, StatusClass::StatusCorrectable});

// The masks have gaps: 0x01, 0x04 and 0x80 have no row, so those bits carry no text here. Several
// errors can be reported at once; 0x50, for example, is 0x10 plus 0x40, a framing error together
// with a vertical parity error. The highest mask, 0x40, must agree with the 64 given to
// MaxBitValue in VarAttrs_comm_status.
constexpr StatusBit kCommStatus[] = {
    {0x02, "Buffer overflow|fr|Débordement tampon|de|Pufferüberlauf|kt|baltufwa- o-ba-huro-", "",
     kCommError, std::nullopt},
    {0x08, "Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler", "",
     kCommError, std::nullopt},
    {0x10, "Framing error|fr|Erreur trame|de|Formfehler|kt|hure-mu era-", "", kCommError,
     std::nullopt},
    {0x20, "Overrun error|fr|Erreur cadence|de|Ueberlauffehler|kt|o-ba-rann era-", "", kCommError,
     std::nullopt},
    {0x40, "Vertical parity error|fr|Erreur parité verticale|de|Vertikalparitätsfehl", "",
     kCommError, std::nullopt},
};

constexpr OutputClass kDynamicBad{OutputClassKind::OutputDynamicVariable, false, true};
constexpr OutputClass kAnalogBad{OutputClassKind::OutputAnalogOutput, false, true};
// Same output kind as kAnalogBad with the two flags swapped. It belongs to the fixed-mode row,
// where the output is held at a value, while kAnalogBad belongs to the row for an output outside
// its range.
constexpr OutputClass kAnalogManual{OutputClassKind::OutputAnalogOutput, true, false};
// Shared by the 0x10 and 0x80 rows of kDeviceStatus, which thereby carry the same class although
// their texts differ.
constexpr StatusClassSet kMore = StatusSet({StatusClass::StatusMore});
constexpr StatusClassSet kClass5 = StatusSet({StatusClass::StatusClass5});

// The rows fall into two halves. Bits 0x01 to 0x08 concern the process value or the analog output
// and carry an output class with a class set of 0; bits 0x10 to 0x80 concern the device itself and
// carry a class set with no output class. A byte of 0x48 therefore reads as analog output in fixed
// mode, 0x08, plus a changed configuration, 0x40. A new row should fill in at least one of the two
// columns, as these do.
constexpr StatusBit kDeviceStatus[] = {
    {0x01,
     "Process applied to the primary variable is outside the operating limits of the field "
     "device|fr|Variable primaire hors limites|de|Prozeß der Hauptvariablen ist außerhalb des "
     "Arbeitsbereiches des Feldgeräts|kt|purosesuno itizinyuuryokuga fwi-rudodebaisuno "
     "opere-thinngurimiltutowo koeteimasu",
     "", 0, kDynamicBad},
    {0x02,
     "Process applied to the non-primary variable is outside the operating limits of the field "
     "device|fr|Variable non primaire hors lim.|de|Prozeß der Nebenvariablen ist außerhalb des "
     "Arbeitsbereiches des Feldgeräts|kt|purosesuno itiziigainonyuuryokuga fwi-rudodebaisuno "
     "opere-thinngurimiltutowo koeteimasu",
     "", 0, kDynamicBad},
    {0x04,
     "Analog output 1 and its digital representation are outside the operating range limits, and "
     "not responding to input|fr|Var prim & sortie analog 1 sat|de|Analogausgang 1 und der "
     "digitale Wert sind außerhalb Meßbereich, keine Reaktion auf "
     "Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga opere-thinngurennzirimiltutowo "
     "koeteimasu, nyuuryokuni outousimasenn",
     "", 0, kAnalogBad},
    {0x08,
     "Analog output 1 and its digital representation are in fixed mode, and not responsive to "
     "input changes|fr|Var prim & sortie analog 1 const|de|Analogausgang 1 und der digitale Wert "
     "sind auf Festwert, keine Uebereinstimmung mit Eingangswert|kt|anarogusyuturyoku1to "
     "dezitaruhyouziga koteimo-doni naltuteimasu, nyuuryokuga hennkasitemo outousimasenn",
     "", 0, kAnalogManual},
    {0x10,
     "Field device has more status available|fr|Il y a d'autres infos d'état|de|Feldgerät hat "
     "mehr Statusinformationen|kt|fwi-rudodebaisuniha madasute-tasuga nokoltuteimasu",
     "", kMore, std::nullopt},
    {0x20,
     "A reset or self test of the field device has occurred, or power has been removed and "
     "reapplied|fr|Démarrage initial|de|Feldgerät Kaltstart oder Selbsttest erfolgt, "
     "bzw.Energiezufuhr war unterbrochen|kt|fwi-rudodebaisuwo riseltutomataha seruhutesutosuruka, "
     "denngennwo irenaositekudasai",
     "", kClass5, std::nullopt},
    {0x40,
     "A modification has been made to the configuration of the field device|fr|La configuration a "
     "changé|de|Feldgerät Konfiguration wurde verändert",
     "", StatusSet({StatusClass::StatusClass5, StatusClass::StatusClass15}), std::nullopt},
    {0x80,
     "Field device has malfunctioned due to a hardware error or failure|fr|Mauvais fonctionnement "
     "instr.|de|Fehlfunktion Feldgerät: Gerätefehler oder Ausfall|kt|fwi-rudodebaisuha "
     "ha-dowheaera- mataha kosyounotame seizyounidousasimasenn",
     "", kMore, std::nullopt},
};

// The three status words carry the same class flags.
void StatusWordClasses(Var& v) {
  // Replacing a flag here changes the response code, the communication status and the device
  // status together. The device-specific bytes do not pass through this function and keep their
  // own list.
  v.Classes({ClassFlag::ClassHart, ClassFlag::ClassDynamic, ClassFlag::ClassDiagnostic});
}

}  // namespace

// Sets neither a label nor the handling, unlike VarAttrs_device_status, so for those two
// attributes this routine makes no statement of its own.
VarObj VarAttrs_response_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Command Specific Response Code- Data that is returned in the Field Device response, that "
      "indicates the relative success of the Command sent in the Host request. This information "
      "may relate to the Data of the Host request or to the command itself.|fr|Code de réponse "
      "propre à la commande- Information contenue dans la réponse de l'instrument indiquant le "
      "succès relatif de la commande contenue dans la requête de l'hôte. Cette information peut "
      "se rapporter aux données de la requête de l'hôte ou à la commande elle-même.|de|"
      "Befehlspezifischer Antwortcode- Daten, die in der Antwort des Feldgerätes enthalten sind. "
      "Dies zeigt den Erfolg der vom Abfragemedium gestellten Anforderung. Die Daten können sich "
      "auf die Anforderung beziehen, oder auf den Befehl selbst.");
  StatusWordClasses(v);
  // Enumerated rather than BitEnumerated: the byte holds one code at a time, and its values are
  // compared whole instead of being split into bits.
  v.TypeCode(VarKind::Enumerated);
  v.Size(1);
  // The largest value listed, not the number of entries. It is 0 because the single entry below is
  // code 0; an added entry with a higher code would need this raised to match.
  v.MaxEnumValue(0);
  v.Entry(0, "Success|fr|Succès|de|Erfolg|kt|seikou");
  return v.Done();
}

// Follows the same steps as the response code up to the type, then describes a set of bits. Like
// that routine it gives no label and no handling.
VarObj VarAttrs_comm_status(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Communications Error Summary- The Field Device has detected the following error condition "
      "while attempting to receive the Host request. Therefore the Command was not accepted, and "
      "the Host request caused no change to occur in the Field Device.|fr|Compte rendu d'erreur "
      "de communication- L'instrument a détecté l'erreur suivante en tentant de recevoir la "
      "requête de l'hôte. La commande n'a donc pas été prise en compte et la requête de l'hôte "
      "n'a eu aucun effet sur l'instrument.|de|Summe Kommunikationsfehler- Das Feldgerät hat die "
      "folgenden Fehlerzustände festgestellt während des Versuchs die Anforderungen vom "
      "Abfragemedium zu empfangen. Deshalb wurden die Befehle nicht durchgeführt und die Daten im "
      "Feldgerät blieben unverändert.|kt|tuusinn era- naiyou - hosutonoyoukyuunitaisi "
      "fwi-rudodebaisuga tuginoyouna zyoutainotoki era-ninarimasu. komanndowo uketorenaitoki, "
      "hosutono youkyuunitasi fwi-rudodebaisuga hennkoudekinairibaaai.");
  StatusWordClasses(v);
  // The bits are independent, so one reply can show a parity error and an overrun at the same
  // time.
  v.TypeCode(VarKind::BitEnumerated);
  v.Size(1);
  // 64 is 0x40, the highest mask in kCommStatus. The bit above it, 0x80, lies outside this limit
  // and has no row in the table.
  v.MaxBitValue(64);
  StatusEntries(v, kCommStatus);
  return v.Done();
}

// The one status word here with a label and with its handling set. The texts hold the English
// wording first, then the other languages behind tags such as |fr| and |de|, so a translation must
// keep its tag and the bars around it.
VarObj VarAttrs_device_status(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Label("Device status|de|Gerätestatus");
  v.Help(
      "Field Device Status- Data indicating that the Field Device has detected condition(s) in "
      "the Field Device relating to: its hardware / the validity of a variable / its operating "
      "status / an internal process.|fr|Etat d'instrument- Données indiquant que l'instrument a "
      "détecté, à son niveau, une ou plusieurs conditions relatives à son module électronique / à "
      "la validité d'une variable / à son état de fonctionnement / à un processus interne.|de|"
      "Status Feldgerät- Daten die anzeigen, daß das Feldgerät Zustandsveränderungen "
      "festgestellt hat in Verbindung mit: seinen Bauteilen /die Zulässigkeit von Variablen "
      "/seiner Arbeitsweise /ein interner Prozeß.|kt|fwi-rudodebaisu sute-tasu - "
      "fwi-rudodebaisuno ha-dowhea / bariaburuno zyoutai / opere-thinngu sute-tasu / "
      "naibusyorinitaisite kennsyutusareta konndhisyonnwo hyouzisimasu.");
  // The same pair of values that StatusByte passes for the device-specific bytes, which makes this
  // word read only as well.
  v.Handling(true, false);
  StatusWordClasses(v);
  v.TypeCode(VarKind::BitEnumerated);
  v.Size(1);
  // 128 is 0x80, the last mask in kDeviceStatus; it is written in decimal here and in hexadecimal
  // in the table, so compare the values and not the digits when changing either.
  v.MaxBitValue(128);
  // Passes all eight rows, one for each bit of the byte, so any combination of bits has a text.
  StatusEntries(v, kDeviceStatus);
  return v.Done();
}

}  // namespace items
