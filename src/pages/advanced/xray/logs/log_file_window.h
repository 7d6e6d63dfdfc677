#pragma once

// The byte window of a followed log: at most its last mebibyte, starting at a line, decoded
// into lines on every publish. Pure functions, so the rules are tested without a file.

#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace tovik {

inline constexpr std::int64_t kLogWindowBytes = 1'048'576;

// Everything after the first line feed; empty when there is none or it is the last byte.
QByteArray dropPartialFirstLine(const QByteArray& bytes);

// Keeps at most the last kLogWindowBytes, dropping the partial line the cut leaves at the
// front; true when something was cut.
bool trimLogWindow(QByteArray& window);

// UTF-8 with malformed sequences replaced; lines end at "\n", "\r\n" or a lone "\r", and a
// terminator at the very end adds no empty line.
QStringList splitLogLines(const QByteArray& window);

// Whether a list dragged to `position` of `maxExtent` (pixels) keeps following its end: less
// than 48 pixels from it.
bool followsTailAt(double maxExtent, double position);

}  // namespace tovik
