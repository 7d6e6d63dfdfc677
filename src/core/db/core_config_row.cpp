/*
 * Hands conversion, printing and hashing of full and partial rows to one shared table descriptor,
 * and builds the partial row that a new entry starts from.
 */
#include "core/db/core_config_row.h"

namespace tovik {

// Built on the first call and then shared; C++ runs that construction once even when several
// threads arrive together.
const CoreConfigTable& CoreConfigTable::instance() {
  static const CoreConfigTable table;
  return table;
}

CoreConfigCompanion CoreConfigData::toCompanion() const { return CoreConfigTable::instance().toCompanion(*this); }

QString CoreConfigData::toString() const {
  return CoreConfigTable::instance().describe(*this, QStringLiteral("CoreConfigData"));
}

std::size_t qHash(const CoreConfigData& record, std::size_t seed) {
  return CoreConfigTable::instance().hash(record, seed);
}

CoreConfigCompanion CoreConfigCompanion::insert(const QString& name, const QString& type, const QString& tags,
                                                std::int64_t delay, std::int64_t subId) {
  CoreConfigCompanion row;
  row.name = name;
  row.type = type;
  row.tags = tags;
  row.delay = delay;
  row.subId = subId;
  return row;
}

QString CoreConfigCompanion::toString() const {
  return CoreConfigTable::instance().describe(*this, QStringLiteral("CoreConfigCompanion"));
}

}  // namespace tovik
