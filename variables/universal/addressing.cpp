// Addressing and descriptive variables: polling address, tag, message, descriptor, date,
// write protection, distributor and final assembly number.
#include "variables/universal/universal.h"

namespace items {

using namespace frame;
using namespace universal;

namespace {

// Tag, message, descriptor and date: help, label, class flag 8, then kind and size; the
// handling stays the host's.
VarObj TextVariable(Var v, std::string_view help, std::string_view label, VarKind kind,
                    std::int16_t size) {
  // The help and label arrive as complete multilingual strings, with the language tags already in
  // them, and are passed on unchanged.
  v.Help(help);
  v.Label(label);
  v.Classes({ClassFlag::ClassFlag8});
  // The kind decides how the size after it is to be read: for PackedAscii it counts characters,
  // for Date it counts bytes.
  v.TypeCode(kind);
  v.Size(size);
  return v.Done();
}

}  // namespace

// This variable is built step by step instead of through TextVariable because it is a number with
// its own handling and an upper limit.
VarObj VarAttrs_polling_address(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Polling Address- Address used by the Host to identify a Field Device, and changeable by "
      "the User to control: the Multidrop Mode for Analog Output 1), and the Analog Output Fixed "
      "Mode of Analog Output 1).|fr|Adresse- Adresse utilisée par l'hôte pour identifier un "
      "instrument et modifiable par l'utilisateur pour mettre la sortie analogique 1 en mode "
      "multipoint avec courant constant.|de|Aufrufadresse- durch das Abfragemedium verwendete "
      "Adresse zur eindeutigen Identifizierung des Feldgerätes, vom Anwender änderbar: "
      "Betriebsart Multikommunikation für Analogausgang 1, und Analogausgang 1 auf "
      "Festwert.|kt|po-ru adoresu - adoresuha hosutoniyoru fwi-rudodebaisuno sikibetuya, "
      "marutidoroltupumo-do oyobi anarogusyuturyoku koteimo-dono anarogusyuturyoku1no "
      "konntoro-runi siyousaremasu.");
  v.Label("Poll addr|fr|Adresse|de|Aufrufadresse|kt|po-ru adoresu");
  // The first flag is for reading and the second for writing, so this variable is write only, the
  // same setting the two burst variables use.
  v.Handling(false, true);
  v.Classes({ClassFlag::ClassHart});
  // One byte could hold 0 to 255; the maximum set next narrows that range.
  UnsignedType(v, 1);
  // Limits the address to 0 through 15. No minimum is given because an unsigned value cannot go
  // below 0. An address of 16 still fits the byte but lies outside the range.
  v.Max(Variant::I2(15));
  return v.Done();
}

// Eight characters of packed ASCII. HART packs each character into six bits, so the tag takes 8 x
// 6 = 48 bits, or 6 bytes, in a message. The character set is therefore limited to 64 symbols,
// with no lower-case letters.
VarObj VarAttrs_tag(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TextVariable(
      {Kernel, ComponentModel, Obj},
      "Tag- Text that is associated with the Field Device installation. This text can be used by "
      "the user in any way. A recommended use is as a unique label to a plant that correlates to "
      "a Field Device label: a plant drawing, or on a Control System. This variable is also used "
      "as a type of data link layer address handle.|fr|Référence- Texte associé à l'instrument. "
      "L'utilisateur peut se servir de ce texte comme il l'entend. Il est recommandé de "
      "l'utiliser pour faire référence à un plan d'installation ou à un système de régulation. "
      "Cette variable est également utilisée comme pointeur de type d'adresse au niveau de la "
      "couche liaison de données.|de|Instrumentenkennz.- Text in Verbindung mit der Installation "
      "des Feldgerätes. Die Verwendung ist frei. Eine empfohlene Verwendung ist die für die "
      "eindeutige Kennzeichnung als Instrumentkennzeichen für das Feldgerät: in Zeichnungen oder "
      "im Prozeßleitsystem Diese Variable wird auch verwendet als Adresse zur "
      "Datenverknüpfung.|kt|tagu - fwi-rudodebaisuno seltutini riyousareru tekisutonokotodesu. "
      "konotekisutoha yu-za-no ziyuuni tukaukotogadekimasu. tuuzyouha fwi-rudodebaisuni "
      "kannrennsita puranntode yuiitunoraberuwo siyousimasu: purannto dumennmataha "
      "konntoro-rusisutemuni siyousareteiruraberu. mata konohyouziha de-tarinnkureiya-no "
      "adoresukannrinimo siyousiteimasu.",
      "Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu", VarKind::PackedAscii, 8);
}

// The longest of the three packed texts: 32 characters at six bits each make 192 bits, or 24
// bytes, on the wire. The size passed is still the character count, 32.
VarObj VarAttrs_message(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TextVariable(
      {Kernel, ComponentModel, Obj},
      "Message- Text that is associated with the Field Device. This text can be used by the user "
      "in any way. There is no recommended use.|fr|Message- Texte associé à l'instrument. "
      "L'utilisateur peut se servir de ce texte comme il l'entend. Il n'y a pas d'utilisation "
      "particulière recommandée.|de|Nachricht- freier Text gespeichert im Feldgerät. Die "
      "Verwendung ist frei. Es gibt keine Anwendungsempfehlung.|kt|meltuse-zi - "
      "fwi-rudodebaisuni kannsuru tekisutowo kirokudekimasu. konotekisutoha ziyuuni "
      "tukaukotogadekimasu. koreha supeltukuniha eikyousimasenn.",
      "Message|fr|Message|de|Nachricht|kt|meltuse-zi", VarKind::PackedAscii, 32);
}

// Sixteen packed characters, which make 96 bits, or 12 bytes. Apart from the texts, only this size
// sets it apart from the tag and the message.
VarObj VarAttrs_descriptor(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TextVariable(
      {Kernel, ComponentModel, Obj},
      "Descriptor- Text that is associated with the Field Device. This text can be used by the "
      "user in any way. There is no specific recommended use.|fr|Descripteur- Texte associé à "
      "l'instrument. L'utilisateur peut se servir de ce texte comme il l'entend. Il n'y a pas "
      "d'utilisation particulière recommandée.|de|Beschreibung- freier Text gespeichert im "
      "Feldgerät. Die Verwendung ist frei. Es gibt keine Anwendungsempfehlung.|kt|kizyutu - "
      "fwi-rudodebaisuni kannsuru tekisutowo kirokudekimasu. konotekisutoha ziyuuni "
      "tukaukotogadekimasu. koreha supeltukuniha eikyousimasenn.",
      "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu", VarKind::PackedAscii, 16);
}

// The one TextVariable caller that does not hold text. A HART date is three bytes, for day, month
// and year, with the year counted from 1900, so 2005 is sent as 105 and the last year that fits is
// 2155.
VarObj VarAttrs_date(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TextVariable(
      {Kernel, ComponentModel, Obj},
      "Date- Gregorian calendar date that is stored in the Field Device. This date can be used by "
      "the user in any way. There is no specific recommended use.|fr|Date- Date du calendrier "
      "grégorien enregistrée dans la mémoire de l'instrument. L'utilisateur peut se servir de "
      "cette date comme il l'entend. Il n'y a pas d'utilisation particulière recommandée.|de|"
      "Datum- ein Datum im Format des gregorianischen Kalenders kann im Feldgerät gespeichert "
      "werden. Die Verwendung ist frei. Es gibt keine Anwendungsempfehlung.|kt|hiduke - "
      "fwi-rudodebaisuni guregoriann karennda- nohidukewo kirokudekimasu. konohidukeha ziyuuni "
      "tukaukotogadekimasu. koreha supeltukuniha eikyousimasenn.",
      "Date|fr|Date|de|Datum|kt|hiduke", VarKind::Date, 3);
}

// Shows the protection state without letting the host set it, which is why it starts with
// BeginReadOnly. That call takes the help, the label and the class flag together, so no separate
// Label or Classes call follows.
VarObj VarAttrs_write_protect(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Write Protect Mode- Indicates whether variables can be written to the Field Device, or "
      "whether commands that cause actions, to be performed in the Field Device, can or cannot "
      "occur. Depending on the Field Device, this is a mode that is controllable by the user, "
      "either via the Field Device hardware or the HART Protocol.|fr|Mode de protection en "
      "écriture- Indique si des variables ou des commandes peuvent être transmises à "
      "l'instrument. Selon l'instrument, la protection en écriture peut être activée ou "
      "désactivée par l'utilisateur au niveau de l'électronique de l'instrument ou à l'aide du "
      "protocole HART.|de|Schreibschutz- bei aktiviertem Schreibschutz akzeptiert das Feldgerät "
      "keine Aenderung seiner Konfiguration, bzw. beschränkt die Durchführung von Befehlen. "
      "Abhängig vom entsprechenden Feldgerät kann der Schreibschutz vom Anwender kontrolliert "
      "werden, entweder über das Gerät selbst bzw. HART Protokoll.|kt|kakikomikinnsi mo-do - "
      "fwi-rudodebaisuni kakikomiwo okonaltutabaai mataha akusyonnkomanndowo okonaltutabaaini "
      "kanouka hukanouwo hyouzisimasu. koreha komyunike-ta mataha debaisuha-dowheade "
      "kanntannni seltuteisurukotogadekimasu.",
      "Write protect|fr|Protect en écrit|de|Schreibgeschützt|kt|kakikomikinnsi",
      ClassFlag::ClassFlag8);
  // The argument is the highest value listed below. Another state, such as 2, would need both this
  // number and the loop list extended.
  v.EnumeratedType(1);
  // The entry texts are not spelled out here: each value is looked up by name in the
  // write_protect_code table, so wording changes belong in that table. Both values must exist
  // there.
  for (std::int32_t value : {0, 1}) v.BorrowedEntry(value, "write_protect_code");
  return v.Done();
}

// Read only, and an enumeration rather than free text: the device reports a number and the entry
// supplies the name to show.
VarObj VarAttrs_private_label_distributor(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Private Label Distributor- References the company that is responsible for the "
      "distribution of this Field Device to customers.|fr|Distributeur- Référence de la société "
      "responsable de la distribution de l'instrument.|de|Vertreiberkennzeichen- kennzeichnet "
      "die Firma, die kundenseitig für das betreffende Feldgerät zuständig ist.|kt|puraibe-to "
      "raberu dhisutoribyu-ta- - fwi-rudodebaisunitaisuru sekininnwo akirakanisurutameno "
      "me-ka-meiwo yu-za-ni sirasemasu.",
      "Distributor|fr|Distributeur|de|Vertreiber|kt|dhisutoribyu-ta-", ClassFlag::ClassFlag8);
  // 38 is the only value listed, so it is also the largest. The number appears again in the entry
  // below and the two have to agree.
  v.EnumeratedType(38);
  // The manufacturer variable in identity.cpp carries the same value and text as its own literal.
  // Changing one does not change the other, so keep them in step.
  v.Entry(38, "Korvanth|kt|ko-ruvanto");
  return v.Done();
}

// A three-byte number that the host can show in full. It sets no handling of its own, as with the
// text variables above, whereas the polling address does.
VarObj VarAttrs_final_assembly_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Final Assembly Number- Number that is used for identification purposes, and is associated "
      "with the overall Field Device.|fr|Numéro d'ensemble final- Numéro d'identification "
      "associé à l'ensemble de l'instrument.|de|Werknummer- Nummer die eindeutig das komplette "
      "Feldgerät identifiziert.|kt|seizoubanngou - fwi-rudodebaisuwo kakuninnya "
      "syougousurutokini siyousuru nannba-desu.");
  v.Label("Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou");
  v.Classes({ClassFlag::ClassFlag8});
  // Three bytes give 24 bits, which is where the maximum below comes from.
  UnsignedType(v, 3);
  // 16777215 is 2^24 - 1, the largest value three unsigned bytes can hold, so the limit excludes
  // nothing the field can carry. It needs the four-byte I4 form because a two-byte signed value
  // ends at 32767.
  v.Max(Variant::I4(16777215));
  // A width of eight matches the longest possible value, since 16777215 has eight digits. If the
  // size or the maximum grows, this width has to be checked too.
  v.EditFormat("8u");
  return v.Done();
}

}  // namespace items
