/*
 * Turns short test calls into stored server, provider and subscription rows. The add helpers fill
 * a companion and run the DAO's task to its end, so the row exists when they return.
 * Configurations go into a row's data as base64 text. Ids link the rows: the one addSubscription
 * returns serves as subId for addServer, addServers and addProvider.
 */
#pragma once

// A real database on a temporary file with helpers that store servers, provider profiles and
// subscriptions the way the application stores them.

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <string>
#include <vector>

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
  // `count` servers named prefix and their number, written in one transaction; their ids in order.
  std::vector<std::int64_t> addServers(int count, std::int64_t subId = 0, const std::string& prefix = "server ") {
    std::vector<CoreConfigCompanion> rows;
    for (int i = 0; i < count; ++i) {
      const std::string tag = prefix + std::to_string(i);
      // The delay cycles through 100 to 499: index 0 gets 100, index 399 gets 499 and index 400
      // gets 100 again.
      CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                            QStringLiteral("vless"), 100 + i % 400, subId);
      row.data = std::optional<QString>(base64(encodeSingleOutbound(
          {{"protocol", "vless"},
           {"tag", tag},
           {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}})));
      rows.push_back(std::move(row));
    }
    // The new ids are found by difference: those listed before the insert are left out of the
    // listing after it. Rows a test stored earlier therefore stay out of the result, and the ids
    // follow the listing's order.
    std::vector<std::int64_t> before;
    for (const CoreConfigData& row : run(CoreConfigDao(db()).allServerAndProviderRows())) before.push_back(row.id);
    run(CoreConfigDao(db()).insertRows(std::move(rows)));
    std::vector<std::int64_t> ids;
    for (const CoreConfigData& row : run(CoreConfigDao(db()).allServerAndProviderRows())) {
      if (std::find(before.begin(), before.end(), row.id) == before.end()) ids.push_back(row.id);
    }
    return ids;
  }
  // Writes a new latency into a stored server, as a latency batch does.
  void setDelay(std::int64_t id, std::int64_t delay) {
    // The id must belong to a stored row, because the search result is dereferenced at once. The
    // whole row is read and written back, so its other columns keep their values.
    CoreConfigData row = *run(CoreConfigDao(db()).searchRow(id));
    row.delay = delay;
    run(CoreConfigDao(db()).updateRow(row));
  }
  std::int64_t addBrokenServer(const std::string& tag) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                          QStringLiteral("vless"), 100, 0);
    // The base64 itself is valid, so decoding succeeds and the failure comes only when the text is
    // parsed as JSON.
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
    // The config is stored as given, without encodeSingleOutbound, so a test can pass any text.
    row.data = std::optional<QString>(base64(config));
    return run(CoreConfigDao(db()).insertRow(row));
  }
};

}  // namespace tovik::test
