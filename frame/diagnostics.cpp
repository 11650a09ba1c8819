#include "frame/diagnostics.h"

#include <string>

#include "frame/checked.h"

namespace frame {

using namespace host;

void ReportError(const items::ModelArg& ComponentModel, std::string_view message) {
  ComPtr<IHartErrorLog> log = Get(ComponentModel, &IHartComponentModel::get_ErrorLog);
  Call(log, &IHartErrorLog::ReportError, std::string(message));
}

// The composition is checked here once, at compile time, against messages the description gives.
static_assert(kMessage<Source::Universal, 668, 132, Complaint::Nothing> ==
              R"(00\\02\\0501\\UNIV5.DDL: 668,132: reference evaluates to Nothing)");
static_assert(kMessage<Source::CommonPractice, 95, 76, Complaint::MustBeVariable> ==
              R"(00\\03\\0701\\COMMON7.DDL:  95, 76: reference must evaluate to variable)");
static_assert(kMessage<Source::Universal, 1000, 64, Complaint::Nothing> ==
              R"(00\\02\\0501\\UNIV5.DDL:1000, 64: reference evaluates to Nothing)");
static_assert(
    kMessage<Source::Device, 7175, 40, Complaint::MustBeMenuTarget> ==
    R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl:7175, 40: reference must evaluate to variables, menus, edit displays, or methods )");

}  // namespace frame
