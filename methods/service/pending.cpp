// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

PENDING_METHOD(self_test)
PENDING_METHOD(master_reset)
PENDING_METHOD(METHOD_preset_alarms)
PENDING_METHOD(give_unit_notice)
PENDING_METHOD(METHOD_change_sensor_units)
PENDING_METHOD(view_log)
PENDING_METHOD(clear_log)

}  // namespace items
