#include "platform/trust/loader_cache.h"

#include <bit>
#include <cstring>
#include <optional>

#include "platform/regular_file.h"

namespace platform {
namespace {

// The most of the cache read: this machine's holds a few hundred entries in some 40 KiB.
constexpr std::size_t kMostCacheBytes = std::size_t{16} << 20;

// The form of the cache that the loader reads: a header, a table of entries, and their names.
constexpr char kMagic[] = "glibc-ld.so.cache1.1";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::size_t kHeaderSize = 48;  // magic, counts, flags, extension offset, room
constexpr std::size_t kEntrySize = 24;   // flags, name, path, (unused), processor features
constexpr std::size_t kFlagsAt = kMagicSize + 8;
// The older form, which ldconfig wrote before, alone or before the one above.
constexpr char kOldMagic[] = "ld.so-1.7.0";
// The one kind of entry the loader takes in a 64-bit process of this machine: an ELF library
// of the C library's generation, for x86-64.
constexpr std::int32_t kLibraryFlags = 0x0303;
// The byte order of the file in its header's flags; flags all zero say none.
constexpr std::uint8_t kOrderMask = 3, kLittleEndian = 2, kBigEndian = 3;

// The processor features of an entry, as ldconfig writes them for a library in a subfolder for
// some processors only, and as the loader of this machine (x86-64) reads them. A processor level
// subfolder ("glibc-hwcaps/x86-64-v3"): this mark alone in the upper half, but for the level's
// bits; the lower half indexes the subfolder's name.
constexpr std::uint64_t kLevelMark = std::uint64_t{1} << 62;
constexpr std::uint64_t kLevelBits = std::uint64_t{0x3ff} << 32;
// The older subfolders, one bit for each name in the folder's path: "tls" (taken on every
// processor), the platforms (an x86-64 process is at most "haswell" or "xeon_phi"), and the
// capabilities taken by this processor and the loader's mask ("x86_64", "avx512_1"). The loader
// passes over any other bit here.
constexpr std::uint64_t kTlsBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kPlatformBits = std::uint64_t{0xf} << 48;
constexpr std::uint64_t kOwnPlatforms[] = {std::uint64_t{1} << 50, std::uint64_t{1} << 51};
constexpr std::uint64_t kMaskedBits = 0b110;

struct Entry {
  std::int32_t flags = 0;
  std::uint32_t key = 0, value = 0;
  std::uint64_t features = 0;
};

template <class T>
T At(const std::string& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The entry `index` of a table that the file holds whole.
Entry EntryAt(const std::string& bytes, std::uint32_t index) {
  const std::size_t at = kHeaderSize + std::size_t{index} * kEntrySize;
  return {At<std::int32_t>(bytes, at), At<std::uint32_t>(bytes, at + 4),
          At<std::uint32_t>(bytes, at + 8), At<std::uint64_t>(bytes, at + 16)};
}

// The name at `offset` of the file, up to its zero byte; none where the file ends before one.
std::optional<std::string_view> NameAt(const std::string& bytes, std::uint32_t offset) {
  const std::size_t end = bytes.find('\0', offset);
  if (end == std::string::npos) return std::nullopt;
  return std::string_view(bytes).substr(offset, end - offset);
}

// What the loader does with an entry of the name, by the processor features it holds.
enum class Taken { Yes, No, Unsure };

Taken TakenFor(std::uint64_t features) {
  // A processor level's entry, which the loader takes by the levels of this processor and by
  // which is best of the others of the name: not followed.
  if ((features & ~kLevelBits) >> 32 == kLevelMark >> 32) return Taken::Unsure;
  const std::uint64_t bits = features & ~kTlsBit;
  if ((bits & ~(kPlatformBits | kMaskedBits)) != 0) return Taken::No;
  const std::uint64_t platform = bits & kPlatformBits;
  if (platform != 0 && platform != kOwnPlatforms[0] && platform != kOwnPlatforms[1])
    return Taken::No;
  return bits == 0 ? Taken::Yes : Taken::Unsure;
}

}  // namespace

int CompareCacheNames(std::string_view left, std::string_view right) {
  // The character at `i`, as the loader reads it: its own `char`, and a zero past the end.
  auto at = [](std::string_view text, std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The run of digits at *i, *i moved past it: the number the loader makes of it, digit by
  // digit in an `int` of 32 bits, which wraps.
  auto number = [&at, &digit](std::string_view text, std::size_t* i) {
    std::uint32_t value = 0;
    for (char c; digit(c = at(text, *i)); ++*i) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
  };
  std::size_t l = 0, r = 0;
  for (char c; (c = at(left, l)) != '\0';) {
    const char d = at(right, r);
    if (digit(c) != digit(d)) return digit(c) ? 1 : -1;
    if (digit(c)) {
      const std::uint32_t a = number(left, &l), b = number(right, &r);
      if (a != b) return static_cast<std::int32_t>(a - b);
    } else if (c != d) {
      return c - d;
    } else {
      ++l, ++r;
    }
  }
  return -at(right, r);
}

bool LoaderCache::Read() {
  if (read_) return !bytes_.empty();
  read_ = true;
  std::string bytes;
  RegularFile file;
  std::string why;
  // The loader reads no cache that it cannot open; nor one that is no regular file.
  if (!file.Open(path_, &why)) return false;
  auto unfollowed = [this](std::string words) {
    unfollowed_ = std::move(words);
    return false;
  };
  const WholeRead read = ReadWhole(file.Descriptor(), kMostCacheBytes, &bytes, &why);
  if (read == WholeRead::TooLarge)
    return unfollowed("it is larger than this check reads (" +
                      std::to_string(kMostCacheBytes >> 20) + " MiB)");
  if (read != WholeRead::Read) return unfollowed("it could not be read whole (" + why + ")");
  if (bytes.starts_with(kOldMagic))
    return unfollowed("it is written in the older form, which this check does not read");
  // A file of no form the loader takes is one it passes over: one too short for its header and
  // table, and one of the other byte order.
  if (bytes.size() <= kHeaderSize || bytes.compare(0, kMagicSize, kMagic) != 0) return false;
  const auto count = At<std::uint32_t>(bytes, kMagicSize);
  if ((bytes.size() - kHeaderSize) / kEntrySize < count) return false;
  const auto flags = static_cast<std::uint8_t>(bytes[kFlagsAt]);
  const std::uint8_t own = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;
  if (flags != 0 && (flags & kOrderMask) != own) return false;
  bytes_ = std::move(bytes);
  return true;
}

CacheAnswer LoaderCache::Look(const std::string& name) {
  if (!Read()) return unfollowed_.empty() ? CacheAnswer{} : NotFollowed(unfollowed_);
  // The loader's own search, step by step: halving the table (sorted from the greatest name
  // down), then back to the first entry of the name and on through the others, up to the last
  // that the halving left. A name that runs to the file's end without its zero byte leaves the
  // loader reading past the file: not followed.
  bool unended = false;
  auto order = [&](int index) -> std::optional<int> {
    const std::uint32_t offset = EntryAt(bytes_, static_cast<std::uint32_t>(index)).key;
    const std::optional<std::string_view> key = NameAt(bytes_, offset);
    unended = !key && offset < bytes_.size();
    return key ? std::optional(CompareCacheNames(name, *key)) : std::nullopt;
  };
  auto same = [&](int index) { return order(index) == 0; };
  const std::string unended_why = "a name in it runs to the end of the file without a zero byte";
  // The table's indexes fit the loader's `int`, as it holds at most 16 MiB of entries.
  int left = 0, right = static_cast<int>(At<std::uint32_t>(bytes_, kMagicSize)) - 1, middle = 0;
  while (left <= right) {
    middle = (left + right) / 2;
    const std::optional<int> found = order(middle);
    if (!found) return unended ? NotFollowed(unended_why) : CacheAnswer{};
    if (*found == 0) break;
    if (*found < 0)
      left = middle + 1;
    else
      right = middle - 1;
  }
  if (left > right) return {};
  int first = middle;
  while (first > 0 && same(first - 1)) --first;
  if (unended) return NotFollowed(unended_why);
  for (int index = first; index <= right && (index <= middle || same(index)); ++index) {
    const Entry entry = EntryAt(bytes_, static_cast<std::uint32_t>(index));
    if (entry.flags != kLibraryFlags || entry.value >= bytes_.size()) continue;
    const Taken taken = TakenFor(entry.features);
    if (taken == Taken::No) continue;
    if (taken == Taken::Unsure)
      return NotFollowed(
          "it names a library of that name for some processors only (in a subfolder such as "
          "glibc-hwcaps/x86-64-v3, haswell or x86_64), where which one the loader takes "
          "depends on what it finds of this processor, which is not followed");
    const std::optional<std::string_view> path = NameAt(bytes_, entry.value);
    if (!path) return NotFollowed(unended_why);
    return {.is = CacheAnswer::Is::Named, .path = std::string(*path)};
  }
  return unended ? NotFollowed(unended_why) : CacheAnswer{};
}

CacheAnswer LoaderCache::NotFollowed(const std::string& why) const {
  return {.is = CacheAnswer::Is::NotFollowed, .why = "the loader's cache " + path_ + ": " + why};
}

}  // namespace platform
