// What the command tables share: the response texts, the response codes built on them (a code
// belongs to its command: the same number can carry another class or text elsewhere, so each
// combination has its own name, the code number last), the source sites of array paths and the
// paths into the measurement records.
#pragma once
#include <cstdint>
#include <string_view>

#include "frame/command.h"

namespace commands {

using frame::At;
using frame::CommandData;
using frame::Constant;
using frame::DataItem;
using frame::Info;
using frame::InfoIndex;
using frame::Named;
using frame::Path;
using frame::Reply;
using frame::ResponseCode;
using frame::Transaction;
using host::CommandOperation;

// Response texts, each the whole multilingual string.
namespace text {
// Adjacent literals join with no separator, so a break inside a word's gap needs its space kept at
// the end of the first piece: "era-ha " and "arimasenn" give "era-ha arimasenn". The English text
// comes first, without a tag; the variants follow, each introduced by its tag between bars, as in
// "|fr|".
inline constexpr std::string_view kNoSpecificError =
    "No specific error|fr|Pas d'erreur spécifique|de|Kein spez.Fehler|kt|tokuteino era-ha "
    "arimasenn";
inline constexpr std::string_view kInvalidSelection =
    "Invalid selection|fr|Mauvaise sélection|de|Ungültige Wahl|kt|mukouna senntakudesu";
inline constexpr std::string_view kValueTooHigh =
    "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu";
inline constexpr std::string_view kValueTooLow =
    "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu";
// The break falls inside the German variant, so the space after "Datenbytes" belongs to the text
// and must survive any rewrapping.
inline constexpr std::string_view kTooFewDataBytes =
    "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes "
    "empfang|kt|tadasiku tuusinnsaremasenndesita";
inline constexpr std::string_view kFieldDeviceError =
    "Field device specific error|fr|Erreur spécifique "
    "instrument|de|Feldgeräte-spez.Fehler|kt|fwi-rudodebaisu era-";
inline constexpr std::string_view kWriteProtected =
    "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz "
    "aktiv|kt|kakikomikinnsi mo-do";
inline constexpr std::string_view kSetToNearestValue =
    "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert "
    "gesetzt|kt|tikai ataini seltutosimasu";
// One of three texts in this header that go with code number 8; the number alone does not tell
// them apart.
inline constexpr std::string_view kUpdateFail =
    "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita";
// The .b. and .e. marks are part of the string, like the tags, and the line break falls between
// them. Joined, the pieces read ".b.Lower .e.rennzino".
inline constexpr std::string_view kLowerRangeTooHigh =
    "Lower range value too high|fr|Val basse éch trop haute|de|Meßanfang zu hoch|kt|.b.Lower "
    ".e.rennzino ataiga takasugimasu";
inline constexpr std::string_view kNotInFixedCurrentMode =
    "Not in fixed current mode|fr|Pas en mode courant constant|de|Stromausg.ni.auf "
    "Festwert|kt|kotei dennryuumo-doni naltuteimasenn";
inline constexpr std::string_view kLowerRangeTooLow =
    "Lower range value too low|fr|Val basse éch trop basse|de|Meßanfang zu niedrig|kt|.b.Lower "
    ".e.rennzino ataiga hikusugimasu";
inline constexpr std::string_view kUpperRangeTooHigh =
    "Upper range value too high|fr|Valeur haute éch trop haute|de|Meßende zu hoch|kt|.b.Upper "
    ".e.rennzino ataiga takasugimasu";
inline constexpr std::string_view kInMultidropMode =
    "In multidrop mode|fr|En mode multipoint|de|Multikommunikat.|kt|marutidoroltupu mo-doni "
    "naltuteimasu";
inline constexpr std::string_view kUpperRangeTooLow =
    "Upper range value too low|fr|Valeur haute éch trop basse|de|Meßende zu niedrig|kt|.b.Upper "
    ".e.rennzino ataiga hikusugimasu";
// Covers both range ends at once, where the four texts above for a single end name the lower or
// the upper value and the direction.
inline constexpr std::string_view kRangeOutOfLimits =
    "Lower range value and upper range value out of limits|fr|Valeurs haute et basse éch hors "
    "limites|de|Meßanfang und -ende außerhalb Meßgrenzen|kt|.b.Lower .e.rennzino ataito .b.Upper "
    ".e.rennzino ataiga rimiltutowo koeteimasu";
inline constexpr std::string_view kSpanTooSmall =
    "Span too small|fr|Etendue de mesure réglée trop petite|de|Meßsp.zu klein|kt|supannwo "
    "hirogetekudasai";
inline constexpr std::string_view kAccessRestricted =
    "Access restricted|fr|Accès limité|de|Zugriff eingeschr|kt|siyouseigennsareteimasu";
inline constexpr std::string_view kInvalidDeviceVariableCode =
    "Invalid field device variable code|fr|Mauvais code variable "
    "d'instrument|de|Ungült.Code:Feldgeräte Variable|kt|mukouna fwi-rudodebaisuno koumokuko-dodesu";
inline constexpr std::string_view kInvalidUnit =
    "Invalid unit|fr|Mauvaise unité|de|Ungült.phys.Einh|kt|mukouna tannidesu";
inline constexpr std::string_view kUpdateInProgress =
    "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to "
    "ziltukoutyuudesu";
}  // namespace text

namespace code {
using enum host::ResponseCodeClass;
// The fields are the code number, its class and its text. The using-declaration above lets the
// class names stand unqualified. The trailing number in a constant's name repeats the first field,
// so the two must be changed together.
inline constexpr ResponseCode Success0{0, Success, text::kNoSpecificError};
inline constexpr ResponseCode InvalidSelection2{2, DataEntryError, text::kInvalidSelection};
// Same number and same text as InvalidSelection2, but classed as a miscellaneous error. Swapping
// one for the other in a command's list changes the class attached to code 2 while the text stays
// the same, so the difference is easy to miss.
inline constexpr ResponseCode InvalidSelectionMisc2{2, MiscError, text::kInvalidSelection};
inline constexpr ResponseCode ValueTooHigh3{3, DataEntryError, text::kValueTooHigh};
inline constexpr ResponseCode ValueTooLow4{4, DataEntryError, text::kValueTooLow};
inline constexpr ResponseCode TooFewDataBytes5{5, MiscError, text::kTooFewDataBytes};
inline constexpr ResponseCode FieldDeviceError6{6, MiscError, text::kFieldDeviceError};
inline constexpr ResponseCode WriteProtected7{7, ModeError, text::kWriteProtected};
// Number 8 has three entries here, all of them warnings: this one concerns the data entered, while
// UpdateFail8 and UpdateInProgress8 share the class MiscWarning and differ in their text alone.
inline constexpr ResponseCode SetToNearestValue8{8, DataEntryWarning, text::kSetToNearestValue};
inline constexpr ResponseCode UpdateFail8{8, MiscWarning, text::kUpdateFail};
inline constexpr ResponseCode UpdateInProgress8{8, MiscWarning, text::kUpdateInProgress};
inline constexpr ResponseCode LowerRangeTooHigh9{9, DataEntryError, text::kLowerRangeTooHigh};
// A mode error, unlike LowerRangeTooHigh9 with the same number: it speaks of the state the device
// is in, not of the value sent.
inline constexpr ResponseCode NotInFixedCurrentMode9{9, ModeError, text::kNotInFixedCurrentMode};
inline constexpr ResponseCode LowerRangeTooLow10{10, DataEntryError, text::kLowerRangeTooLow};
inline constexpr ResponseCode UpperRangeTooHigh11{11, DataEntryError, text::kUpperRangeTooHigh};
inline constexpr ResponseCode InMultidropMode11{11, ModeError, text::kInMultidropMode};
// The third use of number 11. It shares number and class with UpperRangeTooHigh11, so the text is
// what separates them.
inline constexpr ResponseCode InvalidDeviceVariableCode11{11, DataEntryError,
                                                          text::kInvalidDeviceVariableCode};
inline constexpr ResponseCode UpperRangeTooLow12{12, DataEntryError, text::kUpperRangeTooLow};
// Pairs with number 12 as UpperRangeTooLow12 does, in the same class; a list takes the one whose
// text fits what its command sends.
inline constexpr ResponseCode InvalidUnit12{12, DataEntryError, text::kInvalidUnit};
inline constexpr ResponseCode RangeOutOfLimits13{13, DataEntryError, text::kRangeOutOfLimits};
inline constexpr ResponseCode SpanTooSmall14{14, DataEntryError, text::kSpanTooSmall};
// Present in the three shared lists below, reads and writes alike.
inline constexpr ResponseCode AccessRestricted16{16, ModeError, text::kAccessRestricted};
}  // namespace code

// Code lists that several commands carry as they stand: a plain read, a plain write and a write
// of a value chosen from a set.
inline constexpr ResponseCode kReadCodes[] = {code::Success0, code::FieldDeviceError6,
                                              code::AccessRestricted16};
// The read list plus codes 5 and 7, which concern sending data and changing the device: too few
// bytes received, and write protection. The entries run in ascending code order, 0, 5, 6, 7, 16,
// with no number twice, which keeps a returned code tied to one class and text.
inline constexpr ResponseCode kWriteCodes[] = {code::Success0, code::TooFewDataBytes5,
                                               code::FieldDeviceError6, code::WriteProtected7,
                                               code::AccessRestricted16};
// The write list with code 2 added, giving 0, 2, 5, 6, 7, 16. The invalid choice is a data entry
// error here; commands that class it as a miscellaneous error need a list with
// InvalidSelectionMisc2.
inline constexpr ResponseCode kSelectionWriteCodes[] = {
    code::Success0,          code::InvalidSelection2, code::TooFewDataBytes5,
    code::FieldDeviceError6, code::WriteProtected7,   code::AccessRestricted16};

// The sites of array paths in the universal and the common-practice description sources.
template <int Line, int Column>
inline constexpr frame::ReferenceSite kUniversalSite =
    frame::kSite<frame::kUniversalSource, Line, Column>;
// Line and Column are positions in the description source, not in these C++ files, so moving code
// here must leave them alone. The two templates differ in the source they name: the same pair of
// numbers under the wrong one points to another place.
template <int Line, int Column>
inline constexpr frame::ReferenceSite kCommonSite =
    frame::kSite<frame::kCommonSource, Line, Column>;

// MEMBER of dynamic variable n (1 primary, 2 secondary, 3 tertiary, 4 fourth).
constexpr frame::ArrayPath DynamicVariable(std::int16_t n, std::string_view member) {
  // The index is a number fixed in the table, counted from 1: DynamicVariable(2, member) becomes
  // At("dynamic_variables", 2, member), the secondary variable. Nothing here checks n, so 0 or 5
  // would be passed on as it stands.
  return At("dynamic_variables", n, member);
}
// MEMBER of the device variable whose code the index variable holds.
constexpr frame::ArrayPath TransmitterVariable(std::string_view indexVariable,
                                               std::string_view member) {
  // Here the index is the name of a variable rather than a number, so the element depends on the
  // value that variable holds, not on the table. Passing a code written as text would make it a
  // variable name. The sensor paths in device_data.h are formed the same way.
  return At("transmitter_variables", indexVariable, member);
}

}  // namespace commands
