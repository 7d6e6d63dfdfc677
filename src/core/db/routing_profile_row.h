#pragma once

// The routing_profile table: one custom routing profile. Its row record, its partial row for inserts and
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

struct RoutingProfileCompanion;

struct RoutingProfileData {
  std::int64_t id = 0;
  QString name;
  bool advanced = false;
  QString data;

  bool operator==(const RoutingProfileData&) const = default;
  // The partial row with every slot present and holding this record's values.
  RoutingProfileCompanion toCompanion() const;
  QString toString() const;
};

std::size_t qHash(const RoutingProfileData& record, std::size_t seed = 0);

struct RoutingProfileCompanion {
  Value<std::int64_t> id;
  Value<QString> name;
  Value<bool> advanced;
  Value<QString> data;

  // A new row: the required columns are the arguments; every other slot is absent.
  static RoutingProfileCompanion insert(const QString& name, const QString& data);
  bool operator==(const RoutingProfileCompanion&) const = default;
  QString toString() const;
};

class RoutingProfileTable : public TableDescriptor<RoutingProfileTable, RoutingProfileData, RoutingProfileCompanion> {
 public:
  static const RoutingProfileTable& instance();
  static QString name() { return QStringLiteral("routing_profile"); }
  static constexpr auto fields() {
    return std::make_tuple(column("id", &RoutingProfileData::id, &RoutingProfileCompanion::id),
                           column("name", &RoutingProfileData::name, &RoutingProfileCompanion::name, true),
                           column("advanced", &RoutingProfileData::advanced, &RoutingProfileCompanion::advanced),
                           column("data", &RoutingProfileData::data, &RoutingProfileCompanion::data, true));
  }
};

}  // namespace tovik
