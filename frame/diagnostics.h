// Reference diagnostics: fixed messages, built at compile time, that a routine reports to the
// component model's error log when a reference cannot be resolved. A message reads
//   <source path>:<line right-aligned in 4>,<column right-aligned in 3>: <text>
// e.g. "...\\7720_54x.ddl:3162, 37: reference evaluates to Nothing". Source paths keep two
// backslash characters between their parts.
//
//   constexpr std::string_view kPvNothing =
//       frame::Diagnostic<frame::kDeviceSource, 3162, 37, frame::kEvaluatesToNothing>;
//   frame::ReportDiagnostic(ComponentModel, kPvNothing);
//
// A reference site whose reference can resolve to nothing or to an item of a kind it does not
// accept has both of its messages in one ReferenceSite:
//
//   Path(frame::kSite<frame::kCommonSource, 440, 48>, ...)
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

#include "frame/routines.h"

namespace frame {

// A string literal usable as a template argument.
template <std::size_t N>
struct FixedText {
  char chars[N]{};
  consteval FixedText(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  static constexpr std::size_t size = N - 1;
  constexpr std::string_view view() const { return {chars, size}; }
};

// Description sources.
inline constexpr FixedText kUniversalSource = R"(00\\02\\0501\\UNIV5.DDL)";
inline constexpr FixedText kCommonSource = R"(00\\03\\0701\\COMMON7.DDL)";
inline constexpr FixedText kCommon2Source = R"(00\\03\\0702\\CMN7_2.DDL)";
inline constexpr FixedText kDeviceSource =
    R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl)";

// Diagnostic texts.
inline constexpr FixedText kEvaluatesToNothing = "reference evaluates to Nothing";
inline constexpr FixedText kMustBeVariable = "reference must evaluate to variable";
inline constexpr FixedText kMustBeVariables = "reference must evaluate to variables";
inline constexpr FixedText kMustBeCollections = "reference must evaluate to collections";
inline constexpr FixedText kMustBeMenuItem =
    "reference must evaluate to variables, menus, edit displays, or methods ";

namespace detail {

constexpr std::size_t Digits(int n) {
  std::size_t d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}
constexpr std::size_t Width(int n, std::size_t min) {
  return Digits(n) > min ? Digits(n) : min;
}

template <auto Source, int Line, int Column, auto Message>
struct DiagnosticChars {
  static_assert(Line >= 0 && Column >= 0);
  static constexpr std::size_t kLine = Width(Line, 4);
  static constexpr std::size_t kColumn = Width(Column, 3);
  static constexpr std::size_t kSize = Source.size + 1 + kLine + 1 + kColumn + 2 + Message.size;

  static constexpr std::array<char, kSize> Build() {
    std::array<char, kSize> out{};
    std::size_t at = 0;
    auto text = [&](std::string_view s) {
      for (char c : s) out[at++] = c;
    };
    auto number = [&](int n, std::size_t width) {
      const std::size_t end = at + width;
      for (std::size_t i = at; i < end; ++i) out[i] = ' ';
      std::size_t i = end;
      do {
        out[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n > 0);
      at = end;
    };
    text(Source.view());
    text(":");
    number(Line, kLine);
    text(",");
    number(Column, kColumn);
    text(": ");
    text(Message.view());
    return out;
  }
  static constexpr std::array<char, kSize> chars = Build();
};

}  // namespace detail

// The message for a reference at (Line, Column) of Source.
template <FixedText Source, int Line, int Column, FixedText Message>
inline constexpr std::string_view Diagnostic{
    detail::DiagnosticChars<Source, Line, Column, Message>::chars.data(),
    detail::DiagnosticChars<Source, Line, Column, Message>::kSize};

// The two messages of one reference site: the one for a reference that resolves to nothing
// and the one for a reference that resolves to an item of a kind the site does not accept.
struct ReferenceSite {
  std::string_view nothing;
  std::string_view wrongKind;
};

template <FixedText Source, int Line, int Column, FixedText WrongKind = kMustBeVariable>
inline constexpr ReferenceSite kSite{Diagnostic<Source, Line, Column, kEvaluatesToNothing>,
                                     Diagnostic<Source, Line, Column, WrongKind>};

// Reports one message to the component model's error log, fetched anew for the report.
void ReportDiagnostic(const items::ModelArg& ComponentModel, std::string_view message);

}  // namespace frame
