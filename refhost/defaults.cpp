// The variable values a fresh host holds: a dual-input transmitter with both sensors in use,
// four-wire resistance thermometers in degrees Celsius, and the primary variable on sensor 1.
#include "refhost/refhost.h"

namespace refhost {

const std::vector<std::pair<std::string, Variant>>& DefaultValues() {
  static const std::vector<std::pair<std::string, Variant>> kValues = {
      // Dynamic-variable mapping (indices of transmitter_variables): PV sensor 1, SV sensor 2,
      // TV terminal temperature, QV differential.
      {"primary_variable_code", Variant::I2(2)},
      {"secondary_variable_code", Variant::I2(3)},
      {"tertiary_variable_code", Variant::I2(1)},
      {"fourth_variable_code", Variant::I2(0)},
      {"transmitter_variable_code", Variant::I2(2)},
      {"transmitter_variable_code_1", Variant::I2(2)},
      {"transmitter_variable_code_2", Variant::I2(3)},
      {"transmitter_variable_code_3", Variant::I2(1)},
      {"transmitter_variable_code_4", Variant::I2(0)},
      // Both sensors: a common resistance thermometer, four wires.
      {"sensor_1_type", Variant::I2(2)},
      {"sensor_2_type", Variant::I2(2)},
      {"sensor_1_connection", Variant::I2(4)},
      {"sensor_2_connection", Variant::I2(4)},
      // Degrees Celsius on every temperature record.
      {"sensor1_digital_units", Variant::I2(32)},
      {"sensor2_digital_units", Variant::I2(32)},
      {"electronics_temperature_digital_units", Variant::I2(32)},
      {"differential_digital_units", Variant::I2(32)},
      {"average_digital_units", Variant::I2(32)},
      {"first_good_digital_units", Variant::I2(32)},
      // Options: dual sensor; two sensors fitted.
      {"device_options", Variant::I2(1)},
      {"max_sensors", Variant::I2(2)},
      {"polling_address", Variant::I2(0)},
  };
  return kValues;
}

}  // namespace refhost
