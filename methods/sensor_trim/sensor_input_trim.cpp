// METHOD_sensor_input_trim: trims one sensor input against a reference input the user applies,
// an offset trim at the lower point and a slope trim at the upper point, optionally with an
// active calibrator as the source. Its phases, in order: the start (sensor question and the
// guards against write protection, a device malfunction and a sensor not used), the active
// calibrator, the set-up (trim units, limits, user-trim calibration mode), the trim points with
// the verification of each, and the ending. The abort list guards the device: the calibrator's
// clean-up once it is on, the sensor's factory-trim method once it is in user trim; the ending
// swaps the latter for the loop notice and runs the list with ProcessAbort.
#include "methods/sensor_trim/sensor_trim.h"

namespace items {
namespace {

using namespace sensor_trim;
using frame::kDeviceSource;

inline constexpr std::string_view kLabel = "Snsr Input Trim";
inline constexpr std::string_view kHelp =
    "Sensor Input Trim - Performs the calibration of the sensor to the input electronics. The "
    "other sensor must be disabled prior to this method. Aborting this method will set Cal Mode "
    "to Factory trim. This is an offset (lower) and slope (upper) trim. It is not recommended to "
    "do the upper without doing lower first.";

inline constexpr std::string_view kMalfunction =
    " >>>ABORTING<<<\r\nUnable to perform Operation due to Device Malfunction.";
inline constexpr std::string_view kSensorNotUsed =
    " >>> ABORTING <<<\r\nSensor Type is NOT USED. Must have valid Sensor Type prior to this "
    "operation.";
inline constexpr std::string_view kTryAgain = "Do you wish to correct the problem and try again?";

constexpr std::int16_t kNotUsed = 250;
// Device status: the device malfunctions.
constexpr std::uint8_t kMalfunctionBit = 0x80;
// The bits of xmtr_specific_status_3 shown before a malfunction is told, in this order.
constexpr std::int32_t kMalfunctionBits[] = {0x01, 0x10, 0x04, 0x08};
// Response code of the additional-status read while the device is updating its trim.
constexpr std::uint8_t kUpdateInProgress = 8;
// xmtr_specific_status_2: "Excessive Correction" and "Trim Update Failure", shown in this order.
constexpr std::int32_t kExcessiveCorrection = 0x08;
constexpr std::int32_t kTrimUpdateFailure = 0x10;
constexpr std::int32_t kTrimFailureBits[] = {kExcessiveCorrection, kTrimUpdateFailure};
// A verification pass is repeated while this many passes have not yet been made.
constexpr std::int32_t kPassesBeforeLast = 3;
constexpr std::int32_t kReadingsPerPass = 5;

template <std::int16_t N, int Line>
inline constexpr MethodPath kSensorType{frame::At("sensor_variables", N, "SENSOR_TYPE"),
                                        kPathSite<kDeviceSource, Line, 53, 58>};

template <std::int16_t Element, int Line, int ElementColumn, int MemberColumn>
inline constexpr MethodPath kDigitalValue{
    frame::At("transmitter_variables", Element, "DIGITAL_VALUE"),
    kPathSite<kDeviceSource, Line, ElementColumn, MemberColumn>};
template <std::int16_t Element, int Line>
inline constexpr MethodPath kDigitalUnits{
    frame::At("transmitter_variables", Element, "DIGITAL_UNITS"),
    kPathSite<kDeviceSource, Line, 62, 67>};

// One sensor: its own items, and the other sensor as the active-calibrator notices see it.
struct Sensor {
  const MethodPath& type;
  std::string_view trimUnits;
  std::string_view lowerLimit;
  std::string_view upperLimit;
  std::string_view calibrationMode;
  std::string_view factoryTrimAbort;
  std::int16_t deviceVariable;  // its code among the transmitter variables
  std::string_view result;      // the verification's display of the average
  std::int32_t otherTransaction;
  std::string_view otherType;
  std::string_view otherConfigured;
  std::string_view otherRecommended;
};

constexpr Sensor kSensor1{
    kSensorType<0, 5278>,
    "sensor_1_upper_lower_trim_units",
    "sensor_1_lower_trim_point_limit",
    "sensor_1_upper_trim_point_limit",
    "sensor_1_calibration_mode",
    "METHOD_abort_sensor_1_trim_factory",
    2,
    "Snsr 1 is %{pv_value} %{1}",
    2,
    "sensor_2_type",
    "Sensor 2 is also configured.  This will affect use of active calibrator with sensor 1.",
    "Configuring sensor 2 as unused and not PV is recommended when you are trimming sensor 1 "
    "using active calibrator."};
constexpr Sensor kSensor2{
    kSensorType<1, 5287>,
    "sensor_2_upper_lower_trim_units",
    "sensor_2_lower_trim_point_limit",
    "sensor_2_upper_trim_point_limit",
    "sensor_2_calibration_mode",
    "METHOD_abort_sensor_2_trim_factory",
    3,
    "Snsr 2 is %{pv_value} %{1}",
    1,
    "sensor_1_type",
    "Sensor 1 is also configured.  This will affect use of active calibrator with sensor 2.",
    "Configuring sensor 1 as unused and not PV is recommended when you are trimming sensor 2 "
    "using active calibrator."};

// Where the verification of one trim point of one sensor reads and names the sensor's value.
struct Verification {
  std::string_view trimValue;  // the trim-point variable the user enters
  const MethodPath& reading;
  const MethodPath& value;
  const MethodPath& units;
};

// One trim point: its texts, its command and, per sensor, its variables and paths.
struct TrimPoint {
  std::int32_t noticeChoice;  // the trim choice that shows the notice first
  std::string_view notice;
  std::string_view connect;
  std::string_view entry;
  std::int32_t command;
  std::string_view retryOptions;
  std::string_view performing;
  std::string_view stuck;
  Verification sensor[2];
};

constexpr TrimPoint kLower{0,
                           "This might affect upper trim.",
                           "Connect lower ref\r\ninput in the range:\r\n\r\n %{1} to %{2} %{0}",
                           "Enter Lower trim ref input value:",
                           144,
                           "Yes;No- Abort method",
                           "Performing lower trim...",
                           " >>> ABORTING <<<\r\nDevice stuck in lower trim.",
                           {{"sensor_1_lower_trim_point_value", kDigitalValue<2, 5450, 73, 78>,
                             kDigitalValue<2, 5464, 62, 67>, kDigitalUnits<2, 5465>},
                            {"sensor_2_lower_trim_point_value", kDigitalValue<3, 5456, 73, 78>,
                             kDigitalValue<3, 5471, 62, 67>, kDigitalUnits<3, 5472>}}};
constexpr TrimPoint kUpper{1,
                           "This should be done only if lower trim already has been performed.",
                           "Connect high ref input in the range:\r\n\r\n %{1} to %{2} %{0}",
                           "Enter high trim ref input value:",
                           143,
                           "Yes;No- Exit method",
                           "Performing upper trim...",
                           " >>> ABORTING <<<\r\nDevice stuck in upper trim.",
                           {{"sensor_1_upper_trim_point_value", kDigitalValue<2, 5555, 73, 78>,
                             kDigitalValue<2, 5569, 62, 67>, kDigitalUnits<2, 5570>},
                            {"sensor_2_upper_trim_point_value", kDigitalValue<3, 5561, 73, 78>,
                             kDigitalValue<3, 5576, 62, 67>, kDigitalUnits<3, 5577>}}};

// One run of the method: its thirteen locals in the order of its locals table, and its phases.
class SensorInputTrim {
 public:
  SensorInputTrim(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name, ItemObj& Obj,
                  const bool& InAbort)
      : run(Kernel, ComponentModel, Name, Obj, InAbort, locals) {}

  void Steps() {
    Start();
    ActiveCalibrator();
    SetUp();
    trim_choice =
        run.SelectFromList("Select Trim points", NoIds, "Lower Only;Upper Only;Lower & Upper");
    if (trim_choice == 0 || trim_choice == 2) Trim(kLower);
    if (trim_choice == 1 || trim_choice == 2) Trim(kUpper);
    Ending();
  }

 private:
  const Sensor& Chosen() const { return which_sensor == 0 ? kSensor1 : kSensor2; }

  // The sensor question and the three guards; nothing is written to the device here.
  void Start() {
    StartOnSensor(run, "Select Sensor to Trim", sensor_choice, which_sensor);
    run.SetDeviceStatusAction(255, ActionIgnore);
    run.SetNoDeviceAction(ActionIgnore);
    run.GetMoreStatus(status, xmtr_status);
    if ((status.GetByte(2) & kMalfunctionBit) != 0) {
      if (xmtr_status.GetByte(3) != 0) {
        for (const std::int32_t bit : kMalfunctionBits)
          if ((xmtr_status.GetByte(3) & bit) != 0)
            run.DisplayStatusBit("xmtr_specific_status_3", bit);
      }
      run.DelayFor(3, kMalfunction);
      run.ProcessAbort();
    }
    run.AssignInteger("sensor_number_variable_code", which_sensor);
    run.SendCommand(140);
    if (run.GetIntegerValue(Chosen().type) == kNotUsed) {
      run.Acknowledge(kSensorNotUsed);
      run.ProcessAbort();
    }
  }

  // The output warning; the active calibrator found on, or switched on at the user's word, with
  // its clean-up on the abort list; while it is on, notices about the other sensor.
  void ActiveCalibrator() {
    run.Acknowledge(kManualLoopWarning);
    run.SendCommand(180);
    cal_mode_on = run.GetIntegerValue("calibrator_mode") == 1 ? -1 : 0;
    if (cal_mode_on != 0) {
      cal_mode_choice = 1;
      run.AddAbortMethod("METHOD_abort_turn_off_calibrator");
      run.Acknowledge("Sensor Trim:  Active Calibrator is already enabled.");
    } else {
      cal_mode_choice =
          run.SelectFromList("Sensor Trim:  Are you using an Active Calibrator", NoIds, "Yes;No");
      if (cal_mode_choice == 0) {
        run.AddAbortMethod("METHOD_abort_turn_off_calibrator");
        run.AssignInteger("calibrator_mode", 1);
        run.SendCommand(181);
        cal_mode_on = 1;
      }
    }
    if (cal_mode_on != 0) {
      const Sensor& sensor = Chosen();
      run.SendCommandTransaction(140, sensor.otherTransaction);
      if (run.GetIntegerValue(sensor.otherType) != kNotUsed) {
        run.Acknowledge(sensor.otherConfigured);
        run.Acknowledge(sensor.otherRecommended);
      }
    }
    run.SendCommand(146);
  }

  // Trim units and limits of the chosen sensor, the policy of the trim commands, and the sensor
  // switched to user trim with its factory-trim method on the abort list.
  void SetUp() {
    const Sensor& sensor = Chosen();
    run.GetDeviceVariableValue("Enter Trim Units", NoIds, sensor.trimUnits);
    run.SendCommand(142);
    v_id.Set(0, run.GetVariableId(sensor.trimUnits));
    v_id.Set(1, run.GetVariableId(sensor.lowerLimit));
    v_id.Set(2, run.GetVariableId(sensor.upperLimit));
    for (const std::uint8_t code : {5, 7, 10, 12, 16}) run.SetResponseCodeAction(code, ActionAbort);
    run.AssignInteger(sensor.calibrationMode, 1);
    run.AddAbortMethod(sensor.factoryTrimAbort);
    run.SetAllResponseCodesAction(ActionIgnore);
    run.SetCommStatusAction(255, ActionIgnore);
    do {
      run.SendCommandWithStatus(145, status);
      if (const std::uint8_t rc = status.GetByte(0); rc != 0) run.DisplayResponseStatus(145, rc);
    } while (status.GetByte(0) != 0);
    run.AssignInteger("sensor_number_variable_code", which_sensor);
  }

  // One trim point: its notice; then, until the verification finds no trim failure, the
  // reference input, the value entry and the trim command until the device accepts it.
  void Trim(const TrimPoint& point) {
    const Verification& at = point.sensor[which_sensor == 0 ? 0 : 1];
    if (trim_choice == point.noticeChoice) run.Acknowledge(point.notice);
    do {
      do {
        run.Acknowledge(point.connect, v_id);
        run.GetDeviceVariableValue(point.entry, NoIds, at.trimValue);
        run.SendCommandWithStatus(point.command, status);
        if (const std::uint8_t rc = status.GetByte(0); rc != 0) {
          run.DisplayResponseStatus(point.command, rc);
          if (run.SelectFromList(kTryAgain, NoIds, point.retryOptions) != 0) run.ProcessAbort();
        }
      } while (status.GetByte(0) != 0);
    } while (!Verified(point, at));
  }

  // Waits for the device's trim and verifies it by the average of five readings, pass after
  // pass while the device reports an update in progress (four passes at most); a device stuck
  // in the trim ends the run, a trim-failure bit is shown with the choice to try again. True
  // when the last additional status shows no trim failure.
  bool Verified(const TrimPoint& point, const Verification& at) {
    run.DelayFor(30, point.performing);
    cntr = 0;
    bool again = false;
    do {
      run.DelayFor(2, "Verifying Trim\r\nComplete...");
      pv_value = 0.0f;
      cntr1 = 0;
      do {
        run.AssignInteger("transmitter_variable_code_1", Chosen().deviceVariable);
        run.SendCommand(33);
        const double reading = run.GetFloatValue(at.reading);
        pv_value = run.Checked(Fp(pv_value) + reading);
        cntr1 = cntr1 + 1;
      } while (cntr1 < kReadingsPerPass);
      pv_value = run.Checked(Fp(pv_value) / 5.0);
      ids.Set(0, run.GetVariableId(at.value));
      ids.Set(1, run.GetVariableId(at.units));
      run.DelayFor(3, Chosen().result, ids);
      run.GetMoreStatus(status, xmtr_status);
      // Both conditions are read every pass.
      const std::int32_t passes = cntr;
      cntr = passes + 1;
      const bool updating = status.GetByte(0) == kUpdateInProgress;
      again = passes < kPassesBeforeLast && updating;
    } while (again);

    if (status.GetByte(0) == kUpdateInProgress) {
      run.Acknowledge(point.stuck);
      run.ProcessAbort();
    } else if (TrimFailed()) {
      for (const std::int32_t bit : kTrimFailureBits)
        if ((xmtr_status.GetByte(2) & bit) != 0)
          run.DisplayStatusBit("xmtr_specific_status_2", bit);
      if (run.SelectFromList(kTryAgain, NoIds, point.retryOptions) != 0) run.ProcessAbort();
    }
    return !TrimFailed();
  }

  // A trim-failure bit in the last additional status.
  bool TrimFailed() const {
    return (xmtr_status.GetByte(2) & (kExcessiveCorrection | kTrimUpdateFailure)) != 0;
  }

  // The trim stays: the factory-trim method leaves the abort list, the loop notice joins it,
  // and ProcessAbort runs the list.
  void Ending() {
    run.SendCommand(142);
    run.RemoveAbortMethod(Chosen().factoryTrimAbort);
    run.AddAbortMethod("auto_loop_msg");
    run.ProcessAbort();
  }

  Locals locals;
  Int cntr{locals, "cntr"};
  Int cntr1{locals, "cntr1"};
  Int trim_choice{locals, "trim_choice"};
  Buffer status{locals, "status", 3};
  Buffer xmtr_status{locals, "xmtr_status", 25};
  Buffer status_string{locals, "status_string", 40};
  Single pv_value{locals, "pv_value"};
  Ids v_id{locals, "v_id", 3};
  Ids ids{locals, "ids", 2};
  Int which_sensor{locals, "which_sensor"};
  Int sensor_choice{locals, "sensor_choice"};
  Int cal_mode_choice{locals, "cal_mode_choice"};
  Int cal_mode_on{locals, "cal_mode_on"};
  Run run;
};

}  // namespace

MethodObj MethodAttrs_METHOD_sensor_input_trim(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_sensor_input_trim(KernelArg Kernel, ModelArg ComponentModel,
                                         const std::string& Name, ItemObj& Obj,
                                         const bool& InAbort) {
  SensorInputTrim(Kernel, ComponentModel, Name, Obj, InAbort).Steps();
}

}  // namespace items
