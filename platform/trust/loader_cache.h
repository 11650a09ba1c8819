// The system loader's cache of libraries (/etc/ld.so.cache, which only root may change): where the
// loader looks for a library by its name after the lists it follows and before its default
// folders. It reads the file anew in each load, before any code of it runs.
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
  // The file's bytes; empty where the loader reads none, or `unfollowed` says why.
  std::string bytes_, unfollowed_;
};

// The order of two library names in the cache, as the loader compares them: by signed `char`, but
// each run of digits by the number it writes ("libz.so.10" after "libz.so.9") in a wrapping 32-bit
// `int`. Negative, zero or positive.
int CompareCacheNames(std::string_view left, std::string_view right);

}  // namespace platform
