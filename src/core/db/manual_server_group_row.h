#pragma once

// The manual_server_group table: one group of manual servers. Its row record, its partial row for inserts and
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

struct ManualServerGroupCompanion;

struct ManualServerGroupData {
  std::int64_t id = 0;
  QString name;
  std::int64_t sortOrder = 0;

  bool operator==(const ManualServerGroupData&) const = default;
  // The partial row with every slot present and holding this record's values.
  ManualServerGroupCompanion toCompanion() const;
  QString toString() const;
};

std::size_t qHash(const ManualServerGroupData& record, std::size_t seed = 0);

struct ManualServerGroupCompanion {
  Value<std::int64_t> id;
  Value<QString> name;
  Value<std::int64_t> sortOrder;

  // A new row: the required columns are the arguments; every other slot is absent.
  static ManualServerGroupCompanion insert(const QString& name);
  bool operator==(const ManualServerGroupCompanion&) const = default;
  QString toString() const;
};

class ManualServerGroupTable
    : public TableDescriptor<ManualServerGroupTable, ManualServerGroupData, ManualServerGroupCompanion> {
 public:
  static const ManualServerGroupTable& instance();
  static QString name() { return QStringLiteral("manual_server_group"); }
  static constexpr auto fields() {
    return std::make_tuple(
        column("id", &ManualServerGroupData::id, &ManualServerGroupCompanion::id),
        column("name", &ManualServerGroupData::name, &ManualServerGroupCompanion::name, true),
        column("sort_order", &ManualServerGroupData::sortOrder, &ManualServerGroupCompanion::sortOrder));
  }
};

}  // namespace tovik
