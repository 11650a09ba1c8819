// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

PENDING_METHOD(auto_loop_msg)
PENDING_METHOD(METHOD_abort_turn_off_calibrator)
PENDING_METHOD(METHOD_abort_sensor_1_trim_factory)
PENDING_METHOD(METHOD_abort_sensor_2_trim_factory)
PENDING_METHOD(METHOD_sensor_input_trim)
PENDING_METHOD(METHOD_sensor_trim_factory)

}  // namespace items
