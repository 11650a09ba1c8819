// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

PENDING_METHOD(METHOD_change_sensor_type_conn)
PENDING_METHOD(METHOD_show_sensor_type_conn)

}  // namespace items
