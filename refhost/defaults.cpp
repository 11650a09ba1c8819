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
      // Identity: the maker's code 38, device type 25, device revision 4 on universal
      // revision 5, a multi-sensor device on a Bell 202 current loop.
      {"manufacturer_id", Variant::I2(38)},
      {"device_type", Variant::I2(25)},
      {"request_preambles", Variant::I2(5)},
      {"universal_revision", Variant::I2(5)},
      {"transmitter_revision", Variant::I2(4)},
      {"software_revision", Variant::I2(7)},
      {"hardware_revision", Variant::I2(3)},
      {"physical_signaling_code", Variant::I2(0)},
      {"device_flags", Variant::I2(1)},
      {"device_id", Variant::I4(402113)},
      {"private_label_distributor", Variant::I2(38)},
      // Addressing and the user's texts: point-to-point at address 0, not write protected.
      {"polling_address", Variant::I2(0)},
      {"tag", Variant::Str("TT-101")},
      {"descriptor", Variant::Str("REACTOR INLET")},
      {"message", Variant::Str("DUAL INPUT TEMPERATURE XMTR")},
      {"final_assembly_number", Variant::I4(7720401)},
      {"write_protect", Variant::I2(0)},
      // Status: the last reply succeeded and reports nothing.
      {"response_code", Variant::I2(0)},
      {"comm_status", Variant::I2(0)},
      {"device_status", Variant::I2(0)},
      {"xmtr_specific_status_0", Variant::I2(0)},
      {"xmtr_specific_status_1", Variant::I2(0)},
      {"xmtr_specific_status_2", Variant::I2(0)},
      {"xmtr_specific_status_3", Variant::I2(0)},
      {"xmtr_specific_status_4", Variant::I2(0)},
      // Burst mode off; when switched on it would send the primary variable.
      {"burst_mode_select", Variant::I2(0)},
      {"burst_command_number", Variant::I2(1)},
  };
  return kValues;
}

}  // namespace refhost
