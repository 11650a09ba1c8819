#include "frame/diagnostics.h"

#include <string>

#include "frame/checked.h"

namespace frame {

void ReportDiagnostic(const items::ModelArg& ComponentModel, std::string_view message) {
  ComPtr<host::IHartErrorLog> log = Get(ComponentModel, &host::IHartComponentModel::get_ErrorLog);
  Call(log, &host::IHartErrorLog::ReportError, std::string(message));
}

}  // namespace frame
