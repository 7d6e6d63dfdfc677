#pragma once

// The geo_data table: one routing-data source. Its row record, its partial row for inserts and
// updates, and its descriptor.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <tuple>

#include "core/db/table_descriptor.h"
#include "core/db/value.h"

namespace tovik {

struct GeoDataCompanion;

struct GeoDataData {
  std::int64_t id = 0;
  QString name;
  QString type;
  QString url;
  QDateTime timestamp;
  std::int64_t categoryCount = 0;
  std::int64_t ruleCount = 0;
  bool installed = true;

  bool operator==(const GeoDataData&) const = default;
  // The partial row with every slot present and holding this record's values.
  GeoDataCompanion toCompanion() const;
  QString toString() const;
};

std::size_t qHash(const GeoDataData& record, std::size_t seed = 0);

struct GeoDataCompanion {
  Value<std::int64_t> id;
  Value<QString> name;
  Value<QString> type;
  Value<QString> url;
  Value<QDateTime> timestamp;
  Value<std::int64_t> categoryCount;
  Value<std::int64_t> ruleCount;
  Value<bool> installed;

  // A new row: the required columns are the arguments; every other slot is absent.
  static GeoDataCompanion insert(const QString& name, const QString& type, const QString& url,
                                 const QDateTime& timestamp, std::int64_t categoryCount, std::int64_t ruleCount);
  bool operator==(const GeoDataCompanion&) const = default;
  QString toString() const;
};

class GeoDataTable : public TableDescriptor<GeoDataTable, GeoDataData, GeoDataCompanion> {
 public:
  static const GeoDataTable& instance();
  static QString name() { return QStringLiteral("geo_data"); }
  static constexpr auto fields() {
    return std::make_tuple(
        column("id", &GeoDataData::id, &GeoDataCompanion::id),
        column("name", &GeoDataData::name, &GeoDataCompanion::name, true),
        column("type", &GeoDataData::type, &GeoDataCompanion::type, true),
        column("url", &GeoDataData::url, &GeoDataCompanion::url, true),
        column("timestamp", &GeoDataData::timestamp, &GeoDataCompanion::timestamp, true),
        column("category_count", &GeoDataData::categoryCount, &GeoDataCompanion::categoryCount, true),
        column("rule_count", &GeoDataData::ruleCount, &GeoDataCompanion::ruleCount, true),
        column("installed", &GeoDataData::installed, &GeoDataCompanion::installed));
  }
};

}  // namespace tovik
