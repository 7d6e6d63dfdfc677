#pragma once

// The one place where code-editor byte positions (UTF-8) and the JSON text core's offsets
// (UTF-16 code units) meet. Both directions clamp to the text and never land inside a
// character. Nothing is built up front: the editor converts one or two positions per keystroke
// on texts of several megabytes, so each conversion walks the text up to its position (runs of
// ASCII a block at a time) instead of building tables of the whole text.

#include <QByteArray>
#include <QString>

namespace tovik {

class Utf8Offsets {
 public:
  // Shares the text; nothing is copied.
  explicit Utf8Offsets(const QString& text);

  // The UTF-8 byte position of a UTF-16 offset (an offset between the halves of a surrogate
  // pair counts as the pair's start).
  qsizetype toUtf8(qsizetype utf16) const;
  // The UTF-16 offset of a UTF-8 byte position (a position inside a character counts as the
  // character's start).
  qsizetype toUtf16(qsizetype utf8) const;

  // The text as the code editor holds it (a lone surrogate becomes U+FFFD, 3 bytes); encoded on
  // each call.
  QByteArray utf8() const;

 private:
  QString text_;
};

}  // namespace tovik
