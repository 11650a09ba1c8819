// Text that a one-line message repeats from its input (a name, a value, a script answer): control
// characters are escaped so that no newline or terminal escape sequence reaches the terminal, and
// a long text is shortened to its start and its length.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace refhost {

// How text is escaped: as a message repeats a name or value (backslash, `\n`, `\t`, `\r`, other
// control characters and DEL as `\x1b`), as JSON writes it (`\u001b`, with `\"`, `\b` and `\f`
// too), or, for a message that is already written, only its control characters (`\n`, the
// others and DEL as `\x1b`; backslashes stay as they are).
enum class EscapeStyle { Message, Json, Controls };

// Appends `text` escaped in `style`; other bytes (UTF-8 included) pass unchanged.
void AppendEscaped(std::string& out, std::string_view text, EscapeStyle style);

// The longest text that a message repeats whole.
inline constexpr std::size_t kMessageTextLimit = 80;

// `text` with backslash, control characters and DEL escaped (`\n`, `\t`, `\r`, `\\`, `\x1b`);
// one longer than kMessageTextLimit keeps its first characters and says how long it was.
std::string ForMessage(std::string_view text);
// The same in double quotes, as a message names a name or a value.
std::string Quoted(std::string_view text);

}  // namespace refhost
