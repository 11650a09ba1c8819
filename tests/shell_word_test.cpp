// A path as one word of a shell command line, as the lines that say how to go on write it: bare
// when the shell reads nothing in it, else in single quotes, else in $'...' with every byte that
// is no printable ASCII written as an escape. Each expected word is written out in full, and bash
// reads each word back into its path, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ddhost_process.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "refhost/message.h"

namespace {

// What bash makes of `word` as the one argument of printf %s: the bytes it stands for; "(no
// shell)" when bash cannot be run.
std::string ReadByShell(const std::string& word) {
  const std::string script = "printf %s " + word;
  FILE* pipe = popen(
      (testing_support::StoppedAfter(60) + "bash -c " + testing_support::ShellWord(script)).c_str(),
      "r");
  if (!pipe) return "(no shell)";
  std::string out;
  char buf[256];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  return pclose(pipe) == 0 ? out : "(no shell)";
}

TEST(ShellWord, EachPathIsOneWordThatTheShellReadsBack) {
  struct Row {
    std::string path, word;
  } rows[] = {
      // Nothing the shell reads otherwise: bare.
      {"/home/me/dd-try/registrations", "/home/me/dd-try/registrations"},
      {"build/bin/a_b-1.2+x,y:z@host%20=v", "build/bin/a_b-1.2+x,y:z@host%20=v"},
      // Empty: a word all the same.
      {"", "''"},
      // Printable ASCII that the shell would read: in single quotes, a quote inside as '\''.
      {"/tmp/my store", "'/tmp/my store'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"~/x", "'~/x'"},
      {"$HOME/*.so", "'$HOME/*.so'"},
      {"a\\b", "'a\\b'"},
      {"a\"b", "'a\"b'"},
      {"!x;y&z|w", "'!x;y&z|w'"},
      // A control character, DEL or a byte beyond ASCII: in $'...', where a backslash and a
      // quote are escaped too.
      {"a\nb", "$'a\\nb'"},
      {"\t\r", "$'\\t\\r'"},
      {"/tmp/a\\b\n", "$'/tmp/a\\\\b\\n'"},
      {"it's\x1b", "$'it\\'s\\x1b'"},
      {"del\x7f", "$'del\\x7f'"},
      {"\x7f", "$'\\x7f'"},
      {"\x01x", "$'\\x01x'"},
      {"caf\xc3\xa9", "$'caf\\xc3\\xa9'"},
      {"\xff", "$'\\xff'"},
      {"\x80 a", "$'\\x80 a'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(refhost::Escaped(row.path));
    const std::string word = platform::ShellWord(row.path);
    ASSERT_EQ(word, row.word);
    ASSERT_EQ(ReadByShell(word), row.path) << word;
  }
}

}  // namespace
