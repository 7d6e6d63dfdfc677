/*
 * Turns routing-data values into the texts the pages show. A missing size or an invalid time
 * becomes a dash, any stored type other than exactly "ip" is labelled GeoSite, and times are
 * converted to local time.
 */
#include "pages/advanced/xray/geodata/geo_data_texts.h"

#include <QLocale>
#include <algorithm>

#include "core/tools/traffic_format.h"

namespace tovik {

QString geoDataFileName(const GeoDataData& row) { return row.name + QStringLiteral(".dat"); }

QString geoDataSizeText(std::optional<qint64> bytes) {
  if (!bytes) return QStringLiteral("\u2014");
  return formatTraffic(*bytes);
}

QString geoDataTimeText(const QDateTime& time, const QString& localeName) {
  if (!time.isValid()) return QStringLiteral("\u2014");
  const QDateTime local = time.toLocalTime();
  const QLocale locale(localeName);
  return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(local.time(), QStringLiteral("HH:mm"));
}

QString geoDataTypeLabel(const QString& storedType) {
  return storedType == QLatin1String("ip") ? QStringLiteral("GeoIP") : QStringLiteral("GeoSite");
}

QString geoDataErrorLine(const GeoDataData& row, const QString& message) {
  return geoDataFileName(row) + QStringLiteral(": ") + message;
}

// Control characters, line separators and direction controls, which could reorder the text around
// them, become one space each, so the length stays the same. With limit 60, a text of 75
// characters gives 60 plus the ellipsis, or 59 plus it when the cut would split a surrogate pair.
QString oneLineText(const QString& text, int limit) {
  QString out = text.left(limit);
  // Never end on half of a surrogate pair.
  if (text.size() > limit && !out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const bool bidiControl = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
        bidiControl) {
      c = QLatin1Char(' ');
    }
  }
  if (text.size() > limit) out += QStringLiteral("\u2026");
  return out;
}

int categoryRowHeight(int measuredFirstRow) { return std::max(kMinCategoryRowHeight, measuredFirstRow); }

}  // namespace tovik
