// The multilingual text format, as a check that any suite can run over the texts the
// component hands to the host: a default text, then at most one each of the "|fr|", "|de|"
// and "|kt|" variants in that order, none empty; "|" only inside those tags; ".b." and ".e."
// alternating, balanced, and only in the "|kt|" variant.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace text_rules {

// What is wrong with one text; empty when it keeps every rule.
std::vector<std::string> Faults(std::string_view text);

// The variants present in a text, by tag ("fr", "de", "kt"), in the order they stand.
std::vector<std::string> Variants(std::string_view text);

// The default text: everything before the first tag.
std::string_view DefaultText(std::string_view text);

struct PlacedText {
  std::string where;  // JSON pointer into the dump
  std::string text;
};

// Every multilingual text in a dump: each Label, Help, Description and ConstantUnit string,
// wherever it stands (items, type entries, members, elements, response codes ...).
std::vector<PlacedText> TextsOf(const nlohmann::json& dump);

}  // namespace text_rules
