#include "service/servers/assets/server_asset_service.h"

#include <gtest/gtest.h>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "platform/secret_protector.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik::test {
namespace {

class PlainProtector : public SecretProtector {
 public:
  QByteArray protect(const QByteArray& clear) override { return clear; }
  std::optional<QByteArray> unprotect(const QByteArray& bytes) override { return bytes; }
};

class ServerAssetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<PlainProtector>());
    db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  }
  void TearDown() override {
    if (db_) runTask(db_->close());
  }

  ServerAssetService service() {
    return ServerAssetService(*db_, [this](std::vector<std::int64_t> ids) { pinged_.push_back(std::move(ids)); });
  }
  std::int64_t addRow(CoreConfigCompanion row) {
    CoreConfigDao dao(*db_);
    return runTask(dao.insertAssetRow(std::move(row)));
  }
  CoreConfigData row(std::int64_t id) {
    CoreConfigDao dao(*db_);
    return runTask(dao.searchRow(id)).value();
  }

  TempDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::vector<std::vector<std::int64_t>> pinged_;
};

TEST_F(ServerAssetTest, CopyLocalAddsAManualServerWithTheSuffix) {
  ServerAssetService assets = service();
  CoreConfigCompanion source = outboundCompanion(Json{{"protocol", "vless"}, {"tag", "Alpha"}});
  source.favorite = true;
  source.delay = 120;
  const std::int64_t sourceId = addRow(source);

  const std::int64_t copyId = runTask(assets.copyLocal(row(sourceId), QStringLiteral("copy")));
  const CoreConfigData copy = row(copyId);
  EXPECT_EQ(copy.name, QStringLiteral("Alpha \u00B7 copy"));
  EXPECT_EQ(readOutboundFromRow(copy)["tag"], "Alpha \u00B7 copy");
  EXPECT_EQ(copy.delay, 9000);
  EXPECT_EQ(copy.subId, 0);
  EXPECT_FALSE(copy.favorite);
  EXPECT_EQ(pinged_, (std::vector<std::vector<std::int64_t>>{{copyId}}));

  CoreConfigDao dao(*db_);
  runTask(dao.deleteRowsByIds({sourceId}));
  CoreConfigData gone = copy;
  gone.id = sourceId;
  try {
    runTask(assets.copyLocal(gone, QStringLiteral("copy")));
    ADD_FAILURE() << "a removed server was copied";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "Server no longer exists");
  }
}

TEST_F(ServerAssetTest, LoadAndFavorite) {
  ServerAssetService assets = service();
  const std::int64_t server = addRow(outboundCompanion(Json{{"protocol", "trojan"}, {"tag", "T"}}));
  CoreConfigCompanion broken = CoreConfigCompanion::insert(QStringLiteral("B"), QStringLiteral("outbound"), QString(), 9000, 0);
  broken.data = std::optional<QString>(QString::fromLatin1(QByteArray("[1, 2]").toBase64()));
  const std::int64_t brokenId = addRow(broken);
  CoreConfigCompanion raw = CoreConfigCompanion::insert(QStringLiteral("R"), QStringLiteral("raw"), QString(), 9000, 0);
  raw.data = std::optional<QString>(QString::fromLatin1(QByteArray("{}").toBase64()));
  const std::int64_t rawId = addRow(raw);

  EXPECT_EQ(parseJson(runTask(assets.load(server)).text.toStdString()), (Json{{"protocol", "trojan"}, {"tag", "T"}}));
  EXPECT_EQ(runTask(assets.load(brokenId)).text, QStringLiteral("[1, 2]")) << "an unreadable server shows its text";
  for (const std::int64_t id : {rawId, std::int64_t{9999}}) {
    EXPECT_THROW(runTask(assets.load(id)), FormatError) << id;
  }

  runTask(assets.favorite(server, true));
  runTask(assets.favorite(rawId, true));
  EXPECT_TRUE(row(server).favorite);
  EXPECT_FALSE(row(rawId).favorite);
  runTask(assets.favorite(server, false));
  EXPECT_FALSE(row(server).favorite);
}

TEST(ServerAssetHealth, MeasuredOutboundsOnly) {
  struct Case {
    const char* type;
    std::int64_t delay;
    bool healthy;
  };
  for (const Case& c : {Case{"outbound", 0, true}, Case{"outbound", 8999, true}, Case{"outbound", 12000, true},
                        Case{"outbound", 9000, false}, Case{"outbound", 10000, false}, Case{"outbound", 11000, false},
                        Case{"outbound", -1, false}, Case{"raw", 100, false}, Case{"Remnawave", 100, false}}) {
    CoreConfigData row;
    row.type = QString::fromLatin1(c.type);
    row.delay = c.delay;
    EXPECT_EQ(ServerAssetService::healthy(row), c.healthy) << c.type << " " << c.delay;
  }
}

}  // namespace
}  // namespace tovik::test
