#include "core/tools/json_document/json_syntax_check.h"

#include <algorithm>
#include <vector>

#include "core/tools/json.h"
#include "core/tools/json_tokens/json_string_literal.h"

namespace tovik {

namespace {

class SyntaxChecker {
 public:
  explicit SyntaxChecker(const QString& text) : text_(text), n_(text.size()) {}

  std::optional<JsonDiagnostic> run() {
    // Each open container remembers whether it is an object; after a value we either close
    // containers or expect a separator, all in one loop without recursion.
    std::vector<bool> stack;
    skipWhitespace();
    while (true) {
      // A value is expected here.
      if (at_ >= n_) return fail("Unexpected end of input");
      const char16_t c = peek();
      if (c == '{' || c == '[') {
        const bool isObject = c == '{';
        ++at_;
        skipWhitespace();
        if (at_ < n_ && peek() == (isObject ? u'}' : u']')) {
          ++at_;
        } else {
          stack.push_back(isObject);
          if (isObject && !readKeyAndColon()) return error_;
          continue;
        }
      } else if (!readScalar()) {
        return error_;
      }
      // After a value: close containers or move to the next member or element.
      while (true) {
        skipWhitespace();
        if (stack.empty()) {
          if (at_ < n_) return fail("Unexpected character after the JSON value");
          return std::nullopt;
        }
        if (at_ >= n_) return fail("Unexpected end of input");
        const bool isObject = stack.back();
        const char16_t d = peek();
        if (d == ',') {
          ++at_;
          skipWhitespace();
          if (isObject && !readKeyAndColon()) return error_;
          break;
        }
        if (d == (isObject ? u'}' : u']')) {
          ++at_;
          stack.pop_back();
          continue;
        }
        return fail(isObject ? "Expected ',' or '}'" : "Expected ',' or ']'");
      }
    }
  }

 private:
  char16_t peek() const { return text_[at_].unicode(); }

  void skipWhitespace() {
    while (at_ < n_) {
      const char16_t c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }

  std::optional<JsonDiagnostic> fail(const char* message) {
    error_ = JsonDiagnostic(message, at_);
    return error_;
  }

  bool failed(const char* message, qsizetype offset) {
    error_ = JsonDiagnostic(message, offset);
    return false;
  }

  bool readKeyAndColon() {
    if (at_ >= n_) return failed("Unexpected end of input", at_);
    if (peek() != '"') return failed("Expected a string key", at_);
    if (!readString()) return false;
    skipWhitespace();
    if (at_ >= n_) return failed("Unexpected end of input", at_);
    if (peek() != ':') return failed("Expected ':'", at_);
    ++at_;
    skipWhitespace();
    return true;
  }

  bool readString() {
    const JsonStringScan scan = scanJsonString(QStringView(text_), at_, nullptr);
    if (!scan.ok) return failed(scan.error, scan.errorOffset);
    // The document is stored as UTF-8, where half a surrogate pair has no form: the strict reader
    // refuses it, so the editor does too.
    if (scan.loneSurrogateAt >= 0) return failed("Unpaired surrogate in string", scan.loneSurrogateAt);
    at_ = scan.end;
    return true;
  }

  bool readWord(QStringView word) {
    if (QStringView(text_).mid(at_, word.size()) != word) return failed("Unexpected character", at_);
    at_ += word.size();
    return true;
  }

  bool isDigit(qsizetype i) const { return i < n_ && text_[i] >= u'0' && text_[i] <= u'9'; }

  bool readNumber() {
    const qsizetype start = at_;
    if (peek() == '-') ++at_;
    if (!isDigit(at_)) return failed("Invalid number", start);
    qsizetype integerDigits = 0;
    if (text_[at_] == u'0') {
      ++at_;
      if (isDigit(at_)) return failed("Invalid number", start);
    } else {
      const qsizetype first = at_;
      while (isDigit(at_)) ++at_;
      integerDigits = at_ - first;
    }
    if (at_ < n_ && text_[at_] == u'.') {
      ++at_;
      if (!isDigit(at_)) return failed("Invalid number", start);
      while (isDigit(at_)) ++at_;
    }
    qsizetype exponent = 0;
    if (at_ < n_ && (text_[at_] == u'e' || text_[at_] == u'E')) {
      ++at_;
      bool negative = false;
      if (at_ < n_ && (text_[at_] == u'+' || text_[at_] == u'-')) negative = text_[at_++] == u'-';
      if (!isDigit(at_)) return failed("Invalid number", start);
      while (isDigit(at_)) {
        exponent = std::min<qsizetype>(exponent * 10 + (text_[at_].unicode() - u'0'), 1000000);
        ++at_;
      }
      if (negative) exponent = -exponent;
    }
    // Below 10^308 every number fits a double; only the rare larger ones are handed to the strict
    // reader, whose verdict (a number beyond a double is refused) is the one that counts.
    if (integerDigits + exponent > 308 && !fitsDouble(start)) return failed("Number is out of range", start);
    return true;
  }

  bool fitsDouble(qsizetype start) const {
    try {
      parseJson(QStringView(text_).sliced(start, at_ - start).toLatin1().toStdString());
      return true;
    } catch (const FormatError&) {
      return false;
    }
  }

  bool readScalar() {
    const char16_t c = peek();
    if (c == '"') return readString();
    if (c == 't') return readWord(u"true");
    if (c == 'f') return readWord(u"false");
    if (c == 'n') return readWord(u"null");
    if (c == '-' || (c >= '0' && c <= '9')) return readNumber();
    return failed("Unexpected character", at_);
  }

  const QString& text_;
  const qsizetype n_;
  qsizetype at_ = 0;
  std::optional<JsonDiagnostic> error_;
};

}  // namespace

std::optional<JsonDiagnostic> checkJsonSyntax(const QString& text) { return SyntaxChecker(text).run(); }

}  // namespace tovik
