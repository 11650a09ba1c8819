// Commands 14 and 15: the sensor and the output information of the primary variable, whose
// fields are members of whichever measurement record is mapped as the primary variable.
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// All five members come from dynamic variable 1, and SENSOR_UNITS stands ahead of the limits and
// the span. Each path has its own site, so a record that lacks one member, such as MINIMUM_SPAN,
// is reported at that member's position, here 931, 64.
constexpr auto kReadPvSensorInfoReply = Reply({
    Path(kUniversalSite<929, 64>, DynamicVariable(1, "SENSOR_SERIAL_NUMBER")),
    Path(kUniversalSite<929, 109>, DynamicVariable(1, "SENSOR_UNITS")),
    Path(kUniversalSite<930, 64>, DynamicVariable(1, "UPPER_SENSOR_LIMIT")),
    Path(kUniversalSite<930, 107>, DynamicVariable(1, "LOWER_SENSOR_LIMIT")),
    Path(kUniversalSite<931, 64>, DynamicVariable(1, "MINIMUM_SPAN")),
});
constexpr Transaction kReadPvSensorInfoTx[] = {{{}, kReadPvSensorInfoReply}};
constexpr CommandData kReadPvSensorInfo{14, CommandOperation::Read, kReadPvSensorInfoTx,
                                        kReadCodes};

// The first six items are members of the mapped record. The last two, write_protect and
// private_label_distributor, are plain named variables: they do not depend on the mapping and have
// no site. Their place at the end is part of the reply layout.
constexpr auto kReadPvOutputInfoReply = Reply({
    Path(kUniversalSite<998, 64>, DynamicVariable(1, "ALARM_CODE")),
    Path(kUniversalSite<998, 99>, DynamicVariable(1, "TRANSFER_FUNCTION")),
    Path(kUniversalSite<999, 64>, DynamicVariable(1, "RANGE_UNITS")),
    Path(kUniversalSite<999, 100>, DynamicVariable(1, "UPPER_RANGE_VALUE")),
    Path(kUniversalSite<999, 142>, DynamicVariable(1, "LOWER_RANGE_VALUE")),
    Path(kUniversalSite<1000, 64>, DynamicVariable(1, "DAMPING_VALUE")),
    Named("write_protect"),
    Named("private_label_distributor"),
});
constexpr Transaction kReadPvOutputInfoTx[] = {{{}, kReadPvOutputInfoReply}};
// Uses the same kReadCodes as command 14. Both requests are empty, so the commands differ in their
// number and reply.
constexpr CommandData kReadPvOutputInfo{15, CommandOperation::Read, kReadPvOutputInfoTx,
                                        kReadCodes};

}  // namespace

// Nothing here selects a record; the choice of the primary variable lies in the paths of the reply
// table.
CmdObj CmdAttrs_read_pv_sensor_info(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadPvSensorInfo>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_pv_output_info(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadPvOutputInfo>(Kernel, ComponentModel, Obj);
}

}  // namespace items
