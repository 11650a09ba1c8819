// The names of a registration store's own files.
#include "platform/store_names.h"

#include <algorithm>

#include "platform/file_lock.h"
#include "platform/registration_store.h"
#include "platform/unique_file.h"

namespace platform {

bool IsStoresOwnFile(std::string_view name, OwnFile* own) {
  const std::string lock = kRegistrationLockSuffix, temp = kRegistrationTempSuffix;
  // The fixed names first, then the drawn ones: the store's name, the suffix and "-", and the
  // drawn letters.
  struct Form {
    std::string suffix;
    bool drawn;
    const char* what;
  };
  const Form forms[] = {
      {lock + kTurnSuffix, false, "its turn file"},
      {lock, false, "its lock file"},
      {temp, false, "its temporary file, as earlier versions named it"},
      {lock + "-", true, "one of its new lock files"},
      {lock + kTurnSuffix + "-", true, "one of its new turn files"},
      {temp + "-", true, "one of its temporary files"},
  };
  for (const Form& form : forms) {
    // For a name shorter than the suffix this subtraction wraps round to a huge position, so the
    // size test below has to come before substr, which throws on a position past the end. A drawn
    // form takes the last occurrence, since the store's own name may hold the suffix too.
    const std::size_t at = form.drawn ? name.rfind(form.suffix) : name.size() - form.suffix.size();
    if (name.size() <= form.suffix.size() || at == std::string_view::npos || at == 0 ||
        name.substr(at, form.suffix.size()) != form.suffix)
      continue;
    // A name that holds the suffix but no drawn part of the right form goes on to the next form,
    // and is no store's own if none fits.
    if (form.drawn && !IsUniqueName(name, name.substr(0, at + form.suffix.size()))) continue;
    *own = {std::string(name.substr(0, at)), form.what, std::string(name.substr(at))};
    return true;
  }
  return false;
}

std::string NameOfItsOwn(const OwnFile& own) {
  std::string suffix = own.suffix;
  // Dots in the store's name stay: "my.app.lock" gives "my.app-lock".
  std::replace(suffix.begin(), suffix.end(), '.', '-');
  return own.store + suffix;
}

}  // namespace platform
