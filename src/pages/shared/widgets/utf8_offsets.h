#pragma once

// The one place where code-editor byte positions (UTF-8) and the JSON text core's offsets
// (UTF-16 code units) meet. Built once per text; both directions clamp to the text and never
// land inside a character.

#include <QByteArray>
#include <QString>
#include <vector>

namespace tovik {

class Utf8Offsets {
 public:
  explicit Utf8Offsets(const QString& text);

  // The UTF-8 byte position of a UTF-16 offset (an offset between the halves of a surrogate
  // pair counts as the pair's start).
  qsizetype toUtf8(qsizetype utf16) const;
  // The UTF-16 offset of a UTF-8 byte position (a position inside a character counts as the
  // character's start).
  qsizetype toUtf16(qsizetype utf8) const;

  const QByteArray& utf8() const { return utf8_; }

 private:
  QByteArray utf8_;
  std::vector<qsizetype> utf8AtUtf16_;  // size text.size() + 1
  std::vector<qsizetype> utf16AtUtf8_;  // size utf8.size() + 1
};

}  // namespace tovik
