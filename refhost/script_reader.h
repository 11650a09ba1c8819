// Reading a method-run script's JSON text into a document, which method_script.cpp then checks
// part by part: the bytes within the limit, from memory or from a file as they come; the
// places a refusal names; the nesting bound; a key once in its object; numbers as written.
#pragma once
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <string>
#include <string_view>

namespace refhost::detail {

// Places as a message names them: values.tag, user[0], device.40[1].set.tag.
std::string ElementPlace(const std::string& list, std::size_t at);
std::string MemberPlace(const std::string& where, const std::string& key);

// Reads the JSON text `source` holds into *doc, taking it as it comes and never more than
// kScriptLimit bytes of it. False, and in *error the reason, at the first character that cannot
// begin or continue the document, a NUL byte included ("no valid JSON at line L, column C"),
// when the text goes on past the limit ("script: larger than 1 MiB, ..."), at an object or list
// nested deeper than kScriptDepth, and at a key its object already has (those two naming the
// place).
//
// Every number of the document is held as the text it was written with (IsWrittenNumber), so
// that the script's rules judge it by its text: whether it is whole (0.99999999999999999999 is
// not, though a double reads it as 1), whether it underflows to 0 or is too large for a double,
// whether a whole number too long for 64 bits is still one, and the sign of -0.
bool ReadScriptDocument(std::streambuf* source, nlohmann::json* doc, std::string* error);

// A number of a document ReadScriptDocument read: its text, held as a binary value, which JSON
// text cannot otherwise give.
bool IsWrittenNumber(const nlohmann::json& value);
std::string WrittenNumberText(const nlohmann::json& value);

// A script held in memory, read as a stream.
class TextBytes : public std::streambuf {
 public:
  explicit TextBytes(std::string_view text);
};

// The bytes of the file at `path`, read as they come (a pipe or a FIFO likewise). Where the
// file cannot be opened or read, they end, and Error() says why (errno's value; 0 for none).
class FileBytes : public std::streambuf {
 public:
  explicit FileBytes(const std::string& path);
  ~FileBytes() override;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  int Error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  int fd_ = -1;
  int error_ = 0;
  std::array<char, std::size_t{1} << 16> buffer_{};
};

}  // namespace refhost::detail
