// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

PENDING_METHOD(dac_trim)
PENDING_METHOD(loop_test)
PENDING_METHOD(leave_fixed_current_mode)
PENDING_METHOD(scaled_dac_trim)
PENDING_METHOD(return_to_normal)
PENDING_METHOD(warning_message)

}  // namespace items
