/*
 * The record and the partial row hand conversion, text and hashing to one shared GeoDataTable, so
 * these all rest on the same column list.
 */
#include "core/db/geo_data_row.h"

namespace tovik {

const GeoDataTable& GeoDataTable::instance() {
  // Built on the first call; the language initialises a local static once even when several
  // threads arrive together.
  static const GeoDataTable table;
  return table;
}

GeoDataCompanion GeoDataData::toCompanion() const { return GeoDataTable::instance().toCompanion(*this); }

QString GeoDataData::toString() const {
  return GeoDataTable::instance().describe(*this, QStringLiteral("GeoDataData"));
}

std::size_t qHash(const GeoDataData& record, std::size_t seed) { return GeoDataTable::instance().hash(record, seed); }

GeoDataCompanion GeoDataCompanion::insert(const QString& name, const QString& type, const QString& url,
                                          const QDateTime& timestamp, std::int64_t categoryCount,
                                          std::int64_t ruleCount) {
  // id and installed are left absent; a caller that needs a fixed id, as a built-in source does,
  // sets it on the returned row.
  GeoDataCompanion row;
  row.name = name;
  row.type = type;
  row.url = url;
  row.timestamp = timestamp;
  row.categoryCount = categoryCount;
  row.ruleCount = ruleCount;
  return row;
}

QString GeoDataCompanion::toString() const {
  return GeoDataTable::instance().describe(*this, QStringLiteral("GeoDataCompanion"));
}

}  // namespace tovik
