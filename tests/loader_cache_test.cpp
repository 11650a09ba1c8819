// The loader's cache read as the loader reads it, on caches of the test's own: ldconfig's, from
// a folder of libraries of names past ASCII, of numbers and of prefixes of each other, and ones
// written byte by byte. Each is put in place of the system's cache in a child of its own mount
// namespace, where the loader itself says which file it takes for a name (dlopen); the platform's
// reading of the same file names that file, or none where the loader takes none, or says that it
// does not follow the loader there. A cache cut short or garbled is never read past its end.
#include "platform/trust/loader_cache.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/module_file.h"
#include "search_object.h"
#include "search_programs.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using platform::CacheAnswer;
using platform::LoaderCache;
using Is = CacheAnswer::Is;

// A library that gives itself no name (no DT_SONAME), so that ldconfig names it by its file's
// name, and that needs only what the test program holds.
fs::path PlainLibrary() {
  return fs::path(DD_SEARCH_FOLDER).parent_path() / "libplain.so";
}

// An entry of a cache written byte by byte: the name, the path the loader takes for it, its
// processor features and its kind (an ELF library of the C library's generation, for x86-64).
struct Entry {
  std::string name, path;
  std::uint64_t features = 0;
  std::int32_t kind = 0x0303;
};

// The header of a cache of the form the loader reads: its count of entries and its flags.
constexpr std::size_t kHeader = 48, kEntry = 24, kCountAt = 20, kFlagsAt = 28;

// The bytes of a cache with `entries` in their order (as ldconfig writes them, from the greatest
// name down), its names after its table, each written once (as ldconfig shares them); its header's
// flags `flags` (2: little endian).
std::string CacheBytes(const std::vector<Entry>& entries, std::uint8_t flags = 2) {
  std::string bytes(kHeader + entries.size() * kEntry, '\0');
  std::memcpy(bytes.data(), "glibc-ld.so.cache1.1", 20);
  auto put = [&bytes](std::size_t at, auto value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  };
  const std::size_t names = bytes.size();
  auto offset = [&bytes, names](const std::string& name) {
    std::size_t at = bytes.find(name + '\0', names);
    if (at == std::string::npos) {
      at = bytes.size();
      bytes += name + '\0';
    }
    return static_cast<std::uint32_t>(at);
  };
  put(kCountAt, static_cast<std::uint32_t>(entries.size()));
  bytes[kFlagsAt] = static_cast<char>(flags);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = kHeader + i * kEntry;
    put(at, entries[i].kind);
    put(at + 4, offset(entries[i].name));
    put(at + 8, offset(entries[i].path));
    put(at + 16, entries[i].features);
  }
  return bytes;
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// In a child of the test's, which it ends after a minute: puts `cache` in place of the loader's
// own, in a mount namespace of the child's own, so that the system's is untouched. False where it
// cannot.
bool CacheInPlace(const fs::path& cache) {
  alarm(60);
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(cache.c_str(), LoaderCache::kPath, nullptr, MS_BIND, nullptr) == 0;
}

// Loads `module` in a child of the test's with `cache` in place of the loader's own: through the
// platform, or by the loader alone.
testing_support::ChildChange LoadWithCache(const fs::path& cache, bool platform,
                                           const fs::path& module) {
  return testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
    if (!CacheInPlace(cache)) return *why = "cannot put the cache in place", E_FAIL;
    return testing_support::LoadModule(platform, module.string(), why);
  });
}

// A look of the loader's for `name`, with `cache` in place of its own.
struct LoaderLook {
  fs::path cache;
  std::string name;
};

// The files that the loader takes for each of `looks` ("" where it takes none), in *taken: each
// in a child of its own, in a mount namespace of its own. (A loader that once found no cache it
// reads reads none again in that process.)
void LoaderTakes(const std::vector<LoaderLook>& looks, std::vector<std::string>* taken) {
  taken->clear();
  for (const LoaderLook& look : looks) {
    SCOPED_TRACE(look.name);
    const testing_support::ChildChange child =
        testing_support::ChangeAs(std::nullopt, [&look](std::string* why) -> HRESULT {
          if (!CacheInPlace(look.cache)) return *why = "cannot put the cache in place", E_FAIL;
          void* handle = dlopen(look.name.c_str(), RTLD_NOW | RTLD_LOCAL);
          link_map* map = nullptr;
          if (!handle) return S_FALSE;
          if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return *why = "no link map", E_FAIL;
          *why = map->l_name;
          return S_OK;
        });
    ASSERT_TRUE(child.hr == S_OK || child.hr == S_FALSE)
        << child.why << " (exit " << child.exit << ", signal " << child.signal << ")";
    taken->push_back(child.hr == S_OK ? child.why : "");
  }
}

// What the platform says of `name` in `cache`, in the words of the loader's answers: the file it
// names, "" for none, or "not followed".
std::string PlatformTakes(const fs::path& cache, const std::string& name) {
  const CacheAnswer answer = LoaderCache(cache.string()).Look(name);
  if (answer.is == Is::NotFollowed) return "not followed";
  return answer.is == Is::Named ? answer.path : "";
}

class LoaderCacheReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing_support::ChildChange own =
        testing_support::ChangeAs(std::nullopt, [](std::string*) -> HRESULT {
          return unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                     ? S_OK
                     : E_FAIL;
        });
    if (own.hr != S_OK)
      GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
    ASSERT_TRUE(fs::is_regular_file(PlainLibrary())) << PlainLibrary();
  }

  // A copy of the plain library at `path`.
  static void PutLibrary(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file(PlainLibrary(), path, fs::copy_options::overwrite_existing);
  }

  testing_support::TempFolder temp_;
};

// The names that the cache `bytes` holds an entry for all processors of, of the kind the loader
// takes here, each once, as a reader of the test's own reads its table.
std::vector<std::string> NamesHeld(const std::string& bytes) {
  std::vector<std::string> names;
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + kCountAt, sizeof count);
  for (std::uint32_t i = 0; i < count && kHeader + (i + 1) * kEntry <= bytes.size(); ++i) {
    Entry entry;
    std::uint32_t key = 0;
    const char* at = bytes.data() + kHeader + i * kEntry;
    std::memcpy(&entry.kind, at, sizeof entry.kind);
    std::memcpy(&key, at + 4, sizeof key);
    std::memcpy(&entry.features, at + 16, sizeof entry.features);
    if (entry.kind != Entry{}.kind || entry.features != 0 || key >= bytes.size()) continue;
    const std::string name = bytes.c_str() + key;
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

// A cache that ldconfig writes from a folder of libraries (and from the system's folders, as it
// always does), and names looked for in it, there or not: the file the loader takes for each is
// the one the platform names. The names past ASCII are ordered by the loader's signed `char`
// ("libddé" before "libdde"); the numbers wrap in 32 bits ("libddw.so.4294967297" is
// "libddw.so.1", whose first entry the loader takes); the library of the "tls" subfolder
// comes before the folder's own. And every name the cache holds, the system's included, is
// found.
TEST_F(LoaderCacheReadTest, ACacheThatLdconfigWroteIsReadAsTheLoaderReadsIt) {
  const fs::path folder = temp_.Path() / "libs";
  struct Row {
    const char* name;
    const char* taken;  // the file the loader takes, in the folder ("" for none; null: one of
                        // the entries of the name, as ldconfig ordered them)
  };
  const std::vector<Row> rows = {
      {"libddcache.so.1", "libddcache.so.1"},
      {"libddé.so.1", "libddé.so.1"},
      {"libdde.so.1", "libdde.so.1"},
      {"libddét.so.1", "libddét.so.1"},
      {"libddÿ.so.1", "libddÿ.so.1"},
      {"libdd€x.so.2", "libdd€x.so.2"},
      {"libéddfirst.so.1", "libéddfirst.so.1"},
      {"libddend.so.1é", "libddend.so.1é"},
      {"libddé.so", "libddé.so"},
      {"libdd.so", "libdd.so"},
      {"libdd.so.1", "libdd.so.1"},
      {"libdd.so.01", "libdd.so.1"},
      {"libdd.so.1.2", "libdd.so.1.2"},
      {"libdd.so.9", "libdd.so.9"},
      {"libdd.so.10", "libdd.so.10"},
      {"libdd2.so.1", "libdd2.so.1"},
      {"libdd10.so.1", "libdd10.so.1"},
      {"libdd.so.2147483648", "libdd.so.2147483648"},
      {"libddw.so.1", "libddw.so.1"},
      {"libddw.so.4294967297", nullptr},
      {"libddtls.so.1", "tls/libddtls.so.1"},
      {"libddtlsonly.so.1", "tls/libddtlsonly.so.1"},
      {"libddè.so.1", ""},
      {"libddé.so.2", ""},
      {"libdd€.so.2", ""},
      {"libdd.so.3", ""},
      {"libdd.so.4294967296", ""},
      {"libddé", ""},
      {"libdd", ""},
  };
  for (const Row& row : rows) {
    if (row.taken && *row.taken) PutLibrary(folder / row.taken);
  }
  // Names the rows find in other files: one that the loader's numbers make the same as another,
  // and a library of the folder's own beside the one in its "tls" subfolder.
  PutLibrary(folder / "libddw.so.4294967297");
  PutLibrary(folder / "libddtls.so.1");
  // ldconfig writes its auxiliary cache in /var/cache: one of the test's own, in a namespace of
  // its own; and it changes no link (-X).
  const fs::path conf = temp_.Path() / "ld.so.conf", cache = temp_.Path() / "ld.so.cache";
  std::ofstream(conf) << folder.string() << "\n";
  fs::create_directory(temp_.Path() / "var-cache");
  std::optional<int> status;
  testing_support::CommandOutput(
      testing_support::StoppedAfter(120) +
          "/usr/bin/unshare --mount --propagation private /bin/sh -c "
          "'/bin/mount --bind \"$0\" /var/cache && exec /sbin/ldconfig -X -C \"$1\" -f \"$2\"' " +
          testing_support::ShellWord((temp_.Path() / "var-cache").string()) + " " +
          testing_support::ShellWord(cache.string()) + " " +
          testing_support::ShellWord(conf.string()) + " 2>&1",
      &status);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "ldconfig failed";
  ASSERT_TRUE(fs::is_regular_file(cache));

  std::vector<LoaderLook> looks;
  for (const Row& row : rows) looks.push_back({cache, row.name});
  std::vector<std::string> taken;
  ASSERT_NO_FATAL_FAILURE(LoaderTakes(looks, &taken));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    if (rows[i].taken) {
      const std::string expected = *rows[i].taken ? (folder / rows[i].taken).string() : "";
      EXPECT_EQ(taken[i], expected) << "the loader";
    } else {
      EXPECT_NE(taken[i], "") << "the loader";
    }
    EXPECT_EQ(PlatformTakes(cache, rows[i].name), taken[i]);
  }

  const std::string bytes = testing_support::ReadFile(cache.string());
  const std::vector<std::string> held = NamesHeld(bytes);
  ASSERT_NE(std::find(held.begin(), held.end(), "libddé.so.1"), held.end());
  for (const std::string& name : held) {
    SCOPED_TRACE(name);
    EXPECT_NE(LoaderCache(cache.string()).Look(name).is, Is::None);
  }
}

// Of several entries of one name, the loader takes the first that holds for this process: one of
// the "tls" subfolder always; one for features that no x86-64 process has ("sse2", of 32-bit
// processors; any bit the loader does not know) or for a platform it cannot be ("i586", "i686",
// or two at once), never; one for a platform, a capability or a processor level that it may have
// ("haswell", "x86_64", "glibc-hwcaps/x86-64-v3"), by what the loader finds of this processor,
// which is not followed.
TEST_F(LoaderCacheReadTest, EntriesForSomeProcessorsAreTakenAsTheLoaderTakesThem) {
  constexpr std::uint64_t kTls = std::uint64_t{1} << 63, kSse2 = 1, kX8664 = 2, kAvx512 = 4;
  constexpr std::uint64_t kI586 = std::uint64_t{1} << 48, kI686 = std::uint64_t{1} << 49;
  constexpr std::uint64_t kHaswell = std::uint64_t{1} << 50, kXeonPhi = std::uint64_t{1} << 51;
  constexpr std::uint64_t kLevel = std::uint64_t{1} << 62;
  enum class Takes { Those, Next, NotFollowed };
  struct Row {
    const char* what;
    std::uint64_t features;
    Takes takes;
  };
  const std::vector<Row> rows = {
      {"none", 0, Takes::Those},
      {"tls", kTls, Takes::Those},
      {"sse2", kSse2, Takes::Next},
      {"sse2 in tls", kTls | kSse2, Takes::Next},
      {"a bit no loader here knows", std::uint64_t{1} << 20, Takes::Next},
      {"i586", kI586, Takes::Next},
      {"i686 in tls", kTls | kI686, Takes::Next},
      {"two platforms", kHaswell | kXeonPhi, Takes::Next},
      {"haswell and sse2", kHaswell | kSse2, Takes::Next},
      {"the processor level mark with tls", kTls | kLevel, Takes::Next},
      {"haswell", kHaswell, Takes::NotFollowed},
      {"xeon_phi in tls", kTls | kXeonPhi, Takes::NotFollowed},
      {"x86_64", kX8664, Takes::NotFollowed},
      {"x86_64 in tls", kTls | kX8664, Takes::NotFollowed},
      {"avx512_1", kAvx512, Takes::NotFollowed},
      {"a processor level", kLevel, Takes::NotFollowed},
  };
  const fs::path those = temp_.Path() / "those" / "libddhw.so.1";
  const fs::path next = temp_.Path() / "next" / "libddhw.so.1";
  PutLibrary(those);
  PutLibrary(next);
  std::vector<LoaderLook> looks;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "libddhw" + std::to_string(i) + ".so.1";
    const fs::path cache = temp_.Path() / ("cache" + std::to_string(i));
    WriteBytes(cache,
               CacheBytes({{name, those.string(), rows[i].features}, {name, next.string()}}));
    looks.push_back({cache, name});
  }
  std::vector<std::string> taken;
  ASSERT_NO_FATAL_FAILURE(LoaderTakes(looks, &taken));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const std::string platform = PlatformTakes(looks[i].cache, looks[i].name);
    if (rows[i].takes == Takes::NotFollowed) {
      EXPECT_EQ(platform, "not followed");
      continue;
    }
    const std::string expected = (rows[i].takes == Takes::Those ? those : next).string();
    EXPECT_EQ(taken[i], expected) << "the loader";
    EXPECT_EQ(platform, expected);
  }
}

// A cache's header as the loader reads it: one whose flags say no byte order (all zero, as an
// older ldconfig wrote it) or this machine's is read; one of another byte order, or of flags
// the loader does not take, is not; nor one whose count claims more entries than the file holds
// past its header, though its names would make room for them in a file without a header.
TEST_F(LoaderCacheReadTest, TheHeaderIsReadAsTheLoaderReadsIt) {
  struct Row {
    const char* what;
    std::uint8_t flags;
    std::uint32_t more;  // entries claimed past those the file has room for
    bool read;
  };
  const std::vector<Row> rows = {
      {"little endian", 2, 0, true},
      {"no byte order said", 0, 0, true},
      {"little endian, and another flag", 6, 0, true},
      {"big endian", 3, 0, false},
      {"a byte order that is not one", 1, 0, false},
      {"another flag alone", 4, 0, false},
      {"one entry more than the file has room for", 2, 1, false},
      {"two more", 2, 2, false},
  };
  const fs::path library = temp_.Path() / "libddhead.so.1";
  PutLibrary(library);
  std::vector<LoaderLook> looks;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Four entries of the name, so that a count past the file's room has the halving look at
    // one of them first.
    const std::string name = "libddhead" + std::to_string(i) + ".so.1";
    std::string bytes = CacheBytes(std::vector<Entry>(4, {name, library.string()}), rows[i].flags);
    if (rows[i].more != 0) {
      const auto count =
          static_cast<std::uint32_t>((bytes.size() - kHeader) / kEntry + rows[i].more);
      std::memcpy(bytes.data() + kCountAt, &count, sizeof count);
    }
    const fs::path cache = temp_.Path() / ("cache" + std::to_string(i));
    WriteBytes(cache, bytes);
    looks.push_back({cache, name});
  }
  std::vector<std::string> taken;
  ASSERT_NO_FATAL_FAILURE(LoaderTakes(looks, &taken));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const std::string expected = rows[i].read ? library.string() : "";
    EXPECT_EQ(taken[i], expected) << "the loader";
    EXPECT_EQ(PlatformTakes(looks[i].cache, looks[i].name), expected);
  }
}

// The cache is read as the loader reads it: the first entry of a name (its numbers compared as
// numbers) for this machine's kind of library; an entry for some processors only, or a cache of
// the older form, is not followed; a cache the loader would not take, none.
TEST(LoaderCacheTest, IsReadAsTheLoaderReadsIt) {
  struct Row {
    const char* what;
    std::vector<Entry> entries;
    const char* name;
    Is is;
    const char* path;
    std::uint8_t order = 2;
    std::uint32_t count_more = 0;
    // The first entry's path at the file's very end, where no name lies.
    bool path_at_end = false;
  };
  const std::vector<Row> rows = {
      {"a name",
       {{"libc.so.1", "/l/libc.so.1"},
        {"libb.so.1", "/l/libb.so.1"},
        {"liba.so.1", "/l/liba.so.1"}},
       "libb.so.1",
       Is::Named,
       "/l/libb.so.1"},
      {"its numbers as numbers",
       {{"libc.so.10", "/l/ten"}, {"libc.so.2", "/l/two"}},
       "libc.so.010",
       Is::Named,
       "/l/ten"},
      {"another kind of library first",
       {{"liba.so.1", "/l32/liba.so.1", 0, 0x0003}, {"liba.so.1", "/l/liba.so.1"}},
       "liba.so.1",
       Is::Named,
       "/l/liba.so.1"},
      {"several entries of the name: the first",
       {{"libe.so.1", "/l/libe.so.1"},
        {"libc.so.1", "/l/first"},
        {"libc.so.1", "/l/second"},
        {"libc.so.1", "/l/third"},
        {"liba.so.1", "/l/liba.so.1"}},
       "libc.so.1",
       Is::Named,
       "/l/first"},
      {"no such name", {{"liba.so.1", "/l/liba.so.1"}}, "libz.so.1", Is::None, ""},
      {"for some processors only",
       {{"liba.so.1", "/l/v3/liba.so.1", 1ULL << 62}, {"liba.so.1", "/l/a"}},
       "liba.so.1",
       Is::NotFollowed,
       ""},
      {"of the other byte order", {{"liba.so.1", "/l/liba.so.1"}}, "liba.so.1", Is::None, "", 3},
      {"more entries than it holds",
       {{"liba.so.1", "/l/liba.so.1"}},
       "liba.so.1",
       Is::None,
       "",
       2,
       1000},
      {"an entry whose path lies at the file's end, passed over",
       {{"liba.so.1", "/l/first"}, {"liba.so.1", "/l/second"}},
       "liba.so.1",
       Is::Named,
       "/l/second",
       2,
       0,
       true},
  };
  testing_support::TempFolder temp;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path file = temp.Path() / "cache";
    std::string bytes = CacheBytes(row.entries, row.order);
    const auto count = static_cast<std::uint32_t>(row.entries.size() + row.count_more);
    std::memcpy(bytes.data() + kCountAt, &count, sizeof count);
    if (row.path_at_end) {
      const auto end = static_cast<std::uint32_t>(bytes.size());
      std::memcpy(bytes.data() + kHeader + 8, &end, sizeof end);
    }
    WriteBytes(file, bytes);
    const CacheAnswer answer = LoaderCache(file.string()).Look(row.name);
    EXPECT_EQ(answer.is, row.is) << answer.why;
    EXPECT_EQ(answer.path, row.path);
  }
  std::ofstream(temp.Path() / "old", std::ios::binary)
      << std::string("ld.so-1.7.0") + std::string(64, '\0');
  EXPECT_EQ(LoaderCache((temp.Path() / "old").string()).Look("liba.so.1").is, Is::NotFollowed);
  EXPECT_EQ(LoaderCache((temp.Path() / "none").string()).Look("liba.so.1").is, Is::None);
}

// The loader's own cache names the very file that the loader takes for a name it finds there: on
// this machine's cache, so a name it does not hold is passed over, saying so.
TEST(LoaderCacheTest, NamesTheFileTheLoaderTakes) {
  if (!fs::exists(LoaderCache::kPath))
    GTEST_SKIP() << "needs this machine's loader cache (" << LoaderCache::kPath
                 << "), which it has not";
  int compared = 0;
  for (const char* name :
       {testing_support::kCached, "libz.so.1", "libresolv.so.2", "libanl.so.1"}) {
    const CacheAnswer answer = LoaderCache().Look(name);
    if (answer.is != Is::Named) {
      testing_support::PassedOver(name, testing_support::NotInMachineCache({name}));
      continue;
    }
    SCOPED_TRACE(name);
    const testing_support::ChildChange taken =
        testing_support::ChangeAs(std::nullopt, [name](std::string* why) {
          void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
          link_map* map = nullptr;
          if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return E_FAIL;
          *why = map->l_name;
          return S_OK;
        });
    ASSERT_EQ(taken.hr, S_OK);
    EXPECT_EQ(taken.why, answer.path);
    ++compared;
  }
  EXPECT_GT(compared, 0) << "the loader's cache names none of the libraries compared";
}

// Names compared as the loader compares them: byte by byte, but each run of digits by the
// number it writes; and past what a cache written by ldconfig shows: each byte as the loader's
// signed `char`, a name's end as a zero, and numbers in 32 bits that wrap, compared by a
// difference that wraps too.
TEST(LoaderCacheNamesTest, AreComparedAsTheLoaderComparesThem) {
  struct Row {
    const char *left, *right;
    int sign;
  };
  const Row rows[] = {
      {"libz.so.1", "libz.so.1", 0},
      {"libz.so.01", "libz.so.1", 0},
      {"libz.so.9", "libz.so.10", -1},
      {"libz.so.10", "libz.so.9", 1},
      {"libz.so", "libz.so.1", -1},
      {"libz.so.1", "libz.so", 1},
      {"liba.so", "libb.so", -1},
      {"lib1", "liba", 1},
      {"liba", "lib1", -1},
      {"libé.so.1", "libe.so.1", -1},
      {"libe.so.1", "libé.so.1", 1},
      {"lib", "libé", 1},
      {"libé", "lib", -1},
      {"lib€", "libÿ", 1},
      {"libé", "libé", 0},
      {"libz.so.4294967297", "libz.so.1", 0},
      {"libz.so.4294967296", "libz.so.0", 0},
      {"libz.so.2147483648", "libz.so.1", 1},
      {"libz.so.2147483648", "libz.so.0", -1},
      {"libz.so.1", "libz.so.2147483648", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.left) + " " + row.right);
    const int order = platform::CompareCacheNames(row.left, row.right);
    EXPECT_EQ((order > 0) - (order < 0), row.sign);
  }
}

// A cache cut short anywhere, or garbled at random in its header, table or names, is read
// within the file: a cut before the end of its table is no cache the loader reads; a name the
// platform answers is one the file holds, ended by its zero byte. Under the sanitizers, a read
// past the file's bytes ends the test.
TEST(LoaderCacheFuzzTest, NeverReadsPastTheFile) {
  std::vector<Entry> entries;
  for (const char* name : {"libz.so.9", "libé.so.2", "libé.so.2", "libb.so.10", "liba.so.1"})
    entries.push_back(
        {name, std::string("/l/") + name, entries.size() == 1 ? std::uint64_t{1} << 63 : 0});
  const std::string whole = CacheBytes(entries);
  const std::size_t table = kHeader + entries.size() * kEntry;
  testing_support::TempFolder temp;
  const fs::path file = temp.Path() / "cache";
  std::mt19937 random(20240611);
  auto below = [&random](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = whole;
    const bool cut = round % 3 == 0;
    if (cut) {
      bytes.resize(below(whole.size()));
    } else {
      // Bytes garbled, mostly in the header and table, whose counts and offsets the reader
      // follows; and now and then the count or an offset set near the file's end.
      for (int n = 1 + static_cast<int>(below(6)); n > 0; --n)
        bytes[below(4) != 0 ? below(table) : below(bytes.size())] = static_cast<char>(below(256));
      if (below(2) == 0) {
        const std::size_t field = below(1 + 2 * entries.size());
        const std::size_t at =
            field == 0 ? kCountAt : kHeader + (field - 1) / 2 * kEntry + 4 + (field - 1) % 2 * 4;
        const auto value = static_cast<std::uint32_t>(bytes.size() - below(8));
        std::memcpy(bytes.data() + at, &value, sizeof value);
      }
    }
    WriteBytes(file, bytes);
    for (const Entry& entry : entries) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + entry.name);
      const CacheAnswer answer = LoaderCache(file.string()).Look(entry.name);
      if (cut && bytes.size() < table) {
        ASSERT_EQ(answer.is, Is::None) << answer.path << answer.why;
      }
      if (answer.is == Is::Named) {
        ASSERT_NE(bytes.find(answer.path + '\0'), std::string::npos) << answer.path;
      }
    }
  }
}

// The loader reads its cache anew in each load: it maps the file when it first looks a name up
// and lets it go before the load ends, before any code of the load runs, so that the cache that a
// load reads is the file as it is then, and the check reads that file alone. A load that finds a
// library in the cache, one that finds nothing there and one that fails leave no mapping of it.
TEST(LoaderCacheTest, TheLoaderKeepsNoCacheMappedOnceALoadEnds) {
  if (const std::string why = testing_support::NotInMachineCache({testing_support::kCached});
      !why.empty())
    GTEST_SKIP() << why;
  const testing_support::ChildChange loaded =
      testing_support::ChangeAs(std::nullopt, [](std::string* why) -> HRESULT {
        for (const char* name : {testing_support::kCached, "libdd-nowhere.so.1", "/dd-not-there"}) {
          dlopen(name, RTLD_NOW | RTLD_LOCAL);
          std::ifstream maps("/proc/self/maps");
          for (std::string line; std::getline(maps, line);)
            if (line.find(LoaderCache::kPath) != std::string::npos)
              return *why = std::string("after the load of ") + name + ": " + line, E_FAIL;
        }
        return S_OK;
      });
  EXPECT_EQ(loaded.hr, S_OK) << "the loader keeps its cache mapped " << loaded.why;
}

// A module that asks for no default folder (DF_1_NODEFLIB) needs a library that the loader's cache
// names outside its default folders, where the loader takes it for such an object too; and a
// module's library needs it, where the loader takes it for a library as for the module: the
// cache counts for every object. Root's library there loads, as under the loader alone; another
// user's there is refused, naming it, and nothing of it runs.
TEST_F(LoaderCacheReadTest, ACacheEntryOutsideTheDefaultFoldersCountsForEveryObject) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const std::string name = "libdd-cached.so.1";
  const fs::path library = temp_.Path() / "libs" / name;
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(library, {"", {}, testing_support::List::None, {}, name}));
  // Each module, and the library of its own that needs the cached one, if any.
  struct Needer {
    fs::path module;
    std::optional<fs::path> mid;
  };
  const fs::path mid = temp_.Path() / "library" / "libmid.so";
  const Needer needers[] = {{temp_.Path() / "module" / "m.so", std::nullopt},
                            {temp_.Path() / "library" / "m.so", mid}};
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(needers[0].module, {"m.so",
                                                             {name},
                                                             testing_support::List::Runpath,
                                                             "$ORIGIN",
                                                             std::nullopt,
                                                             {},
                                                             DF_1_NODEFLIB}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      needers[1].module, {"m.so", {"libmid.so"}, testing_support::List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      mid, {"libmid.so", {name}, testing_support::List::None, {}, "libmid.so"}));
  const fs::path cache = temp_.Path() / "cache";
  WriteBytes(cache, CacheBytes({{name, library.string()}}));
  const fs::path mark = temp_.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const bool theirs : {false, true}) {
    if (theirs) {
      ASSERT_EQ(chown(library.c_str(), nobody->uid, nobody->gid), 0);
    }
    for (const auto& [module, needer] : needers)
      for (const bool platform : {false, true}) {
        SCOPED_TRACE(std::string(needer ? "its library needs it" : "the module needs it") +
                     (theirs ? ", another user's library" : ", root's library") +
                     (platform ? ", through the platform" : ", by the loader alone"));
        const testing_support::ChildChange loaded = LoadWithCache(cache, platform, module);
        const std::string marked = testing_support::TakeMark(mark);
        const std::string by_mid =
            needer ? "its library libmid.so at " + needer->string() + ": " : "";
        if (theirs && platform) {
          EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
          EXPECT_EQ(loaded.why, by_mid + "its library " + name + " at " + library.string() +
                                    ", which the loader's cache (/etc/ld.so.cache) names: " +
                                    testing_support::OwnedByNobody(*nobody));
          EXPECT_EQ(marked, "") << "code of the module or of its library ran";
          continue;
        }
        EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
        EXPECT_EQ(marked, library.string() + "\n" + (needer ? needer->string() + "\n" : "") +
                              module.string() + "\n");
      }
  }
}

// A library that the loader's cache names reads $ORIGIN in its search list as the folder of the
// path that the cache names, as the loader reads it: its "$ORIGIN/sub" (a DT_RPATH, or a
// DT_RUNPATH) is the folder sub beside it, where the loader takes the library it needs, before
// root's copy beside the module, along the module's RPATH, which a DT_RPATH inherits. Root's
// library in sub loads, as under the loader alone; another user's there refuses the module,
// naming it, and none of its code runs.
TEST_F(LoaderCacheReadTest, ACachedLibrarysOriginIsTheFolderOfThePathTheCacheNames) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const std::string name = "libdd-origin.so.1", needed = "libdd-sub.so";
  const fs::path library = temp_.Path() / "libs" / name;
  const fs::path sub = temp_.Path() / "libs" / "sub" / needed;
  const fs::path module = temp_.Path() / "module" / "m.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module, {"m.so", {name}, testing_support::List::Rpath, "$ORIGIN"}));
  for (const fs::path& copy : {sub, module.parent_path() / needed})
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        copy, {needed, {}, testing_support::List::None, {}, needed}));
  const fs::path cache = temp_.Path() / "cache";
  WriteBytes(cache, CacheBytes({{name, library.string()}}));
  const fs::path mark = temp_.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string taken = sub.string() + "\n" + library.string() + "\n" + module.string() + "\n";
  for (const testing_support::List list :
       {testing_support::List::Rpath, testing_support::List::Runpath}) {
    ASSERT_NO_FATAL_FAILURE(
        testing_support::WriteSearchObject(library, {name, {needed}, list, "$ORIGIN/sub", name}));
    ASSERT_EQ(chown(sub.c_str(), 0, 0), 0);
    for (const bool theirs : {false, true}) {
      SCOPED_TRACE(std::string(list == testing_support::List::Rpath ? "RPATH" : "RUNPATH") +
                   (theirs ? ", another user's library in sub" : ", root's library in sub"));
      if (theirs) {
        ASSERT_EQ(chown(sub.c_str(), nobody->uid, nobody->gid), 0);
      }
      const testing_support::ChildChange alone = LoadWithCache(cache, false, module);
      ASSERT_EQ(alone.hr, S_OK) << alone.why;
      ASSERT_EQ(testing_support::TakeMark(mark), taken) << "the loader alone takes another library";
      const testing_support::ChildChange loaded = LoadWithCache(cache, true, module);
      const std::string marked = testing_support::TakeMark(mark);
      if (!theirs) {
        EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
        EXPECT_EQ(marked, taken);
        continue;
      }
      EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
      EXPECT_EQ(loaded.why,
                "its library " + name + " at " + library.string() +
                    ", which the loader's cache (/etc/ld.so.cache) names: its library " + needed +
                    " at " + sub.string() + ": " + testing_support::OwnedByNobody(*nobody));
      EXPECT_EQ(marked, "") << "code of the module or of a library ran";
    }
  }
}

}  // namespace
