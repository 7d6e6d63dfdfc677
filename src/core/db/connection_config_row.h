#pragma once

// The connection_config table: the one stored connection configuration (id always 1). Its row record, its partial row
// for inserts and updates, and its descriptor.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <tuple>

#include "core/db/table_descriptor.h"
#include "core/db/value.h"

namespace tovik {

struct ConnectionConfigCompanion;

struct ConnectionConfigData {
  std::int64_t id = 1;
  QString configurationJson = QStringLiteral("{}");

  bool operator==(const ConnectionConfigData&) const = default;
  // The partial row with every slot present and holding this record's values.
  ConnectionConfigCompanion toCompanion() const;
  QString toString() const;
};

std::size_t qHash(const ConnectionConfigData& record, std::size_t seed = 0);

struct ConnectionConfigCompanion {
  Value<std::int64_t> id;
  Value<QString> configurationJson;

  // A new row: the required columns are the arguments; every other slot is absent.
  static ConnectionConfigCompanion insert();
  bool operator==(const ConnectionConfigCompanion&) const = default;
  QString toString() const;
};

class ConnectionConfigTable
    : public TableDescriptor<ConnectionConfigTable, ConnectionConfigData, ConnectionConfigCompanion> {
 public:
  static const ConnectionConfigTable& instance();
  static QString name() { return QStringLiteral("connection_config"); }
  static constexpr auto fields() {
    return std::make_tuple(column("id", &ConnectionConfigData::id, &ConnectionConfigCompanion::id),
                           column("configuration_json", &ConnectionConfigData::configurationJson,
                                  &ConnectionConfigCompanion::configurationJson));
  }
};

}  // namespace tovik
