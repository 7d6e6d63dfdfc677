/*
 * Forwards conversion, text and hashing of both row types to the one shared table descriptor, so a
 * column is described in a single place.
 */
#include "core/db/connection_config_row.h"

namespace tovik {

const ConnectionConfigTable& ConnectionConfigTable::instance() {
  // Built on the first call; C++ guarantees one initialization even when threads arrive together.
  static const ConnectionConfigTable table;
  return table;
}

ConnectionConfigCompanion ConnectionConfigData::toCompanion() const {
  return ConnectionConfigTable::instance().toCompanion(*this);
}

QString ConnectionConfigData::toString() const {
  return ConnectionConfigTable::instance().describe(*this, QStringLiteral("ConnectionConfigData"));
}

std::size_t qHash(const ConnectionConfigData& record, std::size_t seed) {
  return ConnectionConfigTable::instance().hash(record, seed);
}

// No column is required, so both slots start absent.
ConnectionConfigCompanion ConnectionConfigCompanion::insert() { return {}; }

QString ConnectionConfigCompanion::toString() const {
  return ConnectionConfigTable::instance().describe(*this, QStringLiteral("ConnectionConfigCompanion"));
}

}  // namespace tovik
