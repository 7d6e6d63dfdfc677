/*
 * Cuts raw log bytes to a bounded window that starts at a line, splits the window into text lines,
 * and decides whether a scrolled list still counts as being at its end.
 */
#include "pages/advanced/xray/logs/log_file_window.h"

#include <QString>
#include <algorithm>

namespace tovik {

namespace {
constexpr double kFollowThreshold = 48;
}

QByteArray dropPartialFirstLine(const QByteArray& bytes) {
  const qsizetype newline = bytes.indexOf('\n');
  if (newline < 0 || newline == bytes.size() - 1) return {};
  return bytes.mid(newline + 1);
}

bool trimLogWindow(QByteArray& window) {
  if (window.size() <= kLogWindowBytes) return false;
  window = dropPartialFirstLine(window.right(kLogWindowBytes));
  return true;
}

QStringList splitLogLines(const QByteArray& window) {
  // fromUtf8 replaces malformed sequences with U+FFFD instead of failing.
  const QString text = QString::fromUtf8(window);
  QStringList lines;
  if (text.isEmpty()) return lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != u'\n' && c != u'\r') continue;
    lines << text.mid(start, i - start);
    // Takes "\r\n" as one terminator: "a\r\nb" gives "a" and "b", with no empty line between them.
    if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  if (start < size) lines << text.mid(start);
  return lines;
}

// With maxExtent 1000, position 953 follows (47 left) and 952 does not; a position past the end
// counts as 0 left.
bool followsTailAt(double maxExtent, double position) { return std::max(0.0, maxExtent - position) < kFollowThreshold; }

}  // namespace tovik
