// Names the sensor configuration routines share.
#pragma once
#include <string>
#include <string_view>

namespace items::sensor {

// An item name made of a prefix and the rest: a record's or a sensor's variable.
inline std::string Named(std::string_view prefix, std::string_view rest) {
  return std::string(prefix).append(rest);
}

// The type variable of each sensor: the operand of the sensor's conditional attributes.
inline constexpr std::string_view kSensor1Type = "sensor_1_type";
inline constexpr std::string_view kSensor2Type = "sensor_2_type";

// A measurement record's range values, sensor limits and minimum span, after its prefix.
inline constexpr std::string_view kRangeAndLimits[] = {"_upper_range_value", "_lower_range_value",
                                                       "_upper_sensor_limit", "_lower_sensor_limit",
                                                       "_minimum_span"};

// A sensor's trim points, after "sensor_<n>_"; their unit is the sensor's trim units.
inline constexpr std::string_view kTrimUnits = "upper_lower_trim_units";
inline constexpr std::string_view kTrimPoints[] = {
    "upper_trim_point_limit", "lower_trim_point_limit", "upper_trim_point_value",
    "lower_trim_point_value"};

}  // namespace items::sensor
