// Where the registration store is: $DD_REGISTRATION_STORE, else
// $XDG_CONFIG_HOME/ddplatform/registrations, else $HOME/.config/ddplatform/registrations, else
// below the effective user's home folder in the user database, never in the current folder;
// and which variable named it, so that a line can say which one to mend. DD_REGISTRATION_STORE
// is a file path that the user gives, used where it is set and not empty (a relative one is read
// in the current folder). XDG_CONFIG_HOME and HOME are used only where they hold an absolute
// path: an empty or relative one counts as unset, as the XDG base directory rules say of a
// relative value, since it would put the store in whatever folder a command runs in; and so
// does a relative home folder in the user database. A value that begins with "~", "$" or a
// quote is kept, to be refused with the path to write instead (NotExpanded).
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Where the store is and what named it: the path, the environment variable its path begins
// with (or "" for the home folder of the user database), and that variable's value; and the
// variables passed over on the way, each with its value: XDG_CONFIG_HOME and HOME set to a
// relative path, which count as unset, so that a line can say that the store is not below them.
struct StoreLocation {
  std::string path;  // "" where there is none: no variable names one, and no home folder
  std::string variable;
  std::string value;
  std::vector<std::pair<std::string, std::string>> passed_over = {};
};
StoreLocation LocateStore();

// Where the store's path came from HOME or XDG_CONFIG_HOME and the part `refused` of the way to
// it (a path as the walk gives it), which `owner` owns, not the caller, is that variable's folder
// (trailing slashes aside), lies below it, or is a folder that the variable's lies in (the other
// user's home folder, where XDG_CONFIG_HOME is its .config): the way on for the line that
// refuses it, which says whose that folder is and how to use a store of the caller's instead (for
// root, as sudo -E leaves another user's HOME and XDG_CONFIG_HOME: sudo -H, XDG_CONFIG_HOME
// unset, both where both lead there, or DD_REGISTRATION_STORE); "" otherwise.
std::string AnotherUsersFolderWayOn(const StoreLocation& at, const std::string& refused,
                                    uid_t owner);

// Why LocateStore() found no store, and how to go on: HOME unset, or relative, and no home
// folder (an absolute path) for the effective user in the user database.
std::string NoStoreLocated();

// Whether the store's path holds a word that only a shell expands, and none did: a "~" (at the
// start of a word, unquoted), a "$" (unquoted, or in double quotes) or a quote that a shell takes
// away (one between two letters or digits, as in "it's", is a name's own), where the value was
// quoted once too often ('"$HOME"/x'), or set where no shell reads it. Such a path would name
// a folder "~", "$HOME" or '"$HOME"' in the current folder, or one of such a name elsewhere. Then
// *why names the variable and what it holds, and the value to write instead where it can be
// told: for a path that begins with "~" or "$", the home folder or the variable's value, where
// that is a folder (where it names none, that it does not exist); for a quote or a "$" elsewhere,
// the value as a shell would give it, where every variable it names is set.
bool NotExpanded(const StoreLocation& at, std::string* why);

// Whether the store's path is relative and the current folder, in which the system reads it,
// cannot be read (it was removed, say); then *why says so (as RelativeInNoFolder) and how to go
// on.
bool CurrentFolderGone(const StoreLocation& at, std::string* why);

// Where `path` is relative and the current folder, in which the system reads it, cannot be read
// (it was removed, say): the words that say so, for a line about the file at `path` ("its path
// is relative, so it is read in the current folder, which cannot be read (No such file or
// directory: was it removed?)"); "" otherwise. For every line about a relative path that a
// command reads, the store's and a module's alike.
std::string RelativeInNoFolder(const std::string& path);

}  // namespace platform
