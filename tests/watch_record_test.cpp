// The record that ddhost's command process leaves is read as untrusted input: whatever a module
// wrote over it, the watching process believes it only when it holds together, and otherwise
// takes it for a process that did not finish and loaded nothing.
#include "tools/watch_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using ddhost::Account;
using ddhost::kNo;
using ddhost::kYes;
using ddhost::ProcessRecord;

// A record as a command that loaded a module and finished with status 3 leaves it.
std::unique_ptr<ProcessRecord> Finished() {
  auto record = std::make_unique<ProcessRecord>();
  record->current.Keep("/opt/dd/module.so");
  record->last.Keep("/opt/dd/module.so");
  record->loaded = kYes;
  record->finished = kYes;
  record->status = 3;
  return record;
}

TEST(WatchRecord, ARecordThatHoldsTogetherIsBelieved) {
  Account expected;
  expected.current = expected.last = "/opt/dd/module.so";
  expected.loaded = expected.finished = true;
  expected.status = 3;
  EXPECT_EQ(ddhost::ReadRecord(*Finished()), expected);

  auto loading = Finished();
  loading->loading = kYes;
  loading->finished = kNo;
  loading->current.Keep("/opt/dd/other.so");
  const Account read = ddhost::ReadRecord(*loading);
  EXPECT_TRUE(read.loading);
  EXPECT_EQ(read.current, "/opt/dd/other.so");
  EXPECT_FALSE(read.finished);
}

// Each way a record can fail to hold together, one field at a time: the account of a process
// that did not finish and loaded nothing, whatever else the record says.
TEST(WatchRecord, ARecordThatDoesNotHoldTogetherTellsNothing) {
  const struct {
    const char* what;
    std::function<void(ProcessRecord&)> spoil;
  } rows[] = {
      {"a flag that is neither yes nor no", [](ProcessRecord& r) { r.finished = 1; }},
      {"a zeroed flag", [](ProcessRecord& r) { r.loading = 0; }},
      {"the sanitizer's flag", [](ProcessRecord& r) { r.sanitizer_stopped = 0xffffffff; }},
      {"a length past its buffer",
       [](ProcessRecord& r) { r.last.length = sizeof r.last.bytes + 1; }},
      {"a length past its buffer where no flag names the path",
       [](ProcessRecord& r) { r.current.length = 0xffffffff; }},
      {"an empty path that a flag names", [](ProcessRecord& r) { r.last.length = 0; }},
      {"a status above 255", [](ProcessRecord& r) { r.status = 256; }},
      {"a negative status", [](ProcessRecord& r) { r.status = -1; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto record = Finished();
    row.spoil(*record);
    EXPECT_EQ(ddhost::ReadRecord(*record), Account{});
  }
}

// A length at its buffer's size is the longest path kept, and is read whole.
TEST(WatchRecord, ALengthAtItsBuffersSizeIsRead) {
  auto record = Finished();
  std::memset(record->last.bytes, 'm', sizeof record->last.bytes);
  record->last.length = sizeof record->last.bytes;
  EXPECT_EQ(ddhost::ReadRecord(*record).last, std::string(sizeof record->last.bytes, 'm'));
}

}  // namespace
