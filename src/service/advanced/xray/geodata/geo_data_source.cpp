/*
 * Tells the two built-in sources from custom ones by row id, and builds the download address, rule
 * reference and display host from a row's fields. Ids below 1 are reserved, so a row there must
 * match a built-in entry exactly, while custom rows may not take the built-in names.
 */
#include "service/advanced/xray/geodata/geo_data_source.h"

#include <QUrl>

#include "core/errors/errors.h"

namespace tovik {

QString DefaultGeoDataSource::url() const {
  return QStringLiteral("https://") + QString::fromLatin1(kDefaultGeoDataHost) + QString::fromLatin1(path);
}

void checkDefaultRows(const std::vector<GeoDataData>& rows) {
  for (const GeoDataData& row : rows) {
    if (row.id < 1) {
      bool matches = false;
      for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
        if (source.id == row.id) {
          // An id of 0 or -3 finds no entry, so matches stays false and the row is refused.
          matches = row.name == QString::fromLatin1(source.name) &&
                    row.type == QString::fromLatin1(geoDataTypeCode(source.type));
        }
      }
      if (!matches) throw StateError(kReservedIdentityOccupied);
    } else {
      const QString lower = row.name.toLower();
      if (lower == QStringLiteral("geoip") || lower == QStringLiteral("geosite"))
        throw StateError(kReservedIdentityOccupied);
    }
  }
}

QString GeoDataFile::reference(const QString& code) const {
  // A row named custom with id 5 and code cn gives "ext:custom.dat:cn".
  if (row.id == -1 || row.id == -2) return row.name + ':' + code;
  return QStringLiteral("ext:") + row.name + QStringLiteral(".dat:") + code;
}

QString GeoDataFile::sourceHost() const {
  const QUrl url(row.url, QUrl::StrictMode);
  return url.isValid() ? url.host() : row.url;
}

}  // namespace tovik
