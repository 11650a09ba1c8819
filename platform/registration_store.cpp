#include "platform/com.h"

namespace platform {

// Classes known only through the registration store; the store itself comes with
// registration support.
HRESULT CreateFromRegistrationStore(const Guid&, const Guid&, void** out) {
  *out = nullptr;
  return REGDB_E_CLASSNOTREG;
}

}  // namespace platform
