#pragma once

// Plain rules of a subscription card's header in the compact layout: the one-line meta text
// under the name and the announcement cut to three lines.

#include <QDateTime>
#include <QFont>
#include <QString>
#include <optional>

#include "l10n/app_localizations.h"

namespace tovik {

// The size of the header's controls on the desktop (the platforms with a larger tap target use
// theirs, never less).
inline constexpr int kHeaderControlSize = 32;

// Whether a subscription card's controls stand beside its name line at this header width, or
// move under it: beside from twice the control size plus 128 px on (three times plus 80 px in
// the compact layout, which also holds "Send logs").
bool headerControlsBeside(int width, bool compact, int controlSize = kHeaderControlSize);

// The last check's local time ("Hm" when it was today, else "Md"), the update interval and,
// when given, the row count, joined with " | ".
QString compactMetaLine(const AppLocalizations& texts, const std::optional<QDateTime>& checked, const QDateTime& now,
                        std::optional<int> intervalHours, std::optional<qint64> rowCount);

// The text as it fits in three lines of `width` in `font`, the third cut with "…" when more
// would follow; more: it did not fit.
struct ClampedText {
  QString text;
  bool more = false;
};
ClampedText clampToLines(const QString& text, const QFont& font, int width, int lines = 3);

}  // namespace tovik
