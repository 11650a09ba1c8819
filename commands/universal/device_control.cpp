// Commands 38 (reset the configuration-changed flag), 40 (fixed current mode), 41 (self test),
// 42 (master reset), 44 (primary variable units), 45 and 46 (loop current trims).
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// Built with no arguments, so commands 38, 41 and 42 add no data items of their own to the reply.
// All three reach this object through kStatusOnlyTx, and an item added here would appear in each
// of their replies.
constexpr auto kStatusOnlyReply = Reply();
// The inner empty braces are the request: these commands send no data items. The array holds one
// transaction, and because three commands point at it, one that later needs data has to get its
// own transaction instead of a change here.
constexpr Transaction kStatusOnlyTx[] = {{{}, kStatusOnlyReply}};

// Command 38 keeps its own list, while 41 and 42 take the shared kReadCodes. TooFewDataBytes5 is
// absent, which fits a request without data: there is no byte count to fall short of.
constexpr ResponseCode kResetConfigurationChangeFlagCodes[] = {
    code::Success0, code::FieldDeviceError6, code::WriteProtected7, code::AccessRestricted16};
constexpr CommandData kResetConfigurationChangeFlag{38, CommandOperation::Command, kStatusOnlyTx,
                                                    kResetConfigurationChangeFlagCodes};
// An action with an empty request, so it is declared with the Command operation although its
// response codes are kReadCodes. Commands 14, 15, 42 and 50 use the same list, so an edit to it
// for the self test changes those as well.
constexpr CommandData kPerformTransmitterSelfTest{41, CommandOperation::Command, kStatusOnlyTx,
                                                  kReadCodes};
constexpr CommandData kPerformMasterReset{42, CommandOperation::Command, kStatusOnlyTx, kReadCodes};

// The two numbers of kCommonSite are the position used in diagnostics for this one path. The
// request stands at 331, 48 and the reply at 335, 78, so a message tells which of the two uses of
// the same member could not be resolved.
constexpr DataItem kFixedCurrentRequest[] = {
    Path(kCommonSite<331, 48>, DynamicVariable(1, "ANALOG_VALUE")),
};
constexpr auto kFixedCurrentReply = Reply({
    Path(kCommonSite<335, 78>, DynamicVariable(1, "ANALOG_VALUE")),
});
constexpr Transaction kFixedCurrentTx[] = {{kFixedCurrentRequest, kFixedCurrentReply}};
// The list follows from the request: it carries a value, hence codes 3 and 4 for its limits and 5
// for missing bytes. The number alone does not identify a code, since 11 is InMultidropMode11 here
// but InvalidDeviceVariableCode11 in command 53 and UpperRangeTooHigh11 in command 35.
constexpr ResponseCode kFixedCurrentCodes[] = {code::Success0,          code::ValueTooHigh3,
                                               code::ValueTooLow4,      code::TooFewDataBytes5,
                                               code::FieldDeviceError6, code::WriteProtected7,
                                               code::InMultidropMode11, code::AccessRestricted16};
constexpr CommandData kEnterExitFixedPvCurrentMode{40, CommandOperation::Command, kFixedCurrentTx,
                                                   kFixedCurrentCodes};

// Request and reply both name DIGITAL_UNITS of dynamic variable 1, so the units that are written
// are also the ones the reply reports. Keep the two members the same when one is changed.
constexpr DataItem kWritePvUnitsRequest[] = {
    Path(kCommonSite<440, 48>, DynamicVariable(1, "DIGITAL_UNITS")),
};
constexpr auto kWritePvUnitsReply = Reply({
    Path(kCommonSite<445, 78>, DynamicVariable(1, "DIGITAL_UNITS")),
});
constexpr Transaction kWritePvUnitsTx[] = {{kWritePvUnitsRequest, kWritePvUnitsReply}};
// Units are a choice from a set and not a quantity with limits, so this command takes
// kSelectionWriteCodes, which commands 51 and 56 use too, and not a list of its own like command
// 40.
constexpr CommandData kWritePvUnits{44, CommandOperation::Write, kWritePvUnitsTx,
                                    kSelectionWriteCodes};

// The two trims differ only in their numbers and in the positions of their paths.
constexpr ResponseCode kTrimCodes[] = {code::Success0,
                                       code::ValueTooHigh3,
                                       code::ValueTooLow4,
                                       code::TooFewDataBytes5,
                                       code::FieldDeviceError6,
                                       code::WriteProtected7,
                                       code::NotInFixedCurrentMode9,
                                       code::InMultidropMode11,
                                       code::AccessRestricted16};

// Same member as in the fixed current command, ANALOG_VALUE of dynamic variable 1, but with its
// own sites: 470, 48 for the request and 475, 78 for the reply.
constexpr DataItem kTrimZeroRequest[] = {
    Path(kCommonSite<470, 48>, DynamicVariable(1, "ANALOG_VALUE")),
};
constexpr auto kTrimZeroReply = Reply({
    Path(kCommonSite<475, 78>, DynamicVariable(1, "ANALOG_VALUE")),
});
constexpr Transaction kTrimZeroTx[] = {{kTrimZeroRequest, kTrimZeroReply}};
// kTrimCodes adds NotInFixedCurrentMode9 to the codes of command 40. The trim can therefore be
// refused because fixed current mode, which command 40 controls, has not been entered first.
constexpr CommandData kTrimPvCurrentDacZero{45, CommandOperation::Command, kTrimZeroTx, kTrimCodes};

// Apart from the sites 503, 48 and 508, 78 this matches the zero trim item for item. The tables
// stay separate because a site is part of the path, and sharing them would give the gain trim the
// diagnostic positions of the zero trim.
constexpr DataItem kTrimGainRequest[] = {
    Path(kCommonSite<503, 48>, DynamicVariable(1, "ANALOG_VALUE")),
};
constexpr auto kTrimGainReply = Reply({
    Path(kCommonSite<508, 78>, DynamicVariable(1, "ANALOG_VALUE")),
});
constexpr Transaction kTrimGainTx[] = {{kTrimGainRequest, kTrimGainReply}};
constexpr CommandData kTrimPvCurrentDacGain{46, CommandOperation::Command, kTrimGainTx, kTrimCodes};

}  // namespace

// The command's table is picked at compile time by the template argument, and the three parameters
// go to BuildCommand unchanged. The other builders below work in the same way, so the behaviour of
// a command is changed in its table and not in its function.
CmdObj CmdAttrs_reset_configuration_change_flag(KernelArg Kernel, ModelArg ComponentModel,
                                                CmdObj& Obj) {
  return frame::BuildCommand<kResetConfigurationChangeFlag>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_enter_exit_fixed_pv_current_mode(KernelArg Kernel, ModelArg ComponentModel,
                                                 CmdObj& Obj) {
  return frame::BuildCommand<kEnterExitFixedPvCurrentMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_perform_transmitter_self_test(KernelArg Kernel, ModelArg ComponentModel,
                                              CmdObj& Obj) {
  return frame::BuildCommand<kPerformTransmitterSelfTest>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_perform_master_reset(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kPerformMasterReset>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_pv_units(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWritePvUnits>(Kernel, ComponentModel, Obj);
}

// Zero and gain have the same parameters and nearly equal tables, so the compiler would not notice
// if the two template arguments were exchanged. The number in the table, 45 here and 46 below,
// tells them apart.
CmdObj CmdAttrs_trim_pv_current_dac_zero(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kTrimPvCurrentDacZero>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_trim_pv_current_dac_gain(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kTrimPvCurrentDacGain>(Kernel, ComponentModel, Obj);
}

}  // namespace items
