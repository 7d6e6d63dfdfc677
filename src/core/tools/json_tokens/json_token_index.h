#pragma once

// The tokens of one JSON text, kept between requests: when the text changes, only the stretch
// from the first changed code unit to the point where the lexer falls back in step with the old
// tokens is cut again. An editor that asks after every keystroke on a large document pays for
// the few lines around the edit rather than for the whole text. The tokens are always exactly
// those `scanJsonTokens` gives for the current text; values are decoded only on request.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/tools/json_tokens/json_tokens.h"

namespace tovik {

class JsonTokenIndex {
 public:
  struct Token {
    qsizetype start = 0;
    qsizetype end = 0;
    JsonTokenKind kind = JsonTokenKind::literal;
    bool complete = true;
    // Strings only: the content is the value as it stands (`plain`), or decodes (`hasValue`).
    bool plain = false;
    bool hasValue = false;
  };

  // Brings the index to `text`. An unrelated text costs one full scan, like a fresh index. The
  // index keeps a copy of its own, changed in place with the text: it never holds on to the
  // caller's, which the caller may then change in place itself. `revision`, when given, names the
  // text's state uniquely in the process (an editor's revision): the same revision again is the
  // same text, and nothing is compared.
  void update(const QString& text, std::optional<std::uint64_t> revision = std::nullopt);

  const QString& text() const { return text_; }
  const std::vector<Token>& tokens() const { return tokens_; }
  // How many tokens open a container and how many are strings: bounds for what is built from
  // the tokens.
  std::size_t containerCount() const { return containers_; }
  std::size_t stringCount() const { return strings_; }

  // The decoded value of a string token (nothing for other kinds and for a string that does not
  // decode), and the same as a view of the text for a plain string.
  std::optional<QString> value(std::size_t index) const;
  std::optional<QStringView> plainValue(std::size_t index) const;

  // Counts the changes of the token list other than a change of one token's text that leaves
  // its kind and flags as they were; `retextedToken` names that one token (none when no such
  // change happened since the count last moved). Something built from the token kinds alone
  // stays valid while the count stands.
  std::uint64_t structureVersion() const { return structureVersion_; }
  std::optional<std::size_t> retextedToken() const { return retextedToken_; }

  // The first string token that starts before `offset` and ends there (unterminated) or just
  // after it (the offset stands before its closing quote).
  std::optional<std::size_t> stringEndingAt(qsizetype offset) const;

 private:
  Token tokenFor(const JsonTokenBounds& bounds) const;
  void rescan(const QString& text, qsizetype prefix, qsizetype suffix);
  void count(const Token* begin, const Token* end, int sign);
  void noteChange(const std::vector<Token>& cut, std::size_t keep, std::size_t reuse);

  QString text_;
  std::optional<std::uint64_t> revision_;
  std::vector<Token> tokens_;
  std::size_t containers_ = 0;
  std::size_t strings_ = 0;
  std::uint64_t structureVersion_ = 0;
  std::optional<std::size_t> retextedToken_;
};

}  // namespace tovik
