#include "pages/connect/home_group_rules.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

#include "pages/servers/usage/usage_rules.h"

namespace tovik {

bool headerControlsBeside(int width, bool compact, int controlSize) {
  return width >= (compact ? 3 * controlSize + 80 : 2 * controlSize + 128);
}

QString compactMetaLine(const AppLocalizations& texts, const std::optional<QDateTime>& checked, const QDateTime& now,
                        std::optional<int> intervalHours, std::optional<qint64> rowCount) {
  QStringList parts;
  if (checked && checked->isValid()) {
    const bool today = checked->toLocalTime().date() == now.toLocalTime().date();
    parts << formatDateSkeleton(texts.localeName(), *checked, today ? DateSkeleton::Hm : DateSkeleton::Md);
  }
  if (intervalHours) parts << texts.prototypeUpdatesEveryHours(*intervalHours);
  if (rowCount) parts << texts.prototypeServerCount(*rowCount);
  return parts.join(QStringLiteral(" | "));
}

ClampedText clampToLines(const QString& text, const QFont& font, int width, int lines) {
  if (width <= 0 || lines <= 0) return {text, false};
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList kept;
  bool more = false;
  int last = 0;
  for (int n = 0;; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (n == lines) {
      more = true;
      break;
    }
    kept << text.mid(line.textStart(), line.textLength());
    last = line.textStart();
  }
  layout.endLayout();
  if (!more) return {text, false};
  // The last kept line takes the rest, cut with "…".
  const QFontMetrics metrics(font);
  kept.back() = metrics.elidedText(text.mid(last).simplified(), Qt::ElideRight, width);
  for (QString& line : kept) line = line.trimmed();
  return {kept.join(QLatin1Char('\n')), true};
}

}  // namespace tovik
