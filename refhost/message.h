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
//   control characters as `\u001b`; each ill-formed sequence (its longest start that could
//   still have become a character, else one byte) as one U+FFFD, as nlohmann's writer does
//   with error_handler_t::replace, so that the call log and the JSON documents agree.
// - Controls, for a message that is already written: its control characters (`\n`, the others
//   and DEL as `\x1b`) and the Message style's escapes beyond ASCII; backslashes stay as they
//   are.
// - WrittenJson, for a JSON text that is already written (control characters escaped): only
//   the Json style's escapes beyond ASCII. Outside its strings a JSON text is ASCII, so what
//   this escapes lies in a string, and the text stays valid JSON with the same values.
// Other valid UTF-8 passes unchanged.
enum class EscapeStyle { Message, Json, Controls, WrittenJson };

// Appends `text` escaped in `style`.
void AppendEscaped(std::string& out, std::string_view text, EscapeStyle style);

// The longest text that a message repeats whole.
inline constexpr std::size_t kMessageTextLimit = 80;

// `text` escaped in the Message style, whole: a path or name that ddhost prints in full.
std::string Escaped(std::string_view text);
// `text` escaped in the Message style; one longer than kMessageTextLimit keeps its first
// characters (never part of one) and says how long it was.
std::string ForMessage(std::string_view text);
// The same in double quotes, as a message names a name or a value.
std::string Quoted(std::string_view text);

// `value` as JSON text (`indent` as nlohmann's dump takes it) that is valid UTF-8 and holds no
// raw C1 or bidirectional control: ill-formed UTF-8 in a string becomes U+FFFD, those controls
// become `\u009b` and the like.
template <class Json>
std::string JsonText(const Json& value, int indent = -1) {
  std::string out;
  AppendEscaped(out, value.dump(indent, ' ', false, Json::error_handler_t::replace),
                EscapeStyle::WrittenJson);
  return out;
}

}  // namespace refhost
