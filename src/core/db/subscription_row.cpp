/*
 * Sends the members of the record and the partial row to one shared SubscriptionTable, whose base
 * walks the column list for them. The base also calls the three hooks at the end. They treat only
 * the age secret key: unprotected after a read, protected before a write, and left out of
 * whole-row writes while unreadable.
 */
#include "core/db/subscription_row.h"

namespace tovik {

const SubscriptionTable& SubscriptionTable::instance() {
  static const SubscriptionTable table;
  return table;
}

SubscriptionCompanion SubscriptionData::toCompanion() const { return SubscriptionTable::instance().toCompanion(*this); }

QString SubscriptionData::toString() const {
  return SubscriptionTable::instance().describe(*this, QStringLiteral("SubscriptionData"));
}

std::size_t qHash(const SubscriptionData& record, std::size_t seed) {
  return SubscriptionTable::instance().hash(record, seed);
}

SubscriptionCompanion SubscriptionCompanion::insert(const QString& name, const QString& url,
                                                    const QDateTime& timestamp) {
  SubscriptionCompanion row;
  row.name = name;
  row.url = url;
  row.timestamp = timestamp;
  return row;
}

QString SubscriptionCompanion::toString() const {
  return SubscriptionTable::instance().describe(*this, QStringLiteral("SubscriptionCompanion"));
}

}  // namespace tovik

#include "core/db/age_key_protection.h"

namespace tovik {

void SubscriptionTable::adjustRead(SubscriptionData& record) {
  // A NULL column leaves the flag false, so a read sets it only when text was stored.
  if (!record.ageSecretKey) return;
  const AgeKeyProtection::Reading reading = AgeKeyProtection::read(*record.ageSecretKey);
  record.ageSecretKey = reading.key;
  record.ageSecretKeyUnreadable = reading.unreadable;
}

bool SubscriptionTable::keepsStored(const SubscriptionData& record, const QString& column) {
  // Once a new key is assigned the second test fails, so that key is written even while the flag
  // is still true.
  return record.ageSecretKeyUnreadable && !record.ageSecretKey && column == QLatin1String("age_secret_key");
}

void SubscriptionTable::adjustWrite(const QString& column, SqlValue& value) {
  if (column != QLatin1String("age_secret_key")) return;
  // NULL holds no string and passes through unchanged.
  if (const auto* key = std::get_if<QString>(&value)) value = AgeKeyProtection::protect(*key);
}

}  // namespace tovik
