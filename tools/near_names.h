// Names near a misspelt one, so that a message that refuses a name can offer the ones meant.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

// The edit distance of two names: the fewest edits that turn one into the other, an edit being
// a character (byte) inserted, removed or replaced, or two neighbouring characters swapped
// ("shwo" is one from "show"). No character is edited twice, so a swap is never followed by an
// insertion between the two ("ca" is three from "abc", not two).
std::size_t EditDistance(std::string_view a, std::string_view b);

// The names of `known` nearest to `name`, at most three: those within an edit distance of
// three and of a third of the length of `name` (so that a short name is not near everything),
// nearest first, in the order of `known` among names equally near. A name is offered once.
std::vector<std::string> NearNames(std::string_view name, const std::vector<std::string>& known);

// What a message that refuses `name` adds: "; did you mean \"tag\"?" (or "\"a\", \"b\" or
// \"c\"") when names of `known` are near, else "; " and `otherwise`, which says how to list
// them.
std::string NearNamesOr(std::string_view name, const std::vector<std::string>& known,
                        const std::string& otherwise);

}  // namespace ddhost
