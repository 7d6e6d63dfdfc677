/*
 * Passes the conversion, text and hash of the group records on to one shared table descriptor.
 */
#include "core/db/manual_server_group_row.h"

namespace tovik {

const ManualServerGroupTable& ManualServerGroupTable::instance() {
  // Built on first use; C++ makes this initialization thread-safe, and the object is const
  // afterwards.
  static const ManualServerGroupTable table;
  return table;
}

ManualServerGroupCompanion ManualServerGroupData::toCompanion() const {
  return ManualServerGroupTable::instance().toCompanion(*this);
}

QString ManualServerGroupData::toString() const {
  return ManualServerGroupTable::instance().describe(*this, QStringLiteral("ManualServerGroupData"));
}

std::size_t qHash(const ManualServerGroupData& record, std::size_t seed) {
  return ManualServerGroupTable::instance().hash(record, seed);
}

ManualServerGroupCompanion ManualServerGroupCompanion::insert(const QString& name) {
  ManualServerGroupCompanion row;
  // The two slots left out have a source in the schema: AUTOINCREMENT for id, 0 for sort_order.
  row.name = name;
  return row;
}

QString ManualServerGroupCompanion::toString() const {
  return ManualServerGroupTable::instance().describe(*this, QStringLiteral("ManualServerGroupCompanion"));
}

}  // namespace tovik
