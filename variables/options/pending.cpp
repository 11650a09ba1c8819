// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

// Expands PENDING_VARIABLE once for each listed variable name, inside namespace items, so whatever
// the macro declares lands in that namespace. The lines end without semicolons, which leaves the
// macro to supply complete declarations. The argument is the bare item name, without the VarAttrs_
// prefix the attribute routines carry.
PENDING_VARIABLE(device_options)
PENDING_VARIABLE(max_sensors)
PENDING_VARIABLE(a_to_d_conversion_info)
PENDING_VARIABLE(meter_option)
PENDING_VARIABLE(meter_decimal_point)
PENDING_VARIABLE(meter_bar_graph)
PENDING_VARIABLE(high_alarm_value)
PENDING_VARIABLE(low_alarm_value)
PENDING_VARIABLE(high_sat_value)
PENDING_VARIABLE(low_sat_value)
PENDING_VARIABLE(suspend_non_pv_alarm_mode)
PENDING_VARIABLE(open_sensor_holdoff_mode)
PENDING_VARIABLE(calibrator_mode)
PENDING_VARIABLE(output_response_mode)
PENDING_VARIABLE(output_response_threshold)
PENDING_VARIABLE(output_response_conversion_method)
PENDING_VARIABLE(drift_limit_units)
PENDING_VARIABLE(drift_alert_option_code)
PENDING_VARIABLE(drift_alert_historical_byte)
PENDING_VARIABLE(drift_damping_value)
PENDING_VARIABLE(drift_limit)
PENDING_VARIABLE(logged_status_0)
PENDING_VARIABLE(logged_status_1)
PENDING_VARIABLE(logged_status_2)
PENDING_VARIABLE(logged_status_3)
PENDING_VARIABLE(logged_status_4)

}  // namespace items
