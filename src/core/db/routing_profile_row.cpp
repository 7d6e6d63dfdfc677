/*
 * Passes the conversion, text and hash of the routing profile records on to one shared table
 * descriptor.
 */
#include "core/db/routing_profile_row.h"

namespace tovik {

const RoutingProfileTable& RoutingProfileTable::instance() {
  // A function-local static, so it exists before its first use whatever the order of static
  // initialization.
  static const RoutingProfileTable table;
  return table;
}

RoutingProfileCompanion RoutingProfileData::toCompanion() const {
  return RoutingProfileTable::instance().toCompanion(*this);
}

QString RoutingProfileData::toString() const {
  return RoutingProfileTable::instance().describe(*this, QStringLiteral("RoutingProfileData"));
}

std::size_t qHash(const RoutingProfileData& record, std::size_t seed) {
  return RoutingProfileTable::instance().hash(record, seed);
}

RoutingProfileCompanion RoutingProfileCompanion::insert(const QString& name, const QString& data) {
  RoutingProfileCompanion row;
  // name and data are NOT NULL without a default, so an insert must bring them; advanced falls
  // back to 0 in the schema.
  row.name = name;
  row.data = data;
  return row;
}

QString RoutingProfileCompanion::toString() const {
  return RoutingProfileTable::instance().describe(*this, QStringLiteral("RoutingProfileCompanion"));
}

}  // namespace tovik
