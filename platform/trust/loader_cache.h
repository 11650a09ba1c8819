// The system loader's cache of libraries (/etc/ld.so.cache, which ldconfig writes): where the
// loader looks for a library by its name after the folders of the lists it follows and before
// its default folders. The loader reads the cache anew for each load, so a look here and its own
// read see the same file, but for a change that only root (who owns the cache) makes.
#pragma once
#include <cstdint>
#include <string>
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
  std::string path_;
  bool read_ = false;
  // The file's bytes; empty where the loader reads none (no such file, or one of a form it does
  // not take), or `unfollowed` says why it is not followed.
  std::string bytes_;
  std::string unfollowed_;
};

// The order of two library names in the cache, as the loader compares them: byte by byte, but
// each run of digits by the number it writes ("libz.so.10" after "libz.so.9"; "libz.so.01" and
// "libz.so.1" the same). Negative, zero or positive.
int CompareCacheNames(const std::string& left, const std::string& right);

}  // namespace platform
