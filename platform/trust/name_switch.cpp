#include "platform/trust/name_switch.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/regular_file.h"

namespace platform {
namespace {

constexpr std::size_t kMostSwitchBytes = std::size_t{64} << 10;
constexpr std::string_view kSpace = " \t\r\f\v";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The first service of a line's services (after its "database:") other than `files`; "" when it
// names none.
std::string_view OtherService(std::string_view services) {
  bool in_action = false;
  std::size_t at = 0;
  while (at < services.size()) {
    const std::size_t start = services.find_first_not_of(kSpace, at);
    if (start == std::string_view::npos) break;
    std::size_t end = services.find_first_of(kSpace, start);
    if (end == std::string_view::npos) end = services.size();
    at = end;
    std::string_view word = services.substr(start, end - start);
    // An action ("[NOTFOUND=return]", or with spaces "[ NOTFOUND = return ]") says what to do
    // after the service before it, and names no service; a word may end one and begin another.
    while (!word.empty()) {
      if (in_action) {
        const std::size_t close = word.find(']');
        if (close == std::string_view::npos) break;
        in_action = false;
        word.remove_prefix(close + 1);
        continue;
      }
      const std::size_t open = word.find('[');
      const std::string_view service = word.substr(0, open);
      if (!service.empty() && service != "files") return service;
      if (open == std::string_view::npos) break;
      in_action = true;
      word.remove_prefix(open + 1);
    }
  }
  return {};
}

}  // namespace

SwitchLook LookAtSwitch(const std::string& path, const std::vector<std::string_view>& databases) {
  SwitchLook look;
  std::string text;
  RegularFile file;
  WholeRead read = WholeRead::Failed;
  if (file.Open(path, &look.why)) {
    read = ReadWhole(file.Descriptor(), kMostSwitchBytes, &text, &look.why);
  } else if (file.Error() == ENOENT) {
    return look;
  } else {
    look.why = file.Error() != 0 ? std::strerror(file.Error()) : "it is " + look.why;
  }
  if (read != WholeRead::Read) {
    look.is = SwitchLook::Is::Unreadable;
    if (read == WholeRead::TooLarge) look.why = "it is larger than 64 KiB";
    return look;
  }
  look.why.clear();
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, colon));
    const bool asked = std::any_of(databases.begin(), databases.end(), [&](std::string_view d) {
      return d.size() == name.size() && strncasecmp(d.data(), name.data(), d.size()) == 0;
    });
    if (!asked) continue;
    if (const std::string_view service = OtherService(line.substr(colon + 1)); !service.empty()) {
      look.is = SwitchLook::Is::Other;
      look.database = name;
      look.service = service;
      return look;
    }
  }
  return look;
}

}  // namespace platform
