// Where the registration store is: $DD_REGISTRATION_STORE, else
// $XDG_CONFIG_HOME/ddplatform/registrations, else $HOME/.config/ddplatform/registrations (each
// where set and not empty), else below the effective user's home folder in the user database,
// never in the current folder; and which variable named it, so that a line can say which one
// to mend.
#pragma once
#include <string>

namespace platform {

// Where the store is and what named it: the path, the environment variable its path begins
// with (or "" for the home folder of the user database), and that variable's value.
struct StoreLocation {
  std::string path;  // "" where there is none: no variable names one, and no home folder
  std::string variable;
  std::string value;
};
StoreLocation LocateStore();

// Whether the store's path begins with a word that only a shell expands, and none did: a "~"
// (at the start of a word, unquoted) or a "$" (unquoted, or in double quotes) that was quoted,
// or set where no shell reads it. Such a path would name a folder "~" or "$HOME" in the current
// folder. Then *why names the variable, and the value to write instead where it can be told.
bool NotExpanded(const StoreLocation& at, std::string* why);

}  // namespace platform
