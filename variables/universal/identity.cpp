// Identity and revision variables: what commands 0 and 11 report after the status bytes.
#include "frame/status_entry.h"
#include "variables/universal/universal.h"

namespace items {

using namespace frame;
using namespace universal;

// Read only, because the maker's code is fixed in the device. Together with the device type and
// the device id it forms the unique identity described in the help of VarAttrs_device_id.
VarObj VarAttrs_manufacturer_id(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Manufacturer Identification Code- References a specific manufacturer, which is usually a "
      "company name, that is responsible for the manufacture of this Field Device.|fr|Code "
      "d'identification de fabricant- Désigne un fabricant particulier. C'est généralement le nom "
      "de l'entreprise responsable de la fabrication de l'instrument.|de|Herstellerkennzeichen- "
      "kennzeichnet eindeutig den Hersteller des Feldgerätes. Ueblicherweise der Name der Firma, "
      "die das entsprechende Feldgerät herstellt.|kt|me-ka- sikibetu ko-do - tuuzyou "
      "kaisyameiwo siyousi, fwi-rudodebaisuno seizouzyouno sekininnsyawo meikakunisimasu.",
      "Manufacturer|fr|Fabricant|de|Hersteller|kt|me-ka-", ClassFlag::ClassHart);
  // The one entry has the value 38, so 38 is also the upper value. Supporting a second code means
  // adding an entry and, if it is higher, raising this number.
  v.EnumeratedType(38);
  v.Entry(38, "Korvanth|kt|ko-ruvanto");
  return v.Done();
}

// The model code has meaning only together with the manufacturer code, since each maker numbers
// its own models; 25 may be a different device under another manufacturer.
VarObj VarAttrs_device_type(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Model- References the type of Field Device, usually an advertised model number, that is "
      "unique to a single manufacturer.|fr|Modèle- Désigne le type d'instrument. C'est "
      "généralement une désignation de modèle propre à un fabricant.|de|Gerätetyp- Typ des "
      "Feldgerätes, üblicherweise eine bekannte Typenbezeichnung, die von einem Hersteller "
      "allein verwendet wird.|kt|moderu - fwi-rudodebaisuno taipuwo arawasi, me-ka-gotoni "
      "dokuzinikimerareta nannba-de tuuzyou debaisuno syoukaini siyousimasu.",
      "Model|fr|Type d'instrument|de|Gerätetyp|kt|moderu", ClassFlag::ClassHart);
  v.EnumeratedType(25);
  // This text has no language tags, so the model name is given in one form only. The value has to
  // match the 25 in the line above.
  v.Entry(25, "7720 Temp");
  return v.Done();
}

// Tells the host how many preamble bytes to put before a request so that the device can
// synchronise. Sending fewer than this number may leave the request unrecognised.
VarObj VarAttrs_request_preambles(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Number of Request Preambles- Number of Preambles required from the Host request by the "
      "Field Device.|fr|Nombre de préambules de requête- Nombre de préambules que l'instrument "
      "s'attend à recevoir dans la requête de l'hôte.|de|Anzahl der ben. Einleitungen- Vom "
      "Abfragemedium verlangte Anzahl der Einleitungen vom Feldgerät.|kt|puriannburusuu - "
      "hosutono youkyuunitaisi fwi-rudodebaisuga taioudekiru puriannburuno kazudesu.",
      "Num req preams|fr|Nbr préamb requis|de|Anz.ben.Einleit.|kt|puriannburusuu",
      ClassFlag::ClassHart);
  UnsignedType(v, 1);
  // Both ends of the range are set here: 2 and 20 are valid, 1 and 21 are not, although one byte
  // could hold them.
  v.Min(Variant::I2(2));
  v.Max(Variant::I2(20));
  return v.Done();
}

// Names the universal command set the device follows, while VarAttrs_transmitter_revision covers
// the description specific to this device.
VarObj VarAttrs_universal_revision(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Universal Revision- Revision of the Universal Device Description, that the Field Device "
      "conforms to.|fr|Indice universel- Indice de révision de la description d'appareil "
      "universelle de l'instrument.|de|Universal Revision- Revisionsstand der allgemeinen "
      "Gerätebeschreibung, der das Feldgerät entspricht.|kt|yuniba-saru rebizyonn - "
      "fwi-rudodebaisuwo tekigousaseru yuniba-saru debaisu dhisukuripusyonnno rebizyonndesu.",
      "Universal rev|fr|Indice universel|de|Universal Rev.|kt|yuniba-saru rebizyonn",
      ClassFlag::ClassHart);
  UnsignedType(v, 1);
  // Keeps 254 and 255 out of the range although the byte can hold them. No minimum is set, so 0 is
  // accepted. The device and software revisions use the same upper limit.
  v.Max(Variant::I2(253));
  return v.Done();
}

// The one revision variable with a lower limit as well as an upper one.
VarObj VarAttrs_transmitter_revision(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Field Device Revision- Revision of the Field Device Specific Device Description, that the "
      "Field Device conforms to.|fr|Indice d'instrument- Indice de révision de la description "
      "d'appareil spécifique de l'instrument.|de|Felgerät Revision- Revisionsstand der "
      "Feldgeräte- spezifischen Beschreibung, der das Feldgerät entspricht.|kt|fwi-rudodebaisu "
      "rebizyonn - fwi-rudodebaisuwo tekigousaseru fwi-rudodebaisu supesifwiltuku debaisu "
      "dhisukuripusyonnno rebizyonndesu.",
      "Fld dev rev|fr|Indice instrument|de|Feldgeräte Rev.|kt|fwi-rudodebaisu rebizyonn",
      ClassFlag::ClassHart);
  UnsignedType(v, 1);
  // Revisions 0 to 3 fall outside the range, so the valid span is 4 to 253. Check this limit
  // whenever support for an earlier or later device revision changes.
  v.Min(Variant::I2(4));
  v.Max(Variant::I2(253));
  return v.Done();
}

// Carries ClassFlag8 where the universal and device revisions carry ClassHart, so it is grouped
// differently although size and upper limit are the same.
VarObj VarAttrs_software_revision(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Field Device Software Revision- This revision corresponds to the software or firmware, "
      "that is embedded in the Field Device.|fr|Indice logiciel- Indice de révision du logiciel "
      "ou du micrologiciel interne à l'instrument.|de|Software Revision Feldgerät- "
      "Revisionsstand der Software oder Firmware, die im Feldgerät vorhanden ist.|kt|"
      "fwi-rudodebaisu sohutowhea rebizyonn - koreha sohutowheamataha fwa-muwheano "
      "rebizyonnnokotode, fwi-rudodebaisuni kakikomareteimasu.",
      "Software rev|fr|Indice logiciel|de|Software Rev.|kt|sohutowhea rebizyonn",
      ClassFlag::ClassFlag8);
  UnsignedType(v, 1);
  v.Max(Variant::I2(253));
  return v.Done();
}

VarObj VarAttrs_hardware_revision(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Hardware Revision- Revision that corresponds to the electronics hardware of the Field "
      "Device.|fr|Indice matériel- Indice de révision du module électronique de "
      "l'instrument.|de|Hardware Revision- Revisionsstand der Elektronikbauteile des "
      "Feldgerätes.|kt|ha-dowhea rebizyonn - fwi-rudodebaisuno erekutoronikusu ha-dowheano "
      "rebizyonndesu.",
      "Hardware rev|fr|Indice matériel|de|Hardware Rev.|kt|ha-dowhea rebizyonn",
      ClassFlag::ClassFlag8);
  // No limits follow, so the range is whatever one unsigned byte holds, 0 to 255, and not the 253
  // used for the other revisions.
  UnsignedType(v, 1);
  return v.Done();
}

// Enumerated rather than numeric: the device sends a code and the user sees the matching text.
VarObj VarAttrs_physical_signaling_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer "
      "that has been implemented in the hardware that is responsible for the HART Communication "
      "port.|fr|Code de signalisation physique- Le code de signalisation physique décrit le type "
      "de couche physique mis en oeuvre pour le port de communication HART.|de|Code "
      "physikal.Signal- dieser Code beschreibt den Typ der im Gerät vorgesehenen phys. "
      "Uebertragungsschicht f. HART Kommunikations- Anschluß.|kt|fwizikaru sigunaruko-do - "
      "fwizikaru sigunaru ko-doha .b.HART .e.komyunike-syonn po-tono ha-dowheani taisite "
      "ataerareteiru fwizikaru reiya-no taipuwo hyouzisiteimasu.",
      "Physicl signl code|fr|Code signal phys|de|Code phys.Sign.|kt|fwizikaru sigunaru ko-do",
      ClassFlag::ClassFlag8);
  // The argument is 0 because code 0 is the only entry; it is the largest value, not a count of
  // entries.
  v.EnumeratedType(0);
  // The text is taken from the physical_signaling_codes table under value 0. Offering another code
  // takes a further entry here and a higher argument above.
  v.BorrowedEntry(0, "physical_signaling_codes");
  return v.Done();
}

// Several flags can be set at once, so this is a bit enumeration and not a plain one. A value of 5
// is 4 + 1 and means that the first and third flags are both on.
VarObj VarAttrs_device_flags(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Field Device Flags- Describes special features of the Field Device that affect the Data "
      "Link Layer.|fr|Fanions d'instrument- Décrivent des particularités de l'instrument "
      "touchant à la couche liaison de données.|de|Gerätekennzeichen- beschreibt spezielle "
      "Bauart des Feldgerätes, die die Datenübertrag.schicht betrifft.",
      "Dev flags|fr|Fanions instrument|de|Gerätekennzeichen|kt|debaisu sirusi",
      ClassFlag::ClassHart);
  // The kind and size are set by hand here, where the plain enumerations call EnumeratedType
  // instead.
  v.TypeCode(VarKind::BitEnumerated);
  // One byte leaves room for eight flags, masks 0x01 to 0x80, of which three are described.
  v.Size(1);
  // This is the highest single mask, not the highest combined value, which would be 1 + 2 + 4 = 7.
  // A fourth flag, 0x08, would need 8 here and its mask in the loop below.
  v.MaxBitValue(4);
  // The table's values 1, 2 and 4 are the masks themselves.
  for (std::int32_t mask : {0x01, 0x02, 0x04}) BorrowedBitEntry(v, mask, "flag_assignment");
  return v.Done();
}

// Unique only in combination: two devices of different types may share the same number.
VarObj VarAttrs_device_id(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginReadOnly(
      v,
      "Field Device Identification- Uniquely identifies the Field Device when combined with the "
      "Manufacturer Identification and Device Type. Therefore, this variable cannot be modified "
      "by the Host user.|fr|Code d'identification d'instrument- Associé au code d'identification "
      "du fabricant et au type d'instrument, identifie de façon unique l'instrument. Cette "
      "variable ne peut donc pas être modifiée par l'utilisateur.|de|Gerätebezeichnung- "
      "eindeutige Identifizierung des Feldgerätes in Kombination mit dem Herstellernamen und "
      "Gerätetyp. Daher vom Anwender des Abfragemediums nicht veränderbar.|kt|debaisu .b.ID .e.- "
      "fwi-rudodebaisunosikibetuniha me-ka-meisyou oyobi debaisu taipuno kumiawasede "
      "okonaimasu. koreha yu-za-de hennkousurukotohadekimasenn.",
      "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e.", ClassFlag::ClassHart);
  // Three bytes allow 0 to 16777215. No maximum is stated, so the size alone sets the range,
  // whereas the final assembly number has the same size and writes its limit out.
  UnsignedType(v, 3);
  return v.Done();
}

}  // namespace items
