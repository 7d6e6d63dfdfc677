#pragma once

// How the routing-data pages write a source: its file name, size, update time and type, the
// one-line form of texts that come from outside, and the height of a category row.

#include <QDateTime>
#include <QString>
#include <optional>

#include "core/db/geo_data_row.h"

namespace tovik {

// The row's name followed by ".dat".
QString geoDataFileName(const GeoDataData& row);
// The size in binary units, or "—" when it is unknown.
QString geoDataSizeText(std::optional<qint64> bytes);
// The local time as the locale's short numeric date, a blank and the 24-hour hours and minutes.
QString geoDataTimeText(const QDateTime& time, const QString& localeName);
// "GeoIP" for the stored type "ip", else "GeoSite" (fixed names, not translated).
QString geoDataTypeLabel(const QString& storedType);
// "<file name>: <message>", the form of every error line under a section.
QString geoDataErrorLine(const GeoDataData& row, const QString& message);

// A text from a downloaded file or address shown on one line: line breaks and other control
// characters become blanks and anything past `limit` characters is cut with an ellipsis, so a
// hostile category name cannot stretch or break the list.
QString oneLineText(const QString& text, int limit = 160);

// Every category row is as tall as the first one measured, and never lower than this.
inline constexpr int kMinCategoryRowHeight = 66;
int categoryRowHeight(int measuredFirstRow);

}  // namespace tovik
