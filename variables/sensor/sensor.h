// Names the sensor configuration routines share.
#pragma once
#include <string_view>

namespace items::sensor {

// The type variable of each sensor: the operand of the sensor's conditional attributes.
inline constexpr std::string_view kSensor1Type = "sensor_1_type";
inline constexpr std::string_view kSensor2Type = "sensor_2_type";

}  // namespace items::sensor
