// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {}  // namespace items
