#pragma once

// The tokens of one JSON text, kept between requests: when the text changes, only the stretch
// from the first changed code unit to the point where the lexer falls back in step with the old
// tokens is cut again. An editor that asks after every keystroke on a large document pays for
// the few lines around the edit rather than for the whole text. The tokens are always exactly
// those `scanJsonTokens` gives for the current text; values are decoded only on request.
//
// The list keeps a gap where the last edit was made, and the tokens after the gap keep their
// offsets as they were with a shift that applies to all of them: an edit moves the gap from the
// last edit's place to its own and changes nothing beyond it, so typing costs the tokens
// between one keystroke and the next, not every token after the caret.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/tools/json_tokens/json_text_edit.h"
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
  // same text, and nothing is compared. `recentEdits`, the latest edits of the text in order,
  // bring the index forward from its own revision when they reach back to it, without comparing
  // the texts; otherwise, or when they do not lead to `text`, the texts are compared.
  void update(const QString& text, std::optional<std::uint64_t> revision = std::nullopt,
              std::span<const JsonTextEdit> recentEdits = {});

  const QString& text() const { return text_; }
  std::size_t size() const { return slots_.size() - (gapEnd_ - gapStart_); }
  Token token(std::size_t index) const {
    if (index < gapStart_) return slots_[index];
    Token t = slots_[index + (gapEnd_ - gapStart_)];
    t.start += tailShift_;
    t.end += tailShift_;
    return t;
  }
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
  // Counts the changes of one token's text that leave the count above standing.
  std::uint64_t retextCount() const { return retextCount_; }

  // The first string token that starts before `offset` and ends there (unterminated) or just
  // after it (the offset stands before its closing quote).
  std::optional<std::size_t> stringEndingAt(qsizetype offset) const;

  // Moves the gap to `offset`, where edits are expected (the caret): the first edit there then
  // moves no tokens. Costs the tokens between the gap and the offset; meant for a worker that
  // prepares the index while nothing else uses it.
  void expectEditsAt(qsizetype offset) { moveGap(firstEndingFrom(offset)); }

 private:
  Token tokenFor(const JsonTokenBounds& bounds) const;
  // Brings in the edits after the index's revision; false when they do not reach back to it or
  // do not fit the text they are said to change (the index is then left for a comparison).
  bool applyEdits(std::span<const JsonTextEdit> recentEdits);
  // `removed` code units at `at` give way to `inserted`, and the tokens around follow.
  void splice(qsizetype at, qsizetype removed, QStringView inserted);
  void rebuild(QStringView text);
  // The first token whose end is not below `offset`.
  std::size_t firstEndingFrom(qsizetype offset) const;
  void moveGap(std::size_t to);
  void replaceTokens(std::size_t from, std::size_t count, const std::vector<Token>& with);
  void count(const Token& token, int sign);
  void noteChange(const std::vector<Token>& cut, std::size_t keep, std::size_t reuse);

  QString text_;
  std::optional<std::uint64_t> revision_;
  // The tokens in order, with a gap at [gapStart_, gapEnd_): those after it are stored with
  // their offsets less `tailShift_`.
  std::vector<Token> slots_;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
  qsizetype tailShift_ = 0;
  std::size_t containers_ = 0;
  std::size_t strings_ = 0;
  std::uint64_t structureVersion_ = 0;
  std::optional<std::size_t> retextedToken_;
  std::uint64_t retextCount_ = 0;
};

}  // namespace tovik
