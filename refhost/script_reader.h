// Reading a method-run script's JSON text into a document, which method_script.cpp then checks
// part by part: the text held whole, the nesting bound, a key once in its object, numbers as
// written, and the line and column where the text stops being JSON.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace refhost::detail {

// Reads the JSON text `text` (at most kScriptLimit bytes: `tooLarge` says that the script went
// on past them) into *doc. False, and in *error the reason, for each refusal that
// ReadMethodScript gives before it checks the script's parts.
//
// Every number of the document is held as the text it was written with (IsWrittenNumber), so
// that the script's rules judge it by its text: whether it is whole (0.99999999999999999999 is
// not, though a double reads it as 1), whether it underflows to 0 or is too large for a double,
// whether a whole number too long for 64 bits is still one, and the sign of -0.
bool ReadScriptDocument(std::string_view text, bool tooLarge, nlohmann::json* doc,
                        std::string* error);

// A number of a document ReadScriptDocument read: its text, held as a binary value, which JSON
// text cannot otherwise give.
bool IsWrittenNumber(const nlohmann::json& value);
std::string WrittenNumberText(const nlohmann::json& value);

}  // namespace refhost::detail
