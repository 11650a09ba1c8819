// The record that ddhost's command process keeps, in memory it shares with the watching process,
// of its module loads and its end (tools/watch.h), and how the watching process reads it: as
// input that anything may have written, since a module can write over that memory as over any
// other.
#pragma once
#include <climits>
#include <cstdint>
#include <string>

namespace ddhost {

// A yes or no in the shared memory: a word that is yes only when it holds kYes and no only when
// it holds kNo, so that zeros, ones or any other bytes written over it are neither (a bool read
// back from such memory could be any byte, which the language does not allow).
inline constexpr std::uint32_t kYes = 0x5e7a91c3, kNo = 0x2b04d86f;

// A path that the loader was handed: the file was opened by it before, so it is shorter than
// PATH_MAX, and never empty.
struct RecordedPath {
  std::uint32_t length = 0;
  char bytes[PATH_MAX];

  void Keep(const std::string& path);
};

// What the command's process has come to: its loads, and whether the command finished and with
// which status. The process writes it with no system call, before and after each call to the
// loader and when the command has finished, so that it holds whatever the process dies of.
struct ProcessRecord {
  std::uint32_t loading = kNo;  // `current` is in the loader's hands
  RecordedPath current;
  std::uint32_t loaded = kNo;  // `last` is the module the loader took last
  RecordedPath last;
  std::uint32_t finished = kNo;  // the command has finished and chose `status`
  std::int32_t status = 0;
  std::uint32_t sanitizer_stopped = kNo;  // a sanitizer found a fault and ends the process
};

// What the record says, in the watching process's own memory, once it has been checked.
struct Account {
  bool loading = false;
  std::string current;
  bool loaded = false;
  std::string last;
  bool finished = false;
  int status = 0;
  bool sanitizer_stopped = false;

  bool operator==(const Account&) const = default;
};

// The record as the process left it, read as untrusted input: copied once (a process that the
// command's process started may still write to it), each flag a yes or a no, each length within
// its buffer and a path that a flag names not empty, the status one that a process can exit
// with. A record that does not hold together tells nothing: the account of a process that did
// not finish and loaded nothing.
Account ReadRecord(const ProcessRecord& shared);

}  // namespace ddhost
