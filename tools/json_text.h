// The JSON documents ddhost prints: laid out as nlohmann's writer lays them out, with every
// string written as the call log writes its texts.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace ddhost {

// `value` as JSON text, `indent` spaces a level (-1: all on one line), as nlohmann's dump lays
// it out. Strings and keys are escaped in refhost's Json style: control characters and DEL
// escaped, C1 and bidirectional controls as `\u009b`, ill-formed UTF-8 as U+FFFD. So the text
// is valid UTF-8 and holds nothing raw that a terminal acts on.
std::string JsonText(const nlohmann::json& value, int indent = -1);
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace ddhost
