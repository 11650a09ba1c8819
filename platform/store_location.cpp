// Where the registration store is, and which variable named it.
#include "platform/store_location.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/trust/path_walk.h"
#include "platform/trust/user_database.h"
#include "platform/trust/words.h"

namespace platform {
namespace {

// The caller's home folder: the one HOME names where it names one (an absolute path), else the
// effective user's in the user database; "" when neither does.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  UserEntry user;
  return FindUser(geteuid(), &user) && user.home.starts_with('/') ? user.home : std::string();
}

}  // namespace

StoreLocation LocateStore() {
  auto set = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  constexpr char kBelowConfig[] = "/ddplatform/registrations";
  if (const std::string path = set("DD_REGISTRATION_STORE"); !path.empty())
    return {path, "DD_REGISTRATION_STORE", path};
  if (const std::string config = set("XDG_CONFIG_HOME"); !config.empty())
    return {config + kBelowConfig, "XDG_CONFIG_HOME", config};
  if (const std::string home = set("HOME"); !home.empty())
    return {home + "/.config" + kBelowConfig, "HOME", home};
  // Never the current folder: without HOME, the home folder the user database gives.
  UserEntry user;
  if (FindUser(geteuid(), &user) && user.home.starts_with('/'))
    return {user.home + "/.config" + kBelowConfig, "", user.home};
  return {};
}

// `value` as a shell would have read it, where this process can tell: "~" and "~/..." with the
// caller's home folder, "~name/..." with that user's, "$NAME/..." and "${NAME}/..." with the
// value of NAME (an absolute path; HOME as HomeFolder() gives it). "" where it cannot tell.
std::string Expanded(const std::string& value) {
  const std::size_t slash = std::min(value.find('/'), value.size());
  const std::string first = value.substr(0, slash);
  std::string start;
  if (first.starts_with('~')) {
    UserEntry user;
    start = first == "~"                            ? HomeFolder()
            : FindUserNamed(first.substr(1), &user) ? user.home
                                                    : std::string();
  } else {
    std::string name = first.substr(1);
    if (name.size() >= 2 && name.starts_with('{') && name.ends_with('}'))
      name = name.substr(1, name.size() - 2);
    const char* set = name.empty() ? nullptr : std::getenv(name.c_str());
    start = name == "HOME" ? HomeFolder() : set && set[0] == '/' ? set : "";
  }
  return start.starts_with('/') ? start + value.substr(slash) : std::string();
}

bool NotExpanded(const StoreLocation& at, std::string* why) {
  if (at.variable.empty() || !(at.value.starts_with('~') || at.value.starts_with('$')))
    return false;
  const bool tilde = at.value.starts_with('~');
  const std::string instead = Expanded(at.value);
  *why = at.variable + " begins with \"" + at.value[0] + "\", which only a shell expands (" +
         (tilde ? "at the start of a word, unquoted" : "unquoted, or in double quotes") +
         "), and none did here; write " + (tilde ? "the home folder" : "its value") + " out" +
         (instead.empty() ? "" : ", as in " + at.variable + "=" + ShellWord(instead));
  return true;
}

}  // namespace platform
