#pragma once

// A real database on a temporary file with helpers that store servers, provider profiles and
// subscriptions the way the application stores them.

#include <QByteArray>
#include <QDateTime>
#include <string>

#include "core/db/db_test_support.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik::test {

class StoredServersTest : public DbTest {
 protected:
  static QString base64(const std::string& text) {
    return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
  }
  std::int64_t addServer(const std::string& tag, std::int64_t subId = 0, std::int64_t delay = 100) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                          QStringLiteral("vless"), delay, subId);
    row.data = std::optional<QString>(base64(encodeSingleOutbound(
        {{"protocol", "vless"},
         {"tag", tag},
         {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}})));
    return run(CoreConfigDao(db()).insertRow(row));
  }
  std::int64_t addBrokenServer(const std::string& tag) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                          QStringLiteral("vless"), 100, 0);
    row.data = std::optional<QString>(base64("not json"));
    return run(CoreConfigDao(db()).insertRow(row));
  }
  std::int64_t addSubscription(const QString& mode) {
    SubscriptionCompanion sub = SubscriptionCompanion::insert(
        QStringLiteral("sub"), QStringLiteral("https://127.0.0.1/s"), QDateTime::currentDateTimeUtc());
    sub.mode = mode;
    return run(SubscriptionDao(db()).insertRow(sub));
  }
  std::int64_t addProvider(std::int64_t subId, const std::string& config = R"({"outbounds":[]})") {
    CoreConfigCompanion row =
        CoreConfigCompanion::insert(QStringLiteral("Provider"), QStringLiteral("Remnawave"), QString(), 9000, subId);
    row.data = std::optional<QString>(base64(config));
    return run(CoreConfigDao(db()).insertRow(row));
  }
};

}  // namespace tovik::test
