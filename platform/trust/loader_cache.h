// The system loader's cache of libraries (/etc/ld.so.cache, which ldconfig writes): where the
// loader looks for a library by its name after the folders of the lists it follows and before
// its default folders. The loader maps the file when it first looks a name up in a load, and lets
// it go before that load ends, before any code of it runs; loads are one at a time. So the cache a
// load reads is the file as it is then, which only root may change (ldconfig).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// What the cache says of a library's name.
struct CacheAnswer {
  enum class Is {
    Named,        // the loader takes the file at `path` for the name (when a loadable one is there)
    None,         // the cache names no file for it, or there is no cache the loader reads
    NotFollowed,  // the loader's choice here depends on what is not followed (`why`)
  };
  Is is = Is::None;
  std::string path = {};
  std::string why = {};
};

class LoaderCache {
 public:
  // The cache's file.
  static constexpr char kPath[] = "/etc/ld.so.cache";

  // The cache at `path`: the loader's own, unless a test gives another.
  explicit LoaderCache(std::string path = kPath) : path_(std::move(path)) {}

  // What the cache says of `name`, as the loader reads it: read once, at the first look.
  CacheAnswer Look(const std::string& name);

 private:
  bool Read();
  // Not followed, for the reason `why` ("it is written in the older form").
  CacheAnswer NotFollowed(const std::string& why) const;
  std::string path_;
  bool read_ = false;
  // The file's bytes; empty where the loader reads none (no such file, or one of a form it does
  // not take), or `unfollowed` says why it is not followed.
  std::string bytes_;
  std::string unfollowed_;
};

// The order of two library names in the cache, as the loader compares them (and as ldconfig
// sorted them by): character by character, as the loader's own `char`, which is signed here, so
// that a byte past ASCII ("libé.so.1") comes before every ASCII one; but each run of digits by
// the number it writes ("libz.so.10" after "libz.so.9"; "libz.so.01" and "libz.so.1" the same),
// which the loader keeps in an `int` of 32 bits that wraps ("libz.so.4294967297" and "libz.so.1"
// the same) and compares by their difference, which wraps too. Each name ends at its end or at
// a zero byte. Negative, zero or positive.
int CompareCacheNames(std::string_view left, std::string_view right);

}  // namespace platform
