#include "convert_request_reader.h"

#include "base64.h"
#include "plain_text.h"

#include <cstring>

namespace tovik::corelib {

namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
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
  // which the general reader handles). The view is into the request when there were no escapes,
  // else into unescaped.
  bool string(std::string_view& out, std::string& unescaped) {
    if (!take('"')) return false;
    const std::size_t begin = at_;
    std::size_t end = begin;
    std::size_t runFrom = begin;  // the first byte not yet copied into unescaped
    bool escaped = false;
    bool nonAscii = false;
    for (;;) {
      // A subscription body is megabytes of text: skipped a word at a time up to the next quote,
      // backslash or control character, noting any byte of a multi-byte character on the way.
      end = nextSpecial(end, nonAscii);
      if (end == text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[end]);
      if (c == '"') break;
      if (c < 0x20) return false;
      // A backslash: the run before it is copied and the escape decoded in the same pass (a body
      // of links has an escaped line break on every line).
      if (end + 1 == text_.size()) return false;
      if (!escaped) {
        unescaped.clear();
        unescaped.reserve(text_.size() - begin);
        escaped = true;
      }
      unescaped.append(text_.data() + runFrom, end - runFrom);
      const char character = simpleJsonEscape(text_[end + 1]);
      if (character == 0) return false;
      unescaped += character;
      end += 2;
      runFrom = end;
    }
    at_ = end + 1;
    if (!escaped) {
      out = text_.substr(begin, end - begin);
    } else {
      unescaped.append(text_.data() + runFrom, end - runFrom);
      out = unescaped;
    }
    // Short escapes stand for ASCII, so ASCII text stays ASCII, which is valid UTF-8.
    return !nonAscii || isValidUtf8(out);
  }

  // The position of the first quote, backslash or control character at or after i, or the text's
  // length; nonAscii is set when a byte of a multi-byte character comes first.
  std::size_t nextSpecial(std::size_t i, bool& nonAscii) const { return jsonStringStop(text_, i, nonAscii); }

  // The literal null.
  bool null() {
    skipSpace();
    if (text_.substr(at_, 4) != "null") return false;
    at_ += 4;
    return true;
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

// "age": null, or an object with the one member "secretKey" holding text; a blank key is none.
bool readAge(Cursor& in, std::optional<std::string>& key) {
  if (in.null()) return true;
  if (!in.take('{')) return false;
  std::string_view name;
  std::string nameText;
  std::string_view secret;
  std::string secretText;
  if (!in.string(name, nameText) || name != "secretKey" || !in.take(':')) return false;
  if (!in.string(secret, secretText) || !in.take('}')) return false;
  if (secret.find_first_not_of(" \t\r\n") != std::string_view::npos) key = std::string(secret);
  return true;
}

// The payload: its one text member ("text" or "xrayJson", named in textKey) and an optional age member.
bool readPayload(Cursor& in, std::string_view& textKey, std::string_view& text, std::string& unescaped,
                 std::optional<std::string>& ageSecretKey, bool& hasAge) {
  if (!in.take('{')) return false;
  bool hasText = false;
  std::string keyText;
  do {
    std::string_view key;
    if (!in.string(key, keyText) || !in.take(':')) return false;
    if ((key == "text" || key == "xrayJson") && !hasText) {
      textKey = key == "text" ? "text" : "xrayJson";
      if (!in.string(text, unescaped)) return false;
      hasText = true;
    } else if (key == "age" && !hasAge) {
      if (!readAge(in, ageSecretKey)) return false;
      hasAge = true;
    } else {
      return false;
    }
  } while (in.take(','));
  return in.take('}') && hasText;
}

}  // namespace

bool readSimpleTextRequest(std::string_view request, TextMethod& method, std::string_view& text, std::string& unescaped,
                           std::optional<std::string>& ageSecretKey) {
  Cursor in(request);
  if (!in.take('{')) return false;
  bool version = false;
  bool named = false;
  bool payload = false;
  bool hasAge = false;
  std::string_view textKey;
  std::string scratch;
  ageSecretKey.reset();
  do {
    std::string_view key;
    if (!in.string(key, scratch) || !in.take(':')) return false;
    if (key == "apiVersion" && !version) {
      if (!in.three()) return false;
      version = true;
    } else if (key == "method" && !named) {
      std::string_view name;
      if (!in.string(name, scratch)) return false;
      if (name == "convertShareLinksToXrayJson") {
        method = TextMethod::convertShareLinksToXrayJson;
      } else if (name == "decodeSubscriptionText") {
        method = TextMethod::decodeSubscriptionText;
      } else if (name == "convertXrayJsonToShareLinks") {
        method = TextMethod::convertXrayJsonToShareLinks;
      } else if (name == "testXray") {
        method = TextMethod::testXray;
      } else {
        return false;
      }
      named = true;
    } else if (key == "payload" && !payload) {
      if (!readPayload(in, textKey, text, unescaped, ageSecretKey, hasAge)) return false;
      payload = true;
    } else {
      return false;
    }
  } while (in.take(','));
  if (!in.take('}') || !in.atEnd() || !named || !payload) return false;
  // The member must be the one the method reads; only the text methods take a key.
  const bool textMethod =
      method == TextMethod::convertShareLinksToXrayJson || method == TextMethod::decodeSubscriptionText;
  return textMethod ? textKey == "text" : textKey == "xrayJson" && !hasAge;
}

}  // namespace tovik::corelib
