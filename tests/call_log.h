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

// Clearing both handling flags, then setting read and, for a writable variable, write.
inline Log HandlingFlags(bool write) {
  Log log = {"IHartVariable.SetHandling(0, false)", "IHartVariable.SetHandling(1, false)",
             "IHartVariable.SetHandling(1, true)"};
  if (write) log.push_back("IHartVariable.SetHandling(0, true)");
  return log;
}

// An index type over `array`: type code and size, the indexed array resolved and attached, a
// new value set, then the element list walked with its standard enumeration until it yields
// no more, each element's index added as a valid value.
inline Log IndexType(const std::string& array, std::initializer_list<int> indices) {
  Log log = {
      "IHartVariable.get_Type()",
      "IHartVarType.put_TypeCode(6)",
      "IHartVariable.get_Type()",
      "IHartVarType.put_Size(1)",
      "create HartItemRef",
      "IHartItemRef.Init(\"" + array + "\", 8)",
      "IHartKernel.ResolveItemArray(" + array + "/8)",
      "IHartItemArray.get_AsItem()",
      "IHartItem.get_AsItemArray()",
      "IHartVariable.get_Type()",
      "IHartVarType.putref_IndexedArray(" + array + "/8)",
      "create HartValueSet",
      "IHartVariable.get_Type()",
      "IHartVarType.putref_ValidValues(HartValueSet)",
      "IHartVariable.get_Type()",
      "IHartVarType.get_IndexedArray()",
      "IHartItemArray.get_Elements()",
      "IHartElementList.get__NewEnum()",
  };
  for (int index : indices) {
    Append(log,
           {"IEnumVARIANT.Next(1)", "IHartVariable.get_Type()", "IHartVarType.get_ValidValues()",
            "IHartElement.get_Index()", "IHartValueSet.Add(I2:" + std::to_string(index) + ")"});
  }
  log.push_back("IEnumVARIANT.Next(1)");
  return log;
}

inline void ExpectLog(const Log& actual, const Log& expected) {
  const std::size_t n = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(actual[i], expected[i]) << "call " << i + 1;
  EXPECT_EQ(actual.size(), expected.size());
}

}  // namespace testing_support
