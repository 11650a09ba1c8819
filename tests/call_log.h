// Building expected call logs: the lines that a request's host calls leave in the reference
// host's call log, group by group, and a comparison that names the first call that differs.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

using Log = std::vector<std::string>;

inline void Append(Log& log, const Log& more) {
  log.insert(log.end(), more.begin(), more.end());
}

// Fetching the class-flag set, clearing its thirteen flags, then each own flag on the set
// fetched anew.
inline Log ClassFlags(std::initializer_list<int> own) {
  Log log = {"IHartVariable.get_Classes()"};
  for (int i = 0; i <= 12; ++i)
    log.push_back("IHartClassSet.SetClass(" + std::to_string(i) + ", false)");
  for (int flag : own) {
    log.push_back("IHartVariable.get_Classes()");
    log.push_back("IHartClassSet.SetClass(" + std::to_string(flag) + ", true)");
  }
  return log;
}

inline void ExpectLog(const Log& actual, const Log& expected) {
  const std::size_t n = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(actual[i], expected[i]) << "call " << i + 1;
  EXPECT_EQ(actual.size(), expected.size());
}

// The attribute groups of a request in the order the host saw them: each host call is filed
// under its group, and a run of calls of one group counts once.
inline std::string Groups(const Log& log) {
  auto group = [](const std::string& line) -> const char* {
    auto starts = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
    if (starts("IHartVariable.put_Help")) return "help";
    if (starts("IHartVariable.put_Label")) return "label";
    if (starts("IHartVariable.put_ConstantUnit")) return "unit";
    if (starts("IHartVariable.SetHandling")) return "handling";
    if (starts("IHartVariable.get_Classes") || starts("IHartClassSet.SetClass")) return "classes";
    if (starts("create HartEnumValue") || starts("create HartBitEnumValue") ||
        starts("IHartVarType.AddEnumValue") || starts("IHartVarType.AddBitEnumValue"))
      return "entries";
    if (starts("IHartVarType.put") || starts("IHartVarType.Set")) return "type";
    if (starts("create HartReferenceList") || starts("IHartVariable.putref_EditActions"))
      return "edit actions";
    return nullptr;  // a call inside a group (a fetch, a lookup, a record's own settings)
  };
  std::string groups;
  std::string last;
  for (const std::string& line : log) {
    const char* g = group(line);
    if (g == nullptr || last == g) continue;
    last = g;
    groups += groups.empty() ? last : ", " + last;
  }
  return groups;
}

}  // namespace testing_support
