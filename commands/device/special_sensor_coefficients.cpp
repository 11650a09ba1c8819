// Commands 174 and 175: read and write the coefficients R0, A, B and C of a user-defined sensor
// (the sensor selected by the index in the request).
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes a read and a write that carry the same four coefficients in the same order, behind the
// index of the sensor. The read sends the index alone; the write sends index and coefficients and
// expects them back. The lists are joined into a Transaction and a CommandData, which the entry
// functions pass to frame::BuildCommand.
constexpr DataItem kReadCoefficientsRequest[] = {kSensorIndexRequest};
constexpr auto kReadCoefficientsReply = Reply({
    kSensorIndex,
    Sensor<4510, 58>("SPECIAL_SENSOR_COEFF_R0"),
    Sensor<4511, 58>("SPECIAL_SENSOR_COEFF_A"),
    Sensor<4512, 58>("SPECIAL_SENSOR_COEFF_B"),
    Sensor<4513, 58>("SPECIAL_SENSOR_COEFF_C"),
});
constexpr Transaction kReadCoefficientsTx[] = {{kReadCoefficientsRequest, kReadCoefficientsReply}};
// InvalidSelectionMisc2 is listed for the read and not for the write, so the two lists cannot be
// merged.
constexpr ResponseCode kReadCoefficientsCodes[] = {
    code::Success0, code::InvalidSelectionMisc2, code::TooFewDataBytes5, code::InvalidSensorNumber9,
    code::AccessRestricted16};
constexpr CommandData kReadCoefficients{174, CommandOperation::Read, kReadCoefficientsTx,
                                        kReadCoefficientsCodes};

// The four coefficients travel as one set. Changing one of them means sending the other three as
// well, for instance as read with 174.
constexpr DataItem kWriteCoefficientsRequest[] = {
    kSensorIndexRequest,
    Sensor<4536, 58>("SPECIAL_SENSOR_COEFF_R0"),
    Sensor<4537, 58>("SPECIAL_SENSOR_COEFF_A"),
    Sensor<4538, 58>("SPECIAL_SENSOR_COEFF_B"),
    Sensor<4539, 58>("SPECIAL_SENSOR_COEFF_C"),
};
constexpr auto kWriteCoefficientsReply = Reply({
    kSensorIndex,
    Sensor<4545, 58>("SPECIAL_SENSOR_COEFF_R0"),
    Sensor<4546, 58>("SPECIAL_SENSOR_COEFF_A"),
    Sensor<4547, 58>("SPECIAL_SENSOR_COEFF_B"),
    Sensor<4548, 58>("SPECIAL_SENSOR_COEFF_C"),
});
constexpr Transaction kWriteCoefficientsTx[] = {
    {kWriteCoefficientsRequest, kWriteCoefficientsReply}};
// R0 has a limit code of its own, 10; the other coefficients have none in this list.
constexpr ResponseCode kWriteCoefficientsCodes[] = {
    code::Success0,        code::TooFewDataBytes5,
    code::WriteProtected7, code::InvalidSensorNumber9,
    code::R0OutOfLimits10, code::AccessRestricted16};
constexpr CommandData kWriteCoefficients{175, CommandOperation::Write, kWriteCoefficientsTx,
                                         kWriteCoefficientsCodes};

}  // namespace

CmdObj CmdAttrs_read_special_sensor_coeff(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadCoefficients>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_special_sensor_coeff(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteCoefficients>(Kernel, ComponentModel, Obj);
}

}  // namespace items
