#include "convert_request_reader.h"

#include "base64.h"

namespace tovik::corelib {

namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(char c) {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool atEnd() {
    skipSpace();
    return at_ == text_.size();
  }

  // A string with at most the short escapes; false for anything else (\u escapes included,
  // which the general reader handles).
  bool string(std::string& out) {
    if (!take('"')) return false;
    const std::size_t begin = at_;
    std::size_t end = begin;
    bool escaped = false;
    for (; end < text_.size() && text_[end] != '"'; ++end) {
      const auto c = static_cast<unsigned char>(text_[end]);
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++end == text_.size()) return false;
      }
    }
    if (end == text_.size()) return false;
    at_ = end + 1;
    const std::string_view raw = text_.substr(begin, end - begin);
    if (!escaped) {
      out.assign(raw);
    } else {
      out.clear();
      out.reserve(raw.size());
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
          out += raw[i];
          continue;
        }
        switch (raw[++i]) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          default: return false;
        }
      }
    }
    return isValidUtf8(out);
  }

  // The number 3 written plainly.
  bool three() {
    if (!take('3')) return false;
    if (at_ < text_.size()) {
      const char next = text_[at_];
      if ((next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E') return false;
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool readPayload(Cursor& in, std::optional<std::string>& text) {
  if (!in.take('{')) return false;
  std::string key;
  if (!in.string(key) || key != "text" || !in.take(':')) return false;
  std::string value;
  if (!in.string(value)) return false;
  text = std::move(value);
  return in.take('}');
}

}  // namespace

std::optional<std::string> simpleConvertRequestText(std::string_view request) {
  Cursor in(request);
  if (!in.take('{')) return std::nullopt;
  bool version = false;
  bool method = false;
  std::optional<std::string> text;
  do {
    std::string key;
    if (!in.string(key) || !in.take(':')) return std::nullopt;
    if (key == "apiVersion" && !version) {
      if (!in.three()) return std::nullopt;
      version = true;
    } else if (key == "method" && !method) {
      std::string name;
      if (!in.string(name) || name != "convertShareLinksToXrayJson") return std::nullopt;
      method = true;
    } else if (key == "payload" && !text) {
      if (!readPayload(in, text)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  } while (in.take(','));
  if (!in.take('}') || !in.atEnd() || !method || !text) return std::nullopt;
  return text;
}

}  // namespace tovik::corelib
