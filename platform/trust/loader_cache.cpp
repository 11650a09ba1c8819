#include "platform/trust/loader_cache.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "platform/regular_file.h"

namespace platform {
namespace {

// The most of the cache read: this machine's holds a few hundred entries in some 40 KiB.
constexpr std::size_t kMostCacheBytes = std::size_t{16} << 20;

// The form of the cache that the loader reads today: a header, a table of entries, and the
// names they point at, anywhere in the file.
constexpr char kMagic[] = "glibc-ld.so.cache1.1";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::size_t kHeaderSize = 48;  // magic, counts, flags, extension offset, room
constexpr std::size_t kEntrySize = 24;   // flags, name, path, (unused), processor features
// The older form, which ldconfig wrote before, alone or before the one above.
constexpr char kOldMagic[] = "ld.so-1.7.0";
// The one kind of entry the loader takes in a 64-bit process of this machine: an ELF library
// of the C library's generation, for x86-64.
constexpr std::int32_t kLibraryFlags = 0x0303;
// The byte order of the file in its header's flags: none said, little or big endian.
constexpr std::uint8_t kOrderMask = 3, kLittleEndian = 2, kBigEndian = 3;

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

Entry EntryAt(const std::string& bytes, std::uint32_t index) {
  const std::size_t at = kHeaderSize + std::size_t{index} * kEntrySize;
  return {At<std::int32_t>(bytes, at), At<std::uint32_t>(bytes, at + 4),
          At<std::uint32_t>(bytes, at + 8), At<std::uint64_t>(bytes, at + 16)};
}

// The name at `offset` of the file, ended by a zero byte within it; false where it is not.
bool NameAt(const std::string& bytes, std::uint32_t offset, std::string* name) {
  if (offset >= bytes.size()) return false;
  const std::size_t end = bytes.find('\0', offset);
  if (end == std::string::npos) return false;
  name->assign(bytes, offset, end - offset);
  return true;
}

// A run of digits at `at` of `text`, without its leading zeros; `at` moves past it.
std::string_view Number(std::string_view text, std::size_t* at) {
  std::size_t end = *at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  std::size_t first = *at;
  while (first + 1 < end && text[first] == '0') ++first;
  *at = end;
  return text.substr(first, end - first);
}

bool IsDigit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

}  // namespace

int CompareCacheNames(const std::string& left_name, const std::string& right_name) {
  const std::string_view left = left_name, right = right_name;
  std::size_t l = 0, r = 0;
  while (l < left.size()) {
    if (IsDigit(left, l)) {
      if (!IsDigit(right, r)) return 1;
      const std::string_view a = Number(left, &l), b = Number(right, &r);
      if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
      if (const int order = a.compare(b); order != 0) return order;
    } else if (IsDigit(right, r)) {
      return -1;
    } else if (r >= right.size() || left[l] != right[r]) {
      const int other = r < right.size() ? static_cast<unsigned char>(right[r]) : 0;
      return static_cast<unsigned char>(left[l]) - other;
    } else {
      ++l, ++r;
    }
  }
  return r < right.size() ? -static_cast<unsigned char>(right[r]) : 0;
}

bool LoaderCache::Read() {
  if (read_) return !bytes_.empty();
  read_ = true;
  RegularFile file;
  std::string why;
  // The loader reads no cache that it cannot open; nor one that is no regular file.
  if (!file.Open(path_, &why)) return false;
  std::string bytes;
  const WholeRead read = ReadWhole(file.Descriptor(), kMostCacheBytes, &bytes, &why);
  if (read == WholeRead::TooLarge) {
    unfollowed_ =
        "it is larger than this check reads (" + std::to_string(kMostCacheBytes >> 20) + " MiB)";
    return false;
  }
  if (read != WholeRead::Read) {
    unfollowed_ = "it could not be read whole (" + why + ")";
    return false;
  }
  if (bytes.starts_with(kOldMagic)) {
    unfollowed_ = "it is written in the older form, which this check does not read";
    return false;
  }
  // A file of no form the loader takes is one it passes over, as is one of the other byte
  // order.
  if (bytes.size() <= kHeaderSize || bytes.compare(0, kMagicSize, kMagic) != 0) return false;
  const auto count = At<std::uint32_t>(bytes, kMagicSize);
  if ((bytes.size() - kHeaderSize) / kEntrySize < count) return false;
  const std::uint8_t order = static_cast<std::uint8_t>(bytes[kMagicSize + 8]) & kOrderMask;
  const std::uint8_t own = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;
  if (order != 0 && order != own) return false;
  bytes_ = std::move(bytes);
  return true;
}

CacheAnswer LoaderCache::Look(const std::string& name) {
  if (!Read()) {
    if (unfollowed_.empty()) return {};
    return {.is = CacheAnswer::Is::NotFollowed,
            .why = "the loader's cache " + path_ + ": " + unfollowed_};
  }
  const auto count = At<std::uint32_t>(bytes_, kMagicSize);
  // The loader's own search: halving the table, which ldconfig sorts by these names, then
  // going back to the first entry of the name and on through the others.
  auto compare = [&](std::uint32_t index, int* order) {
    std::string key;
    if (!NameAt(bytes_, EntryAt(bytes_, index).key, &key)) return false;
    *order = CompareCacheNames(name, key);
    return true;
  };
  std::int64_t left = 0, right = static_cast<std::int64_t>(count) - 1;
  while (left <= right) {
    auto middle = static_cast<std::uint32_t>((left + right) / 2);
    int order = 0;
    if (!compare(middle, &order)) return {};
    if (order == 0) {
      for (int before = 0; middle > 0 && compare(middle - 1, &before) && before == 0;) --middle;
      for (; middle < count; ++middle) {
        int same = 0;
        if (!compare(middle, &same) || same != 0) break;
        const Entry entry = EntryAt(bytes_, middle);
        if (entry.flags != kLibraryFlags || entry.value >= bytes_.size()) continue;
        // An entry for some processors only is taken or passed over by what the loader knows
        // of this one, which is not followed here.
        if (entry.features != 0)
          return {.is = CacheAnswer::Is::NotFollowed,
                  .why = "the loader's cache " + path_ + " names libraries of " +
                         "that name for some processors only, where which one the loader takes " +
                         "is not followed"};
        CacheAnswer answer{.is = CacheAnswer::Is::Named};
        if (!NameAt(bytes_, entry.value, &answer.path)) return {};
        return answer;
      }
      return {};
    }
    // The table runs from the greatest name down.
    if (order < 0)
      left = static_cast<std::int64_t>(middle) + 1;
    else
      right = static_cast<std::int64_t>(middle) - 1;
  }
  return {};
}

}  // namespace platform
