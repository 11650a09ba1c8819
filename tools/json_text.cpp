/*
 * Turns a JSON value into text by walking it recursively: Value picks the form by type, Container
 * lays out objects and arrays and calls back into Value for what they hold, and all of it is
 * appended to one string. Keys and strings pass through refhost's escaping, while the other
 * scalars keep nlohmann's own spelling.
 */
#include "tools/json_text.h"

#include "refhost/message.h"

namespace ddhost {

namespace {

template <class Json>
class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  void Value(const Json& value, int level) {
    if (value.is_object()) {
      Container(value, level, '{', '}', [&](auto it) {
        String(it.key());
        out_ += indent_ < 0 ? ":" : ": ";
        Value(it.value(), level + 1);
      });
    } else if (value.is_array()) {
      Container(value, level, '[', ']', [&](auto it) { Value(*it, level + 1); });
    } else if (value.is_string()) {
      String(value.template get_ref<const std::string&>());
    } else {
      out_ += value.dump();  // numbers, true, false and null as the writer writes them
    }
  }

  // Moves the text out of the writer, so it is called once, after the outermost Value has
  // returned.
  std::string Text() { return std::move(out_); }

 private:
  // An empty container on one line; else each entry on a line of its own, one level in.
  template <class Entry>
  void Container(const Json& value, int level, char open, char close, Entry entry) {
    out_ += open;
    if (!value.empty()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out_ += ',';
        Break(level + 1);
        entry(it);
      }
      // The closing bracket returns to the container's own level: with indent 2 at level 1,
      // entries start after four spaces and the bracket after two.
      Break(level);
    }
    out_ += close;
  }

  // A negative indent adds nothing, which keeps the document on one line; an indent of 0 still
  // breaks lines.
  void Break(int level) {
    if (indent_ < 0) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent_ * level), ' ');
  }

  void String(const std::string& text) {
    out_ += '"';
    refhost::AppendEscaped(out_, text, refhost::EscapeStyle::Json);
    out_ += '"';
  }

  int indent_;
  std::string out_;
};

template <class Json>
std::string Written(const Json& value, int indent) {
  Writer<Json> writer(indent);
  writer.Value(value, 0);
  return writer.Text();
}

}  // namespace

std::string JsonText(const nlohmann::json& value, int indent) {
  return Written(value, indent);
}

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
  return Written(value, indent);
}

}  // namespace ddhost
