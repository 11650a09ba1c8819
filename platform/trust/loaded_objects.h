// The rule over the objects that the system loader holds and that can bind a module the platform
// loads (loader_list.h): the objects of the platform's namespace, the program among them, and those
// of the auditors' namespaces. The loader takes an object it holds for every name that the object
// goes by, before it looks for any file, and a host may give one another name at any moment
// without the list showing it (an open of another name that leads to its file adds that name to
// it); an auditor may bind every symbol to code of its own. So the rule is over the objects
// themselves, whatever their names: none may be mapped from a file that someone other than the
// caller and root may change, or one of which that cannot be told (file_judgment.h).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/mapped_file.h"

namespace platform {

// Whether the objects are judged before the module is handed to the loader, or after its load.
enum class Judged { BeforeTheLoad, AfterTheLoad };

// Judges each object that the loader lists now by the file that /proc/self/maps shows it mapped
// from (JudgeFiles). An object mapped from one of `checked` (the mappings of files that the check
// holds open) passes as it is, and so does the kernel's vDSO, which is mapped from no file. An
// object that the loader let go while it was judged is passed over, and one that it lists after
// the judgment (opened since, perhaps again) is judged in turn, until the list read after a
// judgment holds no object that was not judged. `read`, where given, is the list of mappings as
// read just before, to start from. S_OK where all pass; else E_ACCESSDENIED, with the first that
// does not and why in *why (what the loader could do with it, and how to go on).
HRESULT JudgeHeldObjects(const std::vector<std::optional<Mapping>>& checked, Judged when,
                         std::string* why, const ProcessMappings* read = nullptr);

}  // namespace platform
