// Values shared by the component and the host model.
#pragma once
#include <cstdint>

namespace host {

// Passed with the name to IHartItemRef::Init, so the numbers are part of the host protocol and
// must not be renumbered.
enum class ReferenceKind : std::int32_t {
  Variable = 0,
  Command = 1,
  Menu = 2,
  EditDisplay = 3,
  Method = 4,
  RefreshRelation = 5,
  UnitRelation = 6,
  WriteAsOneRelation = 7,
  ItemArray = 8,
  Collection = 9,
};

// The values have gaps, so they cannot serve as a dense array index or loop range.
enum class VarKind : std::int32_t {
  Float = 0,
  Unsigned = 3,
  Enumerated = 4,
  BitEnumerated = 5,
  Index = 6,
  PackedAscii = 8,
  Date = 11,
};

enum class ClassFlag : std::int32_t {
  ClassFlag0 = 0,
  ClassFlag1 = 1,
  ClassFlag2 = 2,
  ClassLocalDisplay = 3,
  ClassFlag4 = 4,
  ClassFlag5 = 5,
  ClassFlag6 = 6,
  ClassHart = 7,
  ClassFlag8 = 8,
  ClassDynamic = 9,
  ClassDiagnostic = 10,
  ClassFlag11 = 11,
  ClassLocal = 12,
};
// One more than the highest ClassFlag, 12; ClearClassFlags loops up to it, so raise both together.
inline constexpr int kClassFlagCount = 13;

// These are indices, not mask bits: read and write together take two SetHandling calls.
enum class HandlingFlag : std::int32_t { HandlingWrite = 0, HandlingRead = 1 };

// Runs without gaps from 0 to 15, each value an index for a single flag.
enum class StatusClass : std::int32_t {
  StatusHardware = 0,
  StatusClass1 = 1,
  StatusProcess = 2,
  StatusMode = 3,
  StatusClass4 = 4,
  StatusClass5 = 5,
  StatusEvent = 6,
  StatusState = 7,
  StatusSelfCorrecting = 8,
  StatusCorrectable = 9,
  StatusUncorrectable = 10,
  StatusSummary = 11,
  StatusDetail = 12,
  StatusMore = 13,
  StatusClass14 = 14,
  StatusClass15 = 15,
};

enum class OutputClassKind : std::int32_t {
  OutputDynamicVariable = 0,
  OutputTransmitterVariable = 1,
  OutputAnalogOutput = 2,
  OutputAll = 3,
};
enum class OutputClassFlag : std::int32_t { OutputManual = 0, OutputBad = 1 };

enum class CommandOperation : std::int32_t { Read = 0, Write = 1, Command = 2 };
enum class DataItemType : std::int32_t { Constant = 0, Reference = 1 };
// The value 5 is not used, so MiscError follows ModeError with a step of two.
enum class ResponseCodeClass : std::int32_t {
  Success = 0,
  DataEntryWarning = 1,
  MiscWarning = 2,
  DataEntryError = 3,
  ModeError = 4,
  MiscError = 6,
};
// What a method context does with a command status: the status-policy built-ins take it.
enum class StatusAction : std::int32_t { ActionIgnore = 0, ActionAbort = 1, ActionRetry = 2 };

enum class MenuItemOption : std::int32_t { OptionDisplayValue = 0, OptionReadOnly = 1 };

// The value of an enumerator as the host model passes it.
template <class E>
constexpr std::int32_t Int(E e) {
  // The cast is explicit because a scoped enum does not convert to an integer by itself.
  return static_cast<std::int32_t>(e);
}

}  // namespace host
