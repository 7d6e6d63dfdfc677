// The subscription debug document: asked for first, then the subscription and every row, with
// the age secret key represented only by its presence.
#include <gtest/gtest.h>

#include "core/tools/json.h"
#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_debug_export.h"
#include "subscription_db_support.h"

namespace tovik::test {
namespace {

class DebugExportTest : public SubscriptionDbTest {
 protected:
  // The callback stands in for the device id lookup and counts its runs, so a test can tell
  // whether the id was read. A coroutine lambda reaches its captures through the closure object,
  // so that object and this fixture must outlive the running task.
  SubscriptionDebugExport exporter() {
    return SubscriptionDebugExport(db(), [this]() -> QCoro::Task<QString> {
      ++deviceReads_;
      co_return QStringLiteral("device-9");
    });
  }
  int deviceReads_ = 0;
  AppLocalizationsEn en_;
};

TEST_F(DebugExportTest, NothingIsReadOrMadeUnlessTheUserConfirms) {
  const auto id = addSubscription(QStringLiteral("P"), QStringLiteral("https://p.example/sub?token=secret"));
  const SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
  QString shownWarning;
  // Keeps the warning text by reference before refusing, so the string must still exist when the
  // task runs.
  auto decline = [&shownWarning](QString, QString warning) -> QCoro::Task<bool> {
    shownWarning = warning;
    co_return false;
  };
  auto exportDoc = exporter();
  EXPECT_EQ(run(exportDoc.exportConfirmed(row, en_, decline)), std::nullopt);
  // The refusal comes before the device id is looked up; asking after collecting the data would
  // leave a count of 1 here.
  EXPECT_EQ(deviceReads_, 0);
  EXPECT_TRUE(shownWarning.contains(QStringLiteral("address"))) << shownWarning.toStdString();
  EXPECT_TRUE(shownWarning.contains(QStringLiteral("credentials"))) << shownWarning.toStdString();
  // An empty callback counts as a refusal: with nobody to ask, no document is made.
  EXPECT_EQ(run(exportDoc.exportConfirmed(row, en_, {})), std::nullopt);
}

TEST_F(DebugExportTest, DocumentHoldsTheSubscriptionAndEveryRowButNeverTheKey) {
  const auto id = addSubscription(QStringLiteral("P"), QStringLiteral("https://p.example/sub"));
  SubscriptionDao dao(db());
  SubscriptionData row = *run(dao.searchRow(id));
  row.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1SECRETVALUE");
  row.agePublicKey = QStringLiteral("age1public");
  row.totalBytes = 100;
  row.userInfoUpdatedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
  run(dao.updateRow(row));
  // Read back after the update, so the export works on the row as the database holds it.
  row = *run(dao.searchRow(id));

  // Three kinds of stored data follow: base64 of JSON, text that is not base64, and no data. They
  // come out as a parsed object, the unchanged text and null, so one garbled row does not stop the
  // export.
  const QByteArray outbound = QByteArray(R"({"outbounds":[{"protocol":"trojan"}]})").toBase64();
  addServer(QStringLiteral("good"), id, QStringLiteral("outbound"), QString::fromLatin1(outbound));
  addServer(QStringLiteral("garbled"), id, QStringLiteral("outbound"), QStringLiteral("%%%not base64"));
  addServer(QStringLiteral("empty"), id, QStringLiteral("Remnawave"), std::nullopt);

  auto accept = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
  auto exportDoc = exporter();
  const auto text = run(exportDoc.exportConfirmed(row, en_, accept));
  ASSERT_TRUE(text);
  // The search uses a fragment of the key, so a partly masked key would be caught as well.
  EXPECT_FALSE(text->contains(QStringLiteral("SECRETVALUE")));
  const Json document = parseJson(text->toStdString());

  std::vector<std::string> keys;
  // The order is part of the check. Sorted keys would put "configs" first, so the JSON type has to
  // keep insertion order, both when writing and when parsing here.
  for (const auto& item : document.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"exportedAt", "source", "configs"}));
  const Json& source = document["source"];
  std::vector<std::string> sourceKeys;
  for (const auto& item : source.items()) sourceKeys.push_back(item.key());
  EXPECT_EQ(sourceKeys,
            (std::vector<std::string>{"id", "name", "url", "panel", "mode", "ageKeyPair", "agePublicKey", "hwidEnabled",
                                      "hwid", "timestamp", "profileTitle", "supportUrl", "announce", "plan"}));
  EXPECT_EQ(source["ageKeyPair"], true);
  EXPECT_EQ(source["agePublicKey"], "age1public");
  EXPECT_EQ(source["hwid"], "device-9");
  EXPECT_TRUE(source["profileTitle"].is_null());
  EXPECT_EQ(source["plan"]["totalBytes"], 100);
  // An unset figure is written as null and keeps its key, which tells "not sent" apart from 0.
  EXPECT_TRUE(source["plan"]["uploadBytes"].is_null());
  // The time was built without a time zone, so it is local time and is written without an offset
  // or "Z".
  EXPECT_EQ(source["plan"]["userInfoUpdatedAt"], "2026-01-02T03:04:05.000");

  const Json& configs = document["configs"];
  // An assertion that ends the test, since the lines below index the array.
  ASSERT_EQ(configs.size(), 3u);
  EXPECT_EQ(configs[0]["data"], parseJson(R"({"outbounds":[{"protocol":"trojan"}]})"));
  EXPECT_EQ(configs[1]["data"], "%%%not base64");
  EXPECT_TRUE(configs[2]["data"].is_null());
  // Tags are treated differently from the unset figures above: this row has no such key, not even
  // with null.
  EXPECT_FALSE(configs[0].contains("tags"));
  EXPECT_EQ(configs[0]["delay"], 9000);
  // The document is the two-space form.
  EXPECT_TRUE(text->startsWith(QStringLiteral("{\n  \"exportedAt\": ")));
}

}  // namespace
}  // namespace tovik::test
