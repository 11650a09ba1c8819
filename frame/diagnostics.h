// Reference diagnostics. Every reference site of the description has fixed messages: the
// source path, ":", the source line right-aligned in 4 characters, ",", the column right-aligned
// in 3 characters, ": " and the complaint. The messages are built here at compile time, so
// nothing of a message is formatted while a request runs; ReportError hands one to the
// component model's error log.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

#include "frame/routines.h"

namespace frame {

// The description sources that reference sites cite.
enum class Source { Universal, CommonPractice, CommonPractice2, Device };

// Each path keeps two backslash characters between its parts, as the description stores it.
constexpr std::string_view SourcePath(Source source) {
  switch (source) {
    case Source::Universal:
      return R"(00\\02\\0501\\UNIV5.DDL)";
    case Source::CommonPractice:
      return R"(00\\03\\0701\\COMMON7.DDL)";
    case Source::CommonPractice2:
      return R"(00\\03\\0702\\CMN7_2.DDL)";
    case Source::Device:
      break;
  }
  return R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl)";
}

// What a diagnostic says about the reference.
enum class Complaint {
  Nothing,
  MustBeVariable,
  MustBeVariables,
  MustBeCollections,
  MustBeMenuTarget,
};

constexpr std::string_view ComplaintText(Complaint complaint) {
  switch (complaint) {
    case Complaint::Nothing:
      return "reference evaluates to Nothing";
    case Complaint::MustBeVariable:
      return "reference must evaluate to variable";
    case Complaint::MustBeVariables:
      return "reference must evaluate to variables";
    case Complaint::MustBeCollections:
      return "reference must evaluate to collections";
    case Complaint::MustBeMenuTarget:
      break;
  }
  return "reference must evaluate to variables, menus, edit displays, or methods ";
}

namespace detail {

constexpr std::size_t MessageSize(Source source, Complaint complaint) {
  return SourcePath(source).size() + std::string_view(":LLLL,CCC: ").size() +
         ComplaintText(complaint).size();
}

// Writes `value` right-aligned into `width` characters at `out`, blanks in front.
constexpr char* RightAligned(char* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = (value > 0 || i == width - 1) ? static_cast<char>('0' + value % 10) : ' ';
    value /= 10;
  }
  return out + width;
}

constexpr char* Append(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

template <Source S, int Line, int Column, Complaint C>
constexpr std::array<char, MessageSize(S, C)> ComposeMessage() {
  std::array<char, MessageSize(S, C)> message{};
  char* out = Append(message.data(), SourcePath(S));
  out = Append(out, ":");
  out = RightAligned(out, Line, 4);
  out = Append(out, ",");
  out = RightAligned(out, Column, 3);
  out = Append(out, ": ");
  Append(out, ComplaintText(C));
  return message;
}

template <Source S, int Line, int Column, Complaint C>
struct MessageStore {
  static_assert(Line >= 0 && Line <= 9999, "a source line fills at most four places");
  static_assert(Column >= 0 && Column <= 999, "a source column fills at most three places");
  static constexpr std::array<char, MessageSize(S, C)> chars = ComposeMessage<S, Line, Column, C>();
};

}  // namespace detail

// The fixed message of one site and complaint; a view of static storage.
template <Source S, int Line, int Column, Complaint C>
inline constexpr std::string_view kMessage{detail::MessageStore<S, Line, Column, C>::chars.data(),
                                           detail::MessageStore<S, Line, Column, C>::chars.size()};

// The two messages of a reference site: the one for a reference that resolves to nothing and the
// one for a reference that resolves to an item of a kind the site does not accept.
struct ReferenceSite {
  std::string_view nothing;
  std::string_view wrongKind;
};

template <Source S, int Line, int Column, Complaint WrongKind = Complaint::MustBeVariable>
inline constexpr ReferenceSite kSite{kMessage<S, Line, Column, Complaint::Nothing>,
                                     kMessage<S, Line, Column, WrongKind>};

// Reports one message on the component model's error log, fetched anew for every report.
void ReportError(const items::ModelArg& ComponentModel, std::string_view message);

}  // namespace frame
