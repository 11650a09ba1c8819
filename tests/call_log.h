// Building expected call logs: the lines that a request's host calls leave in the reference
// host's call log, group by group, and a comparison that names the first call that differs.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "first_difference.h"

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

// An enumerated one-byte type: type code, size and largest value, each on the record fetched
// anew.
inline Log EnumTypeLog(int maxValue) {
  return {"IHartVariable.get_Type()",
          "IHartVarType.put_TypeCode(4)",
          "IHartVariable.get_Type()",
          "IHartVarType.put_Size(1)",
          "IHartVariable.get_Type()",
          "IHartVarType.put_MaxEnumValue(" + std::to_string(maxValue) + ")"};
}

// One enumeration entry with the empty help.
inline Log EnumEntryLog(int value, const std::string& description) {
  const std::string v = std::to_string(value);
  return {"create HartEnumValue",
          "IHartEnumValue.put_Value(" + v + ")",
          "IHartEnumValue.put_Description(\"" + description + "\")",
          "IHartEnumValue.put_Help(\"\")",
          "IHartVariable.get_Type()",
          "IHartVarType.AddEnumValue(" + v + ", HartEnumValue)"};
}

// One status entry as the status-entry model builds it.
inline Log StatusEntryLog(int mask, const std::string& description, const std::string& help,
                          std::initializer_list<int> classes, std::optional<int> outputKind) {
  const std::string m = std::to_string(mask);
  Log log = {
      "create HartBitEnumValue",
      "IHartBitEnumValue.put_Value(" + m + ")",
      "IHartBitEnumValue.put_Description(\"" + description + "\")",
      "IHartBitEnumValue.put_Help(\"" + help + "\")",
      "IHartBitEnumValue.putref_Actions(Nothing)",
      "IHartBitEnumValue.putref_FunctionalClass(Nothing)",
      "create HartStatusClassSet",
      "IHartBitEnumValue.putref_StatusClasses(HartStatusClassSet)",
      "IHartBitEnumValue.get_StatusClasses()",
      "create HartOutputClassList",
      "IHartStatusClassSet.putref_OutputClasses(HartOutputClassList)",
  };
  for (int c : classes) {
    log.push_back("IHartBitEnumValue.get_StatusClasses()");
    log.push_back("IHartStatusClassSet.SetClass(" + std::to_string(c) + ", true)");
  }
  if (outputKind) {
    Append(log, {
                    "create HartOutputClass",
                    "IHartOutputClass.put_Kind(" + std::to_string(*outputKind) + ")",
                    "IHartOutputClass.SetFlag(0, false)",
                    "IHartOutputClass.SetFlag(1, true)",
                    "IHartBitEnumValue.get_StatusClasses()",
                    "IHartStatusClassSet.get_OutputClasses()",
                    "IHartOutputClassList.Add(HartOutputClass)",
                });
  }
  Append(log,
         {"IHartVariable.get_Type()", "IHartVarType.AddBitEnumValue(" + m + ", HartBitEnumValue)"});
  return log;
}

// The attribute groups of a request in the order the host saw them: each host call is filed
// under its group, and a run of calls of one group counts once.
inline std::string AttributeGroups(const Log& log) {
  auto group = [](const std::string& line) -> const char* {
    auto starts = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
    if (starts("IHartVariable.put_Help")) return "help";
    if (starts("IHartVariable.put_Label")) return "label";
    if (starts("IHartVariable.SetHandling")) return "handling";
    if (starts("IHartVariable.get_Classes") || starts("IHartClassSet.SetClass")) return "classes";
    if (starts("create HartEnumValue") || starts("create HartBitEnumValue") ||
        starts("IHartVarType.AddEnumValue") || starts("IHartVarType.AddBitEnumValue"))
      return "entries";
    if (starts("IHartVariable.put_ConstantUnit")) return "unit";
    if (starts("create HartVarType") || starts("IHartVariable.putref_Type") ||
        starts("IHartVarType.put") || starts("IHartVarType.Set"))
      return "type";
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

// The members a request called, in order: "IHartMethod.put_Label(...)" gives "put_Label".
inline Log Members(const Log& log) {
  Log members;
  for (const std::string& line : log) {
    const std::size_t dot = line.find('.');
    members.push_back(line.substr(dot + 1, line.find('(') - dot - 1));
  }
  return members;
}

// One read of a variable's current value: a new reference, its resolution, the value.
inline Log ValueReadLog(const std::string& variable) {
  return {"create HartItemRef", "IHartItemRef.Init(\"" + variable + "\", 0)",
          "IHartKernel.ResolveVariable(" + variable + "/0)", "IHartVariable.get_Value()"};
}

// One enumeration entry whose description is that of the entry of the same value in a code
// table, looked up anew, with the empty help.
inline Log BorrowedEntryLog(const std::string& codeTable, int value,
                            const std::string& description) {
  const std::string v = std::to_string(value);
  return {"create HartEnumValue",
          "IHartEnumValue.put_Value(" + v + ")",
          "create HartItemRef",
          "IHartItemRef.Init(\"" + codeTable + "\", 0)",
          "IHartKernel.ResolveVariable(" + codeTable + "/0)",
          "IHartVariable.get_AsItem()",
          "IHartItem.get_AsVariable()",
          "IHartVariable.get_Type()",
          "IHartVarType.GetEnumValue(" + v + ")",
          "IHartEnumValue.get_Description()",
          "IHartEnumValue.put_Description(\"" + description + "\")",
          "IHartEnumValue.put_Help(\"\")",
          "IHartVariable.get_Type()",
          "IHartVarType.AddEnumValue(" + v + ", HartEnumValue)"};
}

// How often a request read a variable's value, counted by its resolutions.
inline std::size_t Reads(const Log& log, const std::string& variable) {
  std::size_t n = 0;
  for (const std::string& line : log)
    n += line == "IHartKernel.ResolveVariable(" + variable + "/0)";
  return n;
}

// The call log as expected; a difference ends the test, naming the first call that differs.
// Call it through ASSERT_NO_FATAL_FAILURE.
inline void ExpectLog(const Log& actual, const Log& expected) {
  ASSERT_PRED_FORMAT2(SameCalls, actual, expected);
}

}  // namespace testing_support
