// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

PENDING_METHOD(dac_trim)
PENDING_METHOD(loop_test)
PENDING_METHOD(scaled_dac_trim)

}  // namespace items
