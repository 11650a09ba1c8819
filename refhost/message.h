// Text that ddhost repeats from its input (a name, a path, a value, a script answer): escaped so
// that no newline, terminal escape sequence or byte that is not UTF-8 reaches the terminal, and,
// in a one-line message, a long text is shortened to its start and its length.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace refhost {

// How text is escaped. Every style escapes what a terminal would act on beyond ASCII: a C1
// control (U+0080 to U+009F; U+009B starts an escape sequence on many terminals) and a
// bidirectional control (U+202A to U+202E, U+2066 to U+2069) as `\u009b`, `\u202e`.
// - Message, as a message repeats a name or value: backslash, `\n`, `\t`, `\r`, other control
//   characters and DEL as `\x1b`; a byte that is not part of valid UTF-8 as `\xff`.
// - Json, as JSON writes a string's content: `\"`, `\\`, `\b`, `\f`, `\n`, `\r`, `\t`, other
//   control characters and DEL as `\u001b`, `\u007f`; each ill-formed sequence (its longest
//   start that could still have become a character, else one byte) as one U+FFFD, as nlohmann's
//   writer does with error_handler_t::replace.
// - Controls, for a message that is already written: its control characters (`\n`, the others
//   and DEL as `\x1b`) and the Message style's escapes beyond ASCII; backslashes stay as they
//   are.
// Other valid UTF-8 passes unchanged.
enum class EscapeStyle { Message, Json, Controls };

// Appends `text` escaped in `style`.
void AppendEscaped(std::string& out, std::string_view text, EscapeStyle style);

// The longest text, in characters, that a message repeats whole.
inline constexpr std::size_t kMessageTextLimit = 80;

// `text` escaped in the Message style, whole: a path or name that ddhost prints in full.
std::string Escaped(std::string_view text);
// `text` escaped in the Message style; one longer than kMessageTextLimit characters keeps its
// first characters and says how many it had. A byte that is not part of valid UTF-8 counts as
// one character, as it is shown as one.
std::string ForMessage(std::string_view text);
// The same in double quotes, as a message names a name or a value.
std::string Quoted(std::string_view text);
// A file's path as a message names it: escaped as ForMessage escapes; one longer than
// kMessageTextLimit characters is shortened in its middle and keeps its last component whole,
// the file's name that the reader looks for: "/work/aaaa.../dac_trim.json (137 characters)".
// A last component that is itself too long to keep is shortened as ForMessage shortens.
std::string PathForMessage(std::string_view path);

// Places in a JSON document (a method-run script) as a message names them: values.tag,
// user[0], device.40[1].set.tag, script[0] for an element of a document that is a list. A key
// is written as a message repeats a name; one that is empty or holds `.`, `[`, `]`, `"` or `\`,
// which a place could not tell from its own, as a JSON string: values."a.b", device."".
std::string ElementPlace(const std::string& list, std::size_t at);
// The member `key` of the object at `where` ("" for the document itself).
std::string MemberPlace(const std::string& where, std::string_view key);

}  // namespace refhost
