// Where the registration store is, and which variable named it.
#include "platform/store_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/trust/user_database.h"
#include "platform/trust/words.h"

namespace platform {
namespace {

// Where the store lies below a configuration folder, and below a home folder.
constexpr char kBelowConfig[] = "/ddplatform/registrations";
constexpr char kBelowHome[] = "/.config/ddplatform/registrations";

// The value of the environment variable `name`; "" where it is not set.
std::string Set(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Whether a value of XDG_CONFIG_HOME or HOME is taken: an absolute path, or one that begins
// with a word that only a shell expands or with a quote, which is refused with the path to write
// instead. An empty or relative one counts as unset.
bool Taken(const std::string& value) {
  return value.starts_with('/') || value.starts_with('~') || value.starts_with('$') ||
         value.starts_with('\'') || value.starts_with('"');
}

// The effective user's home folder in the user database, where it gives an absolute one: the
// user whose rights the process has, whose store a program set-uid to that user uses. "" where
// it gives none.
std::string DatabaseHome() {
  UserEntry user;
  return FindUser(geteuid(), &user) && user.home.starts_with('/') ? user.home : std::string();
}

// A folder that a shell would put in place of a word, and where it comes from in words, for a
// line that says that it does not exist.
struct Expansion {
  std::string folder;  // an absolute path; "" where this process cannot tell
  std::string source;  // "your home folder, as HOME gives it"
};

// The caller's home folder: the one HOME names where it names one (an absolute path), else the
// effective user's in the user database.
Expansion HomeFolder() {
  if (const std::string home = Set("HOME"); home.starts_with('/'))
    return {home, "your home folder, as HOME gives it"};
  return {DatabaseHome(), "your home folder, as the user database gives it"};
}

// What a shell would put in place of `first`, the word a value begins with: "~" the caller's
// home folder, "~name" that user's, "$NAME" and "${NAME}" the value of NAME (an absolute path;
// HOME as HomeFolder() gives it).
Expansion ExpansionOf(const std::string& first) {
  if (first.starts_with('~')) {
    if (first == "~") return HomeFolder();
    UserEntry user;
    if (!FindUserNamed(first.substr(1), &user) || !user.home.starts_with('/')) return {};
    return {user.home,
            "the home folder of " + UserInWords(user.uid) + ", as the user database gives it"};
  }
  std::string name = first.substr(1);
  if (name.size() >= 2 && name.starts_with('{') && name.ends_with('}'))
    name = name.substr(1, name.size() - 2);
  if (name == "HOME") return HomeFolder();
  const std::string value = name.empty() ? std::string() : Set(name.c_str());
  if (!value.starts_with('/')) return {};
  return {value, "the folder " + name + " names"};
}

// The value of the variable whose name begins `text` (NAME, or {NAME}), as a shell gives it (HOME
// as HomeFolder() gives it), with how many characters of `text` the name takes in *taken; ""
// where the name is none, or names no variable that is set.
std::string VariableAt(std::string_view text, std::size_t* taken) {
  const std::size_t start = text.starts_with('{') ? 1 : 0;
  std::size_t end = start;
  const auto in_name = [&text, start](std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    return std::isalpha(c) || c == '_' || (at > start && std::isdigit(c));
  };
  while (end < text.size() && in_name(end)) ++end;
  if (end == start || (start == 1 && (end >= text.size() || text[end] != '}'))) return {};
  *taken = end + start;
  const std::string name(text.substr(start, end - start));
  return name == "HOME" ? HomeFolder().folder : Set(name.c_str());
}

// `value` as a shell would give it where it stood unquoted in a command line: quotes taken away
// (what single quotes hold kept as it is; a backslash keeps the character after it, in double
// quotes only one of \, ", $ and `), every "$NAME" and "${NAME}" outside single quotes put in its
// value. False where that cannot be told: a quote not closed, a "$" that starts no variable's name
// or names one that is not set, a "`".
bool AsAShellGivesIt(const std::string& value, std::string* out) {
  out->clear();
  char quote = 0;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (c == '`') return false;
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        *out += c;
    } else if (c == '\\' && at + 1 < value.size() &&
               (quote == 0 ||
                std::string_view("\\\"$`").find(value[at + 1]) != std::string_view::npos)) {
      *out += value[++at];
    } else if (c == '$') {
      std::size_t taken = 0;
      const std::string variable = VariableAt(std::string_view(value).substr(at + 1), &taken);
      if (variable.empty()) return false;
      *out += variable;
      at += taken;
    } else if (c == '"' || (c == '\'' && quote == 0)) {
      quote = quote == c ? 0 : c;
    } else {
      *out += c;
    }
  }
  return quote == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether the quote at `at` in `value` stands within a word, between two letters or digits, as
// an apostrophe does (it's, one's): a name's own, which a shell passes on only where it was
// quoted itself. A quote anywhere else (at the value's start or end, beside a "/", a "$" or a
// space) is one that a shell would have taken away.
bool WithinAWord(const std::string& value, std::size_t at) {
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  return at > 0 && at + 1 < value.size() && alnum(value[at - 1]) && alnum(value[at + 1]);
}

// Whether the variable's value holds a "$" (where it does not begin with one, which NotExpanded
// says more of), or a quote that a shell would have taken away (one that stands within no word).
// A shell takes quotes away and puts a variable's value in place of its name, so a value that
// still holds them was quoted once too often, or set where no shell reads it, and names a path
// that no one meant. Then *why says what it holds, and the value as a shell would give it, where
// that can be told.
bool HoldsShellWords(const StoreLocation& at, std::string* why) {
  std::string quotes;
  for (std::size_t i = 0; i < at.value.size(); ++i)
    if (const char c = at.value[i];
        (c == '\'' || c == '"') && quotes.find(c) == std::string::npos && !WithinAWord(at.value, i))
      quotes += c;
  const bool dollar = at.value.find('$') != std::string::npos;
  if (quotes.empty() && !dollar) return false;
  std::string held;
  if (!quotes.empty())
    held = quotes.size() == 1 ? std::string("a quote (") + quotes + ")"
                              : std::string("quotes (") + quotes[0] + " and " + quotes[1] + ")";
  if (dollar) held += std::string(held.empty() ? "" : " and ") + "a \"$\"";
  const std::string shell =
      quotes.empty() ? "which only a shell expands (unquoted, or in double quotes)"
      : dollar       ? "which only a shell reads (it takes quotes away, and expands a \"$\" "
                       "unquoted or in double quotes)"
                     : "which a shell takes away as it reads a word";
  *why = at.variable + " holds " + held + ", " + shell +
         ", and none did here, so the path would name a folder or file of that name; write the "
         "path out as a shell would give it";
  std::string given;
  if (AsAShellGivesIt(at.value, &given) && given.starts_with('/') &&
      given.find_first_of("'\"$") == std::string::npos)
    *why += ", as in " + at.variable + "=" + ShellWord(given);
  else
    *why += ", with no quotes, and the value of each variable written out";
  return true;
}

// `path` without the slashes it ends in ("/" stays "/").
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

// How the folder `refused` (a path as the walk gives it) stands to `folder` (a variable's, without
// trailing slashes): the folder itself, below it, the folder lies below it, or neither ("").
const char* HowItStands(const std::string& folder, const std::string& refused) {
  if (refused == folder) return " is a folder of ";
  if (refused.starts_with(folder == "/" ? folder : folder + "/")) return " leads into a folder of ";
  if (folder.starts_with(refused == "/" ? refused : refused + "/")) return " lies in a folder of ";
  return "";
}

}  // namespace

StoreLocation LocateStore() {
  if (const std::string path = Set("DD_REGISTRATION_STORE"); !path.empty())
    return {path, "DD_REGISTRATION_STORE", path};
  StoreLocation at;
  // The first of these that is taken; one that is set but not taken (a relative path) is
  // passed over.
  const std::pair<const char*, std::string> bases[] = {{"XDG_CONFIG_HOME", kBelowConfig},
                                                       {"HOME", kBelowHome}};
  for (const auto& [variable, below] : bases) {
    const std::string value = Set(variable);
    if (Taken(value)) {
      at.path = value + below, at.variable = variable, at.value = value;
      return at;
    }
    if (!value.empty()) at.passed_over.emplace_back(variable, value);
  }
  // Never the current folder: without HOME, the home folder the user database gives.
  if (const std::string home = DatabaseHome(); !home.empty())
    at.path = home + kBelowHome, at.value = home;
  return at;
}

std::string AnotherUsersFolderWayOn(const StoreLocation& at, const std::string& refused,
                                    uid_t owner) {
  const bool home = at.variable == "HOME";
  if ((!home && at.variable != "XDG_CONFIG_HOME") || owner == geteuid()) return {};
  const std::string stands = HowItStands(WithoutTrailingSlashes(at.value), refused);
  if (stands.empty()) return {};
  const bool root = geteuid() == 0;
  const std::string own = DatabaseHome();
  const std::string set_home =
      root ? "sudo -H, which sets HOME to root's home folder" : "HOME set to your own home folder";
  // XDG_CONFIG_HOME unset leads to HOME, which sudo -E keeps as well: where that leads to the
  // same user's folder, both are to change.
  const std::string home_value = Set("HOME");
  const bool home_too = !home && home_value.starts_with('/') &&
                        *HowItStands(WithoutTrailingSlashes(home_value), refused) != '\0';
  const std::string how =
      home ? set_home
           : "XDG_CONFIG_HOME unset (env -u XDG_CONFIG_HOME)" +
                 (home_too ? " and " + set_home + ", as HOME leads there too" : std::string());
  return at.variable + " (" + ShellWord(at.value) + ")" + stands + UserInWords(owner) +
         ", not yours" + (root ? ", as sudo -E leaves it" : "") + ": use a store of " +
         (root ? "root's" : "your own") + ", with " + how + ", or with DD_REGISTRATION_STORE" +
         (own.empty() ? " set to its path" : "=" + ShellWord(own + kBelowHome));
}

std::string NoStoreLocated() {
  const std::string home = Set("HOME");
  UserEntry user;
  const bool relative =
      FindUser(geteuid(), &user) && !user.home.empty() && !user.home.starts_with('/');
  return (home.empty() ? std::string("HOME is not set")
                       : "HOME is a relative path (" + ShellWord(home) +
                             "), which would name a folder in whatever folder a command runs in") +
         ", and the user database names no home folder for " + UserInWords(geteuid()) +
         (relative ? ", only the relative path " + ShellWord(user.home) : "") + "; set HOME" +
         (home.empty() ? "" : " to a full path") + ", or DD_REGISTRATION_STORE to the store's path";
}

bool NotExpanded(const StoreLocation& at, std::string* why) {
  if (at.variable.empty()) return false;
  if (!at.value.starts_with('~') && !at.value.starts_with('$')) return HoldsShellWords(at, why);
  const bool tilde = at.value.starts_with('~');
  const std::size_t slash = std::min(at.value.find('/'), at.value.size());
  const Expansion start = ExpansionOf(at.value.substr(0, slash));
  *why = at.variable + " begins with \"" + at.value[0] + "\", which only a shell expands (" +
         (tilde ? "at the start of a word, unquoted" : "unquoted, or in double quotes") +
         "), and none did here; ";
  // A folder that is not there is never proposed: the path written out would lead nowhere.
  if (start.folder.empty())
    *why += std::string("write ") + (tilde ? "the home folder" : "its value") + " out";
  else if (!IsFolder(start.folder))
    *why += start.source + ", " + ShellWord(start.folder) +
            ", does not exist: write the path out in full";
  else
    *why += std::string("write ") + (tilde ? "the home folder" : "its value") + " out, as in " +
            at.variable + "=" + ShellWord(start.folder + at.value.substr(slash));
  return true;
}

bool CurrentFolderGone(const StoreLocation& at, std::string* why) {
  const std::string words = RelativeInNoFolder(at.path);
  if (words.empty()) return false;
  *why = words + "; set " + at.variable + " to the store's full path";
  return true;
}

std::string RelativeInNoFolder(const std::string& path) {
  if (path.empty() || path.starts_with('/')) return {};
  char* here = getcwd(nullptr, 0);
  if (here) {
    std::free(here);
    return {};
  }
  const int error = errno;
  return "its path is relative, so it is read in the current folder, which cannot be read (" +
         std::string(std::strerror(error)) + ": was it removed?)";
}

}  // namespace platform
