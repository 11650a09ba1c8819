#include "tools/watch_record.h"

#include <algorithm>
#include <cstring>

namespace ddhost {
namespace {

// `word` as a yes or no into `flag`; false when it is neither.
bool ReadFlag(std::uint32_t word, bool& flag) {
  flag = word == kYes;
  return word == kYes || word == kNo;
}

// `path` into `text`; false when its length passes its buffer, or when `flagged` says it names a
// module and it is empty.
bool ReadPath(const RecordedPath& path, bool flagged, std::string& text) {
  if (path.length > sizeof path.bytes || (flagged && path.length == 0)) return false;
  text.assign(path.bytes, path.length);
  return true;
}

}  // namespace

void RecordedPath::Keep(const std::string& path) {
  length = static_cast<std::uint32_t>(std::min(path.size(), sizeof bytes));
  std::memcpy(bytes, path.data(), length);
}

Account ReadRecord(const ProcessRecord& shared) {
  ProcessRecord copy;
  std::memcpy(&copy, &shared, sizeof copy);
  Account account;
  if (ReadFlag(copy.loading, account.loading) && ReadFlag(copy.loaded, account.loaded) &&
      ReadFlag(copy.finished, account.finished) &&
      ReadFlag(copy.sanitizer_stopped, account.sanitizer_stopped) &&
      ReadPath(copy.current, account.loading, account.current) &&
      ReadPath(copy.last, account.loaded, account.last) && copy.status >= 0 && copy.status <= 255) {
    account.status = copy.status;
    return account;
  }
  return {};
}

}  // namespace ddhost
