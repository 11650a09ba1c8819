// The five device-specific status bytes: micro board, A/D converter, operation, status
// summary and sensors.
#include "variables/universal/status_classes.h"

namespace items {

using namespace frame;

namespace {

using namespace status_classes;

// A row holds the bit mask, label, help text, status class set and output class, in that order.
// The masks are distinct powers of two, so one byte can report several faults together: 0x05 is
// 0x01 plus 0x04, an invalid configuration and a ROM failure. All eight rows carry kAllBad. The
// 0x80 row differs in its class set, which holds StatusSummary where the seven others hold
// StatusDetail.
constexpr StatusBit kMicroBoard[] = {
    {0x01, "Invalid Configuration",
     "Invalid Configuration - The DATA in memory is not valid. Return the device to the "
     "manufacturer.",
     kHardwareFailure, kAllBad},
    {0x02, "RAM failure|fr|Défaut RAM|de|RAM Fehler|kt|.b.RAM .e.kosyou",
     "The device software has detected a RAM failure. Cycle the power on the device and if the "
     "problem persists, return the device to the manufacturer.",
     kHardwareFailure, kAllBad},
    {0x04, "ROM Failure",
     "ROM Failure - The device software has detected a problem with the onboard ROM. Return the "
     "device to the manufacturer.",
     kHardwareFailure, kAllBad},
    {0x08, "EEPROM Write Failure",
     "EEPROM Write Failure - The device software has detected a problem writing to the EEPROM. "
     "Return the device to the manufacturer.",
     kHardwareFailure, kAllBad},
    {0x10, "Register Failure",
     "Register Failure - The device software has detected a problem with the onboard registers. "
     "Return the device to the manufacturer.",
     kHardwareFailure, kAllBad},
    {0x20, "ALU Failure",
     "ALU Failure - The device software has detected a problem with the onboard ALU. Return the "
     "device to the manufacturer.",
     kHardwareFailure, kAllBad},
    {0x40, "Static Data Failure",
     "Static Data Failure - The device software has detected a problem with static data. Return "
     "the device to the manufacturer.",
     kHardwareFailure, kAllBad},
    {0x80, "EEPROM Failure",
     "An EEPROM Failure has occured. Return the device to the manufacturer.", kHardwareSummary,
     kAllBad},
};

// Serves as help for both the receive and the transmission row of kAdAsic, so an edit here changes
// both. The view points at a string literal, which lives as long as the program, so the table can
// keep it without owning a copy.
constexpr std::string_view kAdCommunication =
    "The device software detected an error in the A/D communications.";
constexpr std::string_view kAdErrorsByte =
    "The device has detected a problem in the A/D Hardware Errors Byte.";

// All eight rows share kHardwareTransient and kAllBad, so these faults are classed as
// self-correcting, unlike those of the micro board, and differ from one another in mask and text
// alone. Bits 0x20 and 0x80 have no specific meaning here but still get a row, with the general
// text of kAdErrorsByte, so a set bit is never left without an entry.
constexpr StatusBit kAdAsic[] = {
    {0x01, "A/D Receive Failure", kAdCommunication, kHardwareTransient, kAllBad},
    {0x02, "A/D Transmission Failure", kAdCommunication, kHardwareTransient, kAllBad},
    {0x04, "A/D Conversion Failure",
     "The device software detected that the A/Dconverter had a conversion overflow.",
     kHardwareTransient, kAllBad},
    {0x08, "A/D Reference Failure",
     "The device software detected that the A/D converter reference is out of range.",
     kHardwareTransient, kAllBad},
    {0x10, "A/D Interrupt Failure", "The A/D interupt timing was invalid.", kHardwareTransient,
     kAllBad},
    {0x20, "Undefined 1", kAdErrorsByte, kHardwareTransient, kAllBad},
    {0x40, "A/D Calibration Failure",
     "The device software detected an error in the A/D calibration.", kHardwareTransient, kAllBad},
    {0x80, "Undefined 2", kAdErrorsByte, kHardwareTransient, kAllBad},
};

constexpr std::string_view kOperationByte =
    "The device has detected a problem in the Operation Status Byte.";

// No row names an output class, so nothing in this byte marks an output as bad. The class set
// follows the kind of condition: lasting modes such as hot backup use kModeCorrectable, the
// refused trim at 0x08 is an event rather than a state, and the missed updates at 0x10 count as
// transient. A byte of 0x03 means that hot backup and the drift alert are both active.
constexpr StatusBit kOperation[] = {
    {0x01, "Hot Backup Active",
     "The device software detected the primary sensor failed. It has switch the primary variable "
     "output to the secondary sensor.",
     kModeCorrectable, kNone},
    {0x02, "Drift Alert Active",
     "The device software has detected that the difference between snsr 1 and snsr 2 has "
     "exceeded the drift alert limit.",
     kModeCorrectable, kNone},
    {0x04, "Sensor Degraded", "A sensor diagnostic has detected a degraded sensor.",
     kModeCorrectable, kNone},
    {0x08, "Excessive Correction",
     "The device software detected an attempt to apply too much correction during a trim. The "
     "trim did not complete.",
     kClass4Event, kNone},
    {0x10, "Trim Update Failure", "The trim could not be completed due to missed sensor updates.",
     kHardwareTransient, kNone},
    {0x20, "Undefined 3", kOperationByte, kModeCorrectable, kNone},
    {0x40, "Undefined 4", kOperationByte, kModeCorrectable, kNone},
    {0x80, "Excessive EMF", "The sensor(s) has an excessive amount of thermal EMFs.",
     kModeCorrectable, kNone},
};

constexpr std::string_view kSummaryByte =
    "The device has detected a problem in the Status Summary Byte.";

// The rows condense other conditions into one bit, hence the StatusSummary member in all their
// class sets. The 0x04 row stands for the byte that kOperation describes. Bits 0x01 and 0x10 carry
// kAllBad, while the sensor bit 0x08 has no output class, although the open and shorted rows of
// kSensor do have one. The "Undefined" labels are numbered on from kAdAsic through kOperation to
// this table, which keeps them distinct across the bytes.
constexpr StatusBit kSummary[] = {
    {0x01, "Electronics Summary", "The device has detected an electronics hardware failure.",
     kHardwareSummary, kAllBad},
    {0x02, "Undefined 5", kSummaryByte, kClass4Summary, kNone},
    {0x04, "Operation Summary", "One or more bits in the Operation Status byte are set.",
     kClass4Summary, kNone},
    {0x08, "Sensor Summary",
     "The device software detected an open, shorted or an incorrectly connected sensor. Check "
     "the connections of the sensor.",
     kHardwareSummary, kNone},
    {0x10, "Housing Summary",
     "The device software detected that the sensor in the device terminal block has failed.",
     kHardwareSummary, kAllBad},
    {0x20, "Undefined 6", kSummaryByte, kClass4Summary, kNone},
    {0x40, "Undefined 7", kSummaryByte, kClass4Summary, kNone},
    {0x80, "Undefined 8", kSummaryByte, kClass4Summary, kNone},
};

constexpr std::string_view kSensorFailed =
    "The device software detected a failure in the attached sensor. Check the connections and "
    "verify the sensor integrity.";
// Used for both sensors, so the wording must not name one of them; the row's label tells which
// sensor is meant.
constexpr std::string_view kSensorOutOfRange =
    "The computed sensor value is outside the sensor limits.";

// Sensor 1 takes bits 0x01 to 0x04 and sensor 2 repeats the same three conditions three bits
// higher: shorted is 0x02 for the first and 0x02 << 3 = 0x10 for the second, so 0x12 reports both
// as shorted. An open or shorted sensor affects the transmitter variable output, an out-of-range
// value is a process condition with no output class, and a failed terminal block sensor marks all
// outputs.
constexpr StatusBit kSensor[] = {
    {0x01, "Sensor 1 Open", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x02, "Sensor 1 Shorted", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x04, "Sensor 1 Out of Range", kSensorOutOfRange, kProcessCorrectable, kNone},
    {0x08, "Sensor 2 Open", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x10, "Sensor 2 Shorted", kSensorFailed, kHardwareCorrectable, kTransmitterBad},
    {0x20, "Sensor 2 Out of Range", kSensorOutOfRange, kProcessCorrectable, kNone},
    {0x40, "Term Snsr Failure", "The terminal block sensor has failed.", kHardwareFailure, kAllBad},
    {0x80, "Ambient Temp Out of Range",
     "The terminal block temperature is outside the device operating limits.", kProcessCorrectable,
     kNone},
};

// Every status byte: help, label, read only, class flags 8, 10, 9, then eight status entries.
VarObj StatusByte(Var v, std::string_view help, std::string_view label,
                  std::span<const StatusBit> bits) {
  v.Help(help);
  v.Label(label);
  v.Handling(true, false);
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassDiagnostic, ClassFlag::ClassDynamic});
  v.TypeCode(VarKind::BitEnumerated);
  // One byte gives eight bits, which is why the masks of the tables end at 0x80; a ninth row could
  // not be represented.
  v.Size(1);
  // This is the value of the highest bit, not a count of bits or the sum of the masks. All five
  // tables end with a 0x80 row, so one constant fits them all.
  v.MaxBitValue(0x80);
  // The span takes its length from the array passed in, so a row can be added to or removed from a
  // table without a count to keep in step.
  StatusEntries(v, bits);
  return v.Done();
}

}  // namespace

// The braces build the Var parameter of StatusByte in place from the three arguments, and it lives
// for that call. The five routines differ just in help, label and table, so a change to the common
// attributes belongs in StatusByte.
VarObj VarAttrs_xmtr_specific_status_0(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return StatusByte({Kernel, ComponentModel, Obj},
                    "Field Device status information relating to: Failures, Warnings, or Status "
                    "of Micro Board.",
                    "Micro Bd Status", kMicroBoard);
}

VarObj VarAttrs_xmtr_specific_status_1(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return StatusByte({Kernel, ComponentModel, Obj},
                    "Field Device status information relating to: Failures, Warnings, or Status "
                    "of the A/D ASIC.",
                    "A/D ASIC Status", kAdAsic);
}

VarObj VarAttrs_xmtr_specific_status_2(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return StatusByte({Kernel, ComponentModel, Obj},
                    "Field Device status information relating to: Failures, Warnings, or Status "
                    "of the Operation of the field device.",
                    "Operation Status", kOperation);
}

VarObj VarAttrs_xmtr_specific_status_3(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return StatusByte({Kernel, ComponentModel, Obj}, "Summary of other status bytes.",
                    "Status Summary", kSummary);
}

VarObj VarAttrs_xmtr_specific_status_4(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return StatusByte({Kernel, ComponentModel, Obj},
                    "Field Device status information relating to: Failures, Warnings, or Status "
                    "of the sensor(s).",
                    "Sensor Status", kSensor);
}

}  // namespace items
