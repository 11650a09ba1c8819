// The five logged status bytes: what has failed or been warned of since the device's last
// reset, one bit each, with the status and output classes of every bit.
#include "variables/universal/status_classes.h"

namespace items {

using namespace frame;

namespace {

using namespace status_classes;

// Each entry holds a mask, a label, a help text, the status class and the output class. Every bit
// here carries kAllBad, and only 0x80 is classed as a summary instead of a failure. Bits can be
// set together: a logged value of 0x06 is 0x02 + 0x04, both a RAM and a ROM failure.
constexpr StatusBit kMicroBoard[] = {
    {0x01, "Invalid Configuration", "The configuration in memory was not valid.", kHardwareFailure,
     kAllBad},
    {0x02, "RAM failure|fr|Défaut RAM|de|RAM Fehler|kt|.b.RAM .e.kosyou",
     "A failure of the onboard RAM was detected.", kHardwareFailure, kAllBad},
    {0x04, "ROM Failure", "A failure of the onboard ROM was detected.", kHardwareFailure, kAllBad},
    {0x08, "EEPROM Write Failure", "A failure writing to the EEPROM has occurred.",
     kHardwareFailure, kAllBad},
    {0x10, "Register Failure", "A failure of the onboard registers was detected.", kHardwareFailure,
     kAllBad},
    {0x20, "ALU Failure", "A failure of the onboard ALU was detected.", kHardwareFailure, kAllBad},
    {0x40, "Static Data Failure", "The device static data did not match contents of NV memory.",
     kHardwareFailure, kAllBad},
    {0x80, "EEPROM Failure", "An EEPROM Failure has occured.", kHardwareSummary, kAllBad},
};

// Shared by the receive and transmission bits, whose labels alone tell the direction.
constexpr std::string_view kAdCommunication = "An error in the A/D communications was detected.";
// Help for the two bits labelled as undefined, which can only point to the byte as a whole.
constexpr std::string_view kAdErrorsByte =
    "The device has detected a problem in the A/D Hardware Errors Byte.";

// All eight bits have the same pair of classes, kHardwareTransient and kAllBad, including the
// undefined ones, so a set bit without a meaning of its own is still treated as a hardware fault.
constexpr StatusBit kAdAsic[] = {
    {0x01, "A/D Receive Failure", kAdCommunication, kHardwareTransient, kAllBad},
    {0x02, "A/D Transmission Failure", kAdCommunication, kHardwareTransient, kAllBad},
    {0x04, "A/D Conversion Failure", "The A/D had a conversion overflow.", kHardwareTransient,
     kAllBad},
    {0x08, "A/D Reference Failure", "The A/D internal reference was out of range.",
     kHardwareTransient, kAllBad},
    {0x10, "A/D Interrupt Failure", "The A/D interupt timing was invalid.", kHardwareTransient,
     kAllBad},
    {0x20, "Undefined 1", kAdErrorsByte, kHardwareTransient, kAllBad},
    {0x40, "A/D Calibration Failure", "The A/D calibration was incorrect.", kHardwareTransient,
     kAllBad},
    {0x80, "Undefined 2", kAdErrorsByte, kHardwareTransient, kAllBad},
};

// Shared by the undefined bits 0x20 and 0x40 of this byte.
constexpr std::string_view kOperationByte =
    "The device detected a problem in the Operation Status Byte.";

// These are warnings, so every bit has kNone as its output class. The status class differs in two
// places: the excessive correction bit is an event, and the trim update bit is transient because
// it comes from missed sensor updates. For the drift bit, sensors at 103 and 100 differ by 3,
// which exceeds a drift alert limit of 2.
constexpr StatusBit kOperation[] = {
    {0x01, "Hot Backup Active",
     "The primary sensor failed. It has switched the primary variable output to the secondary "
     "sensor.",
     kModeCorrectable, kNone},
    {0x02, "Drift Alert Active",
     "The difference between snsr 1 and snsr 2 has exceeded the drift alert limit.",
     kModeCorrectable, kNone},
    {0x04, "Sensor Degraded", "A degraded sensor was detected.", kModeCorrectable, kNone},
    {0x08, "Excessive Correction",
     "An attempt to apply too much correction during a trim was made. The trim did not complete.",
     kClass4Event, kNone},
    {0x10, "Trim Update Failure", "The trim could not be completed due to missed sensor updates.",
     kHardwareTransient, kNone},
    {0x20, "Undefined 3", kOperationByte, kModeCorrectable, kNone},
    {0x40, "Undefined 4", kOperationByte, kModeCorrectable, kNone},
    {0x80, "Excessive EMF", "The sensor(s) had an excessive amount of thermal EMF.",
     kModeCorrectable, kNone},
};

// Used for four bits, 0x02, 0x20, 0x40 and 0x80.
constexpr std::string_view kSummaryByte =
    "The device detected a problem in the Status Summary Byte.";

// Only the electronics and housing bits mark the output with kAllBad. The numbers in the undefined
// labels run on from byte to byte, 1 and 2 in kAdAsic, 3 and 4 in kOperation and 5 to 8 here, so
// no two bits share a label; a new one should continue the series.
constexpr StatusBit kSummary[] = {
    {0x01, "Electronics Summary", "An electronics failure was detected.", kHardwareSummary,
     kAllBad},
    {0x02, "Undefined 5", kSummaryByte, kClass4Summary, kNone},
    {0x04, "Operation Summary", "An operations warning was issued.", kClass4Summary, kNone},
    {0x08, "Sensor Summary", "An open, shorted or incorrectly connected sensor was detected.",
     kHardwareSummary, kNone},
    {0x10, "Housing Summary", "The sensor in the terminal block failed.", kHardwareSummary,
     kAllBad},
    {0x20, "Undefined 6", kSummaryByte, kClass4Summary, kNone},
    {0x40, "Undefined 7", kSummaryByte, kClass4Summary, kNone},
    {0x80, "Undefined 8", kSummaryByte, kClass4Summary, kNone},
};

// Serves the open and shorted bits of both sensors, since the check of connections and sensor is
// the same in each case.
constexpr std::string_view kSensorFailed =
    "There was a failure in the attached sensor. Check the connections and verify the sensor "
    "integrity.";
// Serves the out of range bit of either sensor; the label tells which one it is.
constexpr std::string_view kSensorOutOfRange =
    "The computed sensor value was outside the sensor limits.";

// Sensor 1 takes the lowest three bits and sensor 2 the next three in the same order, so a sensor
// 2 mask is the sensor 1 mask shifted left by three: 0x02 becomes 0x10 for shorted. A value of
// 0x24 is 0x04 + 0x20, both sensors out of range. Open and shorted mark the output with
// kTransmitterBad, out of range does not, and the terminal sensor's failure has the stronger
// kAllBad.
constexpr StatusBit kSensor[] = {
    {0x01, "Sensor 1 Open", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x02, "Sensor 1 Shorted", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x04, "Sensor 1 Out of Range", kSensorOutOfRange, kProcessCorrectable, kNone},
    {0x08, "Sensor 2 Open", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x10, "Sensor 2 Shorted", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x20, "Sensor 2 Out of Range", kSensorOutOfRange, kProcessCorrectable, kNone},
    {0x40, "Term Snsr Failure", "The terminal block sensor failed.", kHardwareFailure, kAllBad},
    {0x80, "Ambient Temp Out of Range",
     "The terminal block temperature was outside the device operating limits.", kProcessCorrectable,
     kNone},
};

// Every logged byte: label before help, the type, eight status entries, read only, then class
// flags 8, 10, 9.
VarObj LoggedStatus(Var v, std::string_view label, std::string_view help,
                    std::span<const StatusBit> bits) {
  v.Label(label);
  v.Help(help);
  // 0x80 is the top mask in each of the five tables, which is why one constant serves them all.
  v.BitEnumeratedType(0x80);
  // The entries come in as a span that takes its length from the array, so no count has to be kept
  // beside the tables.
  StatusEntries(v, bits);
  v.Handling(true, false);
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassDiagnostic, ClassFlag::ClassDynamic});
  return v.Done();
}

}  // namespace

// The five functions differ only in label, help and table. The tables have static storage, so the
// span handed over stays valid after the call.
VarObj VarAttrs_logged_status_0(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return LoggedStatus({Kernel, ComponentModel, Obj}, "Micro Bd Status",
                      "Micro board failures that have occurred since last reset:", kMicroBoard);
}

// The help texts of these functions end in a colon because they serve as a heading for the
// descriptions of the bits.
VarObj VarAttrs_logged_status_1(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return LoggedStatus({Kernel, ComponentModel, Obj}, "A/D ASIC Status",
                      "A/D failures that have occurred since last reset:", kAdAsic);
}

// Holds warnings about operation; the hardware faults are in bytes 0 and 1.
VarObj VarAttrs_logged_status_2(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return LoggedStatus({Kernel, ComponentModel, Obj}, "Operation Status",
                      "Operation warnings that have occurred since last reset:", kOperation);
}

// Gives one bit to a whole group of faults, such as electronics or sensors, while the single
// causes are in the other bytes.
VarObj VarAttrs_logged_status_3(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return LoggedStatus(
      {Kernel, ComponentModel, Obj}, "Status Summary",
      "Summary of warnings or failures that have occurred since last reset:", kSummary);
}

// Gives the detail behind the sensor summary, separately for sensor 1, sensor 2 and the terminal
// block.
VarObj VarAttrs_logged_status_4(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return LoggedStatus({Kernel, ComponentModel, Obj}, "Sensor Status",
                      "Sensor failures that have occurred since last reset:", kSensor);
}

}  // namespace items
