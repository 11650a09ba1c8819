/*
 * Turns the path of a module or library into an open file whose image has been checked, or into an
 * error with the words for it. OpenChecked has WalkToModule judge the path and walk it, then takes
 * over the descriptor that the walk opened and hands it to CheckImage. The subject passed along
 * changes only the wording of a refusal, not what is refused.
 */
#include "platform/trust/checked_file.h"

#include <cstring>

#include "platform/trust/elf_image.h"

namespace platform {

const CheckSubject kModuleSubject{
    {", and its code would run as you", "use a module that you or root own",
     "move the module to a folder of your own or root's", "other code",
     "register the module by the path it leads to"},
    "move the module to a folder whose path holds no \"$\"",
    "give the module a name without \"$\""};

const CheckSubject kLibrarySubject{
    {", and its code would run as you", "use a library that you or root own",
     "move the module and its libraries to a folder of your own or root's", "other code",
     "register the module by the path it leads to"},
    "move the module and its libraries to a folder whose path holds no \"$\"",
    "give the library a name without \"$\""};

HRESULT RefuseDollar(const std::string& path, const CheckSubject& subject, std::string* why) {
  const std::size_t dollar = path.find('$');
  if (dollar == std::string::npos) return S_OK;
  // The words quote the path up to the end of the part with the "$": "/opt/a$b/m.so" gives
  // "/opt/a$b" and the advice on folders, while "/opt/m$.so" has no later slash and gets the
  // advice on names.
  const std::size_t end = path.find('/', dollar);
  *why = "its path holds \"$\" in " + path.substr(0, end) +
         ", and the loader reads $ORIGIN, $LIB and $PLATFORM in a path as other folders, so it "
         "would load another file than the one checked" +
         subject.refusal.consequence + "; " +
         (end == std::string::npos ? subject.dollar_in_name : subject.dollar_in_folder);
  return E_ACCESSDENIED;
}

HRESULT WalkToModule(const std::string& path, WalkedPath* walked, Walk* walk, std::string* why,
                     const CheckSubject& subject) {
  if (!path.starts_with('/')) {
    *why =
        "a relative path, which would be looked for in whatever folder the process runs in, and "
        "its code would run as you; register it again by its full path";
    return E_ACCESSDENIED;
  }
  if (HRESULT hr = RefuseDollar(path, subject, why); FAILED(hr)) return hr;
  *walk = walked->Go(path, {.open_file = true, .same_in_every_process = true});
  // Only a refusal is an error here. A walk that found nothing can still return S_OK, so the
  // caller has to look at *walk too.
  if (*walk == Walk::Refused) {
    *why = RefusalWords(walked->Refused(), subject.refusal);
    return E_ACCESSDENIED;
  }
  // A link on the way may lead to a path that holds "$", which the loader would get.
  return walked->Folder() >= 0 ? RefuseDollar(walked->FilePath(), subject, why) : S_OK;
}

HRESULT OpenChecked(const std::string& path, CheckedFile* checked, std::string* why,
                    const CheckSubject& subject, bool* missing) {
  Walk walk = Walk::Missing;
  if (missing) *missing = false;
  if (HRESULT hr = WalkToModule(path, &checked->walked, &walk, why, subject); FAILED(hr)) return hr;
  if (walk != Walk::Found) {
    // Both cases return CO_E_DLLNOTFOUND; this flag alone tells a missing file from one that could
    // not be reached.
    if (missing) *missing = walk == Walk::Missing;
    *why = "cannot be read: " + std::string(std::strerror(checked->walked.Error()));
    return CO_E_DLLNOTFOUND;
  }
  if (checked->walked.File() < 0) {
    *why = FileKind(checked->walked.Status().st_mode);
    return CO_E_DLLNOTFOUND;
  }
  // Release gives up the walk's descriptor to Adopt, so the path is not opened a second time, when
  // it might lead to another file.
  if (!checked->file.Adopt(checked->walked.TakeFile().Release(), why)) return CO_E_DLLNOTFOUND;
  return CheckImage(checked->file, why, &checked->segments);
}

}  // namespace platform
