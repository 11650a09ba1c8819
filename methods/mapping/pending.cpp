// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

PENDING_METHOD(METHOD_variable_mapping)
PENDING_METHOD(METHOD_variable_remapping)
PENDING_METHOD(AM_re_read_mapping)
PENDING_METHOD(METHOD_configure_hot_backup)
PENDING_METHOD(METHOD_configure_non_pv_errors)

}  // namespace items
