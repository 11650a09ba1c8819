#include "platform/unique_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/descriptor.h"

namespace platform {
namespace {

constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// How often a name is drawn again when the one drawn is taken (among 62^10).
constexpr int kMostDraws = 16;
// How often letters are drawn again when not of the drawn form (about one draw in six).
constexpr int kMostLetterDraws = 64;

// Whether `drawn` is of the drawn form (unique_file.h).
bool OfTheDrawnForm(std::string_view drawn) {
  const auto holds = [drawn](char first, char last) {
    return std::ranges::any_of(drawn, [=](char c) { return c >= first && c <= last; });
  };
  return drawn.find_first_not_of(kLetters) == std::string_view::npos && holds('A', 'Z') &&
         holds('a', 'z') && holds('0', '9');
}

// kUniqueNameDrawn letters of the drawn form; false when the system gave no random bytes.
bool Draw(std::string* letters) {
  for (int draw = 0; draw < kMostLetterDraws; ++draw) {
    unsigned char bytes[kUniqueNameDrawn];
    // Up to 256 bytes come whole; a wait for the system's first random bytes may be interrupted.
    ssize_t got = 0;
    while ((got = getrandom(bytes, sizeof bytes, 0)) < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof bytes)) return false;
    letters->clear();
    // 256 is no multiple of 62: the first letters come up slightly more often, which is harmless.
    for (const unsigned char byte : bytes) *letters += kLetters[byte % kLetters.size()];
    if (OfTheDrawnForm(*letters)) return true;
  }
  errno = EAGAIN;
  return false;
}

}  // namespace

int MakePrivateFile(int folder, const std::string& name, int flags) {
  Descriptor fd(openat(folder, name.c_str(),
                       flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  // The umask may have taken the owner's rights; the mode is given whole.
  if (fd && fchmod(fd.Get(), 0600) != 0) {
    const int error = errno;
    fd = Descriptor();
    unlinkat(folder, name.c_str(), 0);
    errno = error;
  }
  return fd.Release();
}

int MakeUniqueFile(int folder, const std::string& prefix, int flags, std::string* name) {
  for (int draw = 0; draw < kMostDraws; ++draw) {
    std::string letters;
    if (!Draw(&letters)) return -1;
    const std::string candidate = prefix + letters + UniqueNameCheck(letters);
    const int fd = MakePrivateFile(folder, candidate, flags);
    if (fd >= 0) *name = candidate;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool IsUniqueName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kUniqueNameLetters) return false;
  const std::string_view drawn = name.substr(prefix.size(), kUniqueNameDrawn);
  return OfTheDrawnForm(drawn) &&
         name.substr(prefix.size() + kUniqueNameDrawn) == UniqueNameCheck(drawn);
}

std::string UniqueNameCheck(std::string_view drawn) {
  // FNV-1a over a tag and the letters, mixed so that every bit bears on every check character.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const std::string_view part : {std::string_view("ddplatform drawn name:"), drawn})
    for (const char c : part) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3u;
    }
  hash ^= hash >> 30;
  hash *= 0xbf58476d1ce4e5b9u;
  hash ^= hash >> 27;
  hash *= 0x94d049bb133111ebu;
  hash ^= hash >> 31;
  std::string check;
  for (std::size_t i = 0; i < kUniqueNameCheck; ++i, hash /= kLetters.size())
    check += kLetters[hash % kLetters.size()];
  return check;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NameLeadsTo(int folder, const std::string& name, const struct stat& file) {
  struct stat named {};
  return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, file);
}

bool NameLeadsTo(int folder, const std::string& name, int fd) {
  struct stat open {};
  return fstat(fd, &open) == 0 && NameLeadsTo(folder, name, open);
}

}  // namespace platform
