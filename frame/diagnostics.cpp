/*
 * Sends a finished message to the component model's error log, and pins the layout of the messages
 * built in the header with compile-time examples, so that a change to padding or wording stops the
 * build.
 */
#include "frame/diagnostics.h"

#include <string>

#include "frame/checked.h"

namespace frame {

void ReportDiagnostic(const items::ModelArg& ComponentModel, std::string_view message) {
  ComPtr<host::IHartErrorLog> log = Get(ComponentModel, &host::IHartComponentModel::get_ErrorLog);
  Call(log, &host::IHartErrorLog::ReportError, std::string(message));
}

// The composition, checked once at compile time against messages of the description.
static_assert(Diagnostic<kUniversalSource, 668, 132, kEvaluatesToNothing> ==
              R"(00\\02\\0501\\UNIV5.DDL: 668,132: reference evaluates to Nothing)");
// 95 is padded to four places and 76 to three: two blanks, then one.
static_assert(Diagnostic<kCommonSource, 95, 76, kMustBeVariable> ==
              R"(00\\03\\0701\\COMMON7.DDL:  95, 76: reference must evaluate to variable)");
// 1000 fills all four places, so no blank follows the colon.
static_assert(Diagnostic<kUniversalSource, 1000, 64, kEvaluatesToNothing> ==
              R"(00\\02\\0501\\UNIV5.DDL:1000, 64: reference evaluates to Nothing)");
static_assert(
    kSite<kDeviceSource, 7175, 40, kMustBeMenuItem>.wrongKind ==
    R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl:7175, 40: reference must evaluate to variables, menus, edit displays, or methods )");

}  // namespace frame
