// Helpers of the method-run tests beyond tests/method_runs.h: a choice and an entry as script
// answers, and
// a variable's id as the reference host gives it.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "refhost/refhost.h"

namespace testing_support {

// The script answer that chooses option n (0 first).
inline nlohmann::json Choose(int n) {
  return {{"choose", n}};
}

// The script answer that enters a value (a number, or a typed variant).
inline nlohmann::json Enter(const nlohmann::json& value) {
  return {{"enter", value}};
}

// The id of a variable: its position among the registered variables; -1 for none.
inline int VariableId(const refhost::Host& host, const std::string& name) {
  int id = 0;
  const nlohmann::json dump = host.Dump();
  for (const nlohmann::json& entry : dump["catalogue"]) {
    if (entry["kind"] != 0) continue;
    if (entry["name"] == name) return id;
    ++id;
  }
  return -1;
}

}  // namespace testing_support
