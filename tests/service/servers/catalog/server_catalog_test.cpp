#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QThreadPool>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <thread>

#include "core/async/run_in_pool.h"
#include "core/db/app_database.h"
#include "core/db/subscription_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/servers/catalog/server_catalog_watch.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

CoreConfigData outboundRow(std::int64_t id, const Json& outbound, std::int64_t subId = 0, std::int64_t delay = 9000,
                           const std::optional<std::string>& description = std::nullopt) {
  const CoreConfigCompanion companion = outboundCompanion(outbound, description);
  CoreConfigData row;
  row.id = id;
  row.name = *companion.name;
  row.type = QStringLiteral("outbound");
  row.tags = *companion.tags;
  row.data = *companion.data;
  row.delay = delay;
  row.subId = subId;
  return row;
}

CoreConfigData named(std::int64_t id, const std::string& name, std::int64_t subId = 0, std::int64_t delay = 9000) {
  return outboundRow(id, Json{{"protocol", "vless"}, {"tag", name}}, subId, delay);
}

CoreConfigData providerRow(std::int64_t id, std::int64_t subId, const QString& name = QStringLiteral("Provider")) {
  CoreConfigData row;
  row.id = id;
  row.name = name;
  row.type = QStringLiteral("Remnawave");
  const Json config = {{"outbounds", Json::array()}, {"meta", {{"serverDescription", " Fast lane "}}}};
  row.data = QString::fromUtf8(QByteArray::fromStdString(config.dump()).toBase64());
  row.subId = subId;
  return row;
}

SubscriptionData source(std::int64_t id, const char* mode) {
  SubscriptionData data;
  data.id = id;
  data.mode = QString::fromLatin1(mode);
  return data;
}

template <typename Rows>
std::vector<std::int64_t> ids(const Rows& rows) {
  std::vector<std::int64_t> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

TEST(ServerDisplayTest, LabelsRows) {
  const std::string description = QByteArray("Near").toBase64(QByteArray::Base64UrlEncoding).toStdString();
  CoreConfigData unreadable = named(5, "x");
  unreadable.name = QStringLiteral("\U0001F525 Broken");
  unreadable.data = QStringLiteral("not base64!");
  struct Case {
    CoreConfigData row;
    ServerDisplay display;
  } cases[] = {
      {outboundRow(1, Json{{"protocol", "vless"},
                           {"tag", "\U0001F1E9\U0001F1EA  Berlin"},
                           {"streamSettings", {{"network", "tcp"}, {"security", "reality"}}}}),
       {QStringLiteral("Berlin"), QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("VLESS | TCP | REALITY"), true,
        QStringLiteral("outbound"), QString()}},
      {outboundRow(2, Json{{"protocol", "trojan"}, {"tag", "Paris?serverDescription=" + description}}),
       {QStringLiteral("Paris"), QString(), QStringLiteral("TROJAN"), true, QStringLiteral("outbound"),
        QStringLiteral("Near")}},
      {outboundRow(3, Json{{"protocol", "trojan"}, {"tag", "Rome"}}, 0, 9000, std::string("Stored")),
       {QStringLiteral("Rome"), QString(), QStringLiteral("TROJAN"), true, QStringLiteral("outbound"),
        QStringLiteral("Stored")}},
      {unreadable,
       {QStringLiteral("Broken"), QStringLiteral("\U0001F525"), QString(), false, QStringLiteral("outbound"),
        QString()}},
      {providerRow(4, 9, QStringLiteral("\u2B50 Plan")),
       {QStringLiteral("Plan"), QStringLiteral("\u2B50"), QString(), true, QStringLiteral("Remnawave"),
        QStringLiteral("Fast lane")}},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerDisplay::fromRow(c.row), c.display) << c.row.id;
  EXPECT_EQ(splitLeadingIcon(QStringLiteral("Plain")), std::make_pair(QString(), QStringLiteral("Plain")));
}

// The icon is a flag (exactly two regional-indicator letters) or else the longest run of
// pictographs, joiners, selectors and skin tones, read in code points; white space after it goes.
TEST(ServerDisplayTest, SplitsLeadingIcons) {
  const QString lone = QString(QChar(0xD83C));
  const struct Case {
    const char* what;
    QString text;
    QString icon;
    QString rest;
  } cases[] = {
      {"flag", QStringLiteral("\U0001F1E9\U0001F1EA Berlin"), QStringLiteral("\U0001F1E9\U0001F1EA"),
       QStringLiteral("Berlin")},
      {"a flag is two letters only", QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB x"),
       QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1EB x")},
      {"one letter is a pictograph run", QStringLiteral("\U0001F1E9x"), QStringLiteral("\U0001F1E9"),
       QStringLiteral("x")},
      {"joined with selector and skin tone", QStringLiteral("\U0001F468\u200D\U0001F4BB\U0001F3FD\uFE0F  Dev"),
       QStringLiteral("\U0001F468\u200D\U0001F4BB\U0001F3FD\uFE0F"), QStringLiteral("Dev")},
      {"symbol blocks", QStringLiteral("\u2615\u231A\u2B50\u27BF\u2300 Cafe"),
       QStringLiteral("\u2615\u231A\u2B50\u27BF\u2300"), QStringLiteral("Cafe")},
      {"unicode spaces after the icon", QStringLiteral("\U0001F525\u00A0\u3000\tHot"), QStringLiteral("\U0001F525"),
       QStringLiteral("Hot")},
      {"only an icon", QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1E9\U0001F1EA"), QString()},
      {"keycap after a digit is no icon", QStringLiteral("1\uFE0F\u20E3 One"), QString(),
       QStringLiteral("1\uFE0F\u20E3 One")},
      {"beyond the pictograph range", QStringLiteral("\U0001FB00 Box"), QString(), QStringLiteral("\U0001FB00 Box")},
      {"just before a symbol block", QStringLiteral("\u22FF Math"), QString(), QStringLiteral("\u22FF Math")},
      {"a lone surrogate first", lone + QStringLiteral("x"), QString(), lone + QStringLiteral("x")},
      {"a lone surrogate later keeps the text whole", QStringLiteral("\U0001F525 a") + lone, QString(),
       QStringLiteral("\U0001F525 a") + lone},
  };
  for (const Case& c : cases) {
    const auto [icon, rest] = splitLeadingIcon(c.text);
    EXPECT_EQ(icon, c.icon) << c.what;
    EXPECT_EQ(rest, c.rest) << c.what;
  }
}

TEST(ServerCatalogTest, ActiveRowsAndOrders) {
  const std::vector<SubscriptionData> sources{source(1, "appManaged"), source(2, "providerManaged")};
  CoreConfigData unreadable = named(9, "z");
  unreadable.data = QStringLiteral("%%%");
  const std::vector<CoreConfigData> rows{
      named(1, "b", 1, 300),     // measured
      named(2, "A", 0, 9000),    // untested, manual
      named(3, "c", 2, 50),      // outbound of a provider-managed subscription: hidden
      named(4, "d", 77, 10000),  // subscription gone: listed; failed
      providerRow(5, 2),         // provider configuration of a provider-managed subscription
      providerRow(6, 1),         // provider configuration of an app-managed one: hidden
      named(7, "  a ", 1, 300),  // measured, same latency as 1
      named(8, "e", 0, -5),      // failed, manual
      unreadable,
  };
  const ServerCatalog catalog(rows, sources);
  EXPECT_EQ(ids(catalog.servers()), (std::vector<std::int64_t>{1, 2, 4, 5, 7, 8, 9}));
  EXPECT_FALSE(catalog.selectable(unreadable));
  EXPECT_TRUE(catalog.outboundEligible(rows[0]));
  EXPECT_FALSE(catalog.outboundEligible(rows[4]));
  EXPECT_FALSE(catalog.rows()[0].data.has_value()) << "stored documents are not held";

  EXPECT_EQ(ids(catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, ServerSortOrder::delay).servers()),
            (std::vector<std::int64_t>{1, 7, 2, 9, 4, 8, 5}));
  // By display name, trimmed and lower-cased; equal names by id.
  EXPECT_EQ(ids(catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, ServerSortOrder::name).servers()),
            (std::vector<std::int64_t>{2, 7, 1, 4, 8, 5, 9}));
  EXPECT_EQ(ServerSortOrder::defaultOrder, serverSortOrderFromString(QStringLiteral("bogus")));
}

// Rows over several chunks, given out of id order (so the rows are looked up by id), in each
// order against the order worked out from the records themselves.
TEST(ServerCatalogTest, OrdersOverManyChunksOutOfIdOrder) {
  constexpr std::int64_t count = 2600;  // two whole chunks and part of a third
  // Ids in turn from the front and the back of the list: read in id order, the rows jump between
  // the first chunk and the last.
  std::vector<CoreConfigData> rows(count);
  for (std::int64_t id = 1; id <= count; ++id) {
    const std::int64_t at = id % 2 == 1 ? (id - 1) / 2 : count - id / 2;
    CoreConfigData row = named(id, "n" + std::to_string(id * 13 % 97), id % 2, id % 3 == 0 ? 9000 : 20 + id % 50);
    row.manualSortOrder = id * 31 % 11;
    rows[static_cast<std::size_t>(at)] = std::move(row);
  }
  const ServerCatalog catalog(rows);
  ASSERT_FALSE(catalog.rows().idOrdered());
  std::vector<CoreConfigData> byId = rows;
  std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  const auto idsOf = [](const std::vector<CoreConfigData>& records) { return ids(records); };

  // Default: id order, the manual rows' places filled by the manual rows in their manual order.
  std::vector<CoreConfigData> manual;
  for (const auto& row : byId) {
    if (row.subId == 0) manual.push_back(row);
  }
  std::sort(manual.begin(), manual.end(), [](const auto& a, const auto& b) {
    return std::tie(a.manualSortOrder, a.id) < std::tie(b.manualSortOrder, b.id);
  });
  std::vector<CoreConfigData> defaultOrder = byId;
  std::size_t next = 0;
  for (auto& row : defaultOrder) {
    if (row.subId == 0) row = manual[next++];
  }
  EXPECT_EQ(ids(catalog.servers()), idsOf(defaultOrder));

  std::vector<CoreConfigData> byName = byId;
  std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(ids(catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, ServerSortOrder::name).servers()),
            idsOf(byName));

  // Measured rows by latency, then the untested ones, each by id.
  std::vector<CoreConfigData> byDelay = byId;
  std::stable_sort(byDelay.begin(), byDelay.end(), [](const auto& a, const auto& b) {
    const auto key = [](const CoreConfigData& row) { return row.delay == 9000 ? 1000000 : row.delay; };
    return key(a) < key(b);
  });
  EXPECT_EQ(ids(catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, ServerSortOrder::delay).servers()),
            idsOf(byDelay));
}

TEST(ServerCatalogTest, DefaultOrderFillsManualPlacesByGroup) {
  const std::vector<ManualServerGroupData> groups{{10, QStringLiteral("second"), 5}, {11, QStringLiteral("first"), 1}};
  auto manual = [](std::int64_t id, std::optional<std::int64_t> group, std::int64_t order) {
    CoreConfigData row = named(id, "m");
    row.manualGroupId = group;
    row.manualSortOrder = order;
    return row;
  };
  const std::vector<CoreConfigData> rows{
      manual(1, 10, 0), named(2, "s", 3), manual(3, 11, 1), manual(4, std::nullopt, 9),
      named(5, "s", 3), manual(6, 11, 0), manual(7, 99, 2),
  };
  const ServerCatalog catalog(rows, {}, groups);
  // Subscription servers keep places 2 and 5; manual ones: ungrouped (and unknown group) first,
  // then group "first", then "second".
  EXPECT_EQ(ids(catalog.servers()), (std::vector<std::int64_t>{7, 2, 4, 6, 5, 3, 1}));
}

TEST(ServerCatalogTest, ChangedRowsKeepIdOrderAndReuseDisplays) {
  const ServerCatalog base({named(1, "a"), named(3, "c"), named(5, "e")});
  CoreConfigData faster = named(3, "c", 0, 42);
  const ServerCatalog next = base.withChangedRows({named(4, "d"), faster, named(0, "first")}, {5, 99});
  EXPECT_EQ(ids(next.rows()), (std::vector<std::int64_t>{0, 1, 3, 4}));
  EXPECT_EQ(next.rows()[2].delay, 42);
  EXPECT_EQ(next.displayOf(4)->name, QStringLiteral("d"));
  EXPECT_FALSE(next.displayOf(5).has_value());
  CoreConfigData renamed = named(3, "renamed");
  EXPECT_EQ(next.withChangedRows({renamed}, {}).displayOf(3)->name, QStringLiteral("renamed"));
}

// A snapshot keeps its rows' names and descriptions in one buffer per chunk; the texts it hands
// out share it and must behave as strings of their own: zero-ended, unchanged by changes to other
// copies, and alive after every snapshot is gone.
TEST(ServerCatalogTest, HandedOutTextsAreStringsOfTheirOwn) {
  QString kept;
  QString other;
  QString description;
  {
    CoreConfigData unnamed = named(4, "x");
    unnamed.name = QString();
    const ServerCatalog catalog(
        {named(1, "alpha"), named(2, "beta"), providerRow(3, 5, QStringLiteral("gamma")), unnamed});
    kept = catalog.rows()[0].name;
    other = catalog.displayOf(2)->name;
    description = catalog.displayOf(3)->description;
    EXPECT_EQ(catalog.rows()[3].name, QString());
    EXPECT_EQ(QStringView(kept.utf16(), kept.size() + 1).back(), QChar());

    QString changed = catalog.rows()[0].name;
    changed.append(QStringLiteral("!"));
    changed[0] = QLatin1Char('A');
    EXPECT_EQ(changed, QStringLiteral("Alpha!"));
    EXPECT_EQ(catalog.rows()[0].name, QStringLiteral("alpha"));
    EXPECT_EQ(catalog.rows()[1].name, QStringLiteral("beta"));
    EXPECT_EQ(catalog.withChangedRows({named(2, "beta two")}, {}).rows()[0].name, QStringLiteral("alpha"));
  }
  {
    // A shown name that is the end of the row's name (without its icon) is kept inside it, in a
    // snapshot built at once and in one that copied the row beside a changed one.
    const ServerCatalog built({named(1, "\U0001F1E9\U0001F1EA Berlin"), named(2, "plain")});
    for (const ServerCatalog& catalog : {built, built.withChangedRows({named(2, "plain two")}, {})}) {
      const ServerDisplay display = *catalog.displayOf(1);
      EXPECT_EQ(display.name, QStringLiteral("Berlin"));
      EXPECT_EQ(display.icon, QStringLiteral("\U0001F1E9\U0001F1EA"));
      EXPECT_EQ(QStringView(display.name.utf16(), display.name.size() + 1).back(), QChar());
      QString shown = display.name;
      shown[0] = QLatin1Char('b');
      shown.append(QStringLiteral("!"));
      EXPECT_EQ(shown, QStringLiteral("berlin!"));
      EXPECT_EQ(catalog.rows()[0].name, QStringLiteral("\U0001F1E9\U0001F1EA Berlin"));
      EXPECT_EQ(catalog.displayOf(1)->name, QStringLiteral("Berlin"));
    }
  }
  EXPECT_EQ(kept, QStringLiteral("alpha"));
  EXPECT_EQ(description, QStringLiteral("Fast lane"));
  // Growing one of the buffer's last holders must not reach the others.
  kept.append(QStringLiteral(" and more text than the buffer had room for"));
  kept.prepend(QStringLiteral(">"));
  EXPECT_EQ(kept, QStringLiteral(">alpha and more text than the buffer had room for"));
  EXPECT_EQ(other, QStringLiteral("beta"));
  EXPECT_EQ(description, QStringLiteral("Fast lane"));
}
// A snapshot made from another by changed rows, or taking over rows so made, must equal one built
// from all rows at once, in every order: its rows, displays and list. Several chunks of rows, so that changes land in
// shared and copied chunks alike.
TEST(ServerCatalogTest, ChangedRowsGiveTheSnapshotOfAFullBuild) {
  const std::vector<SubscriptionData> sources{source(1, "appManaged"), source(2, "providerManaged")};
  const std::vector<ManualServerGroupData> groups{{10, QStringLiteral("g"), 2}, {11, QStringLiteral("h"), 1}};
  // Odd ids, so new rows can go between them.
  const auto makeRow = [](std::int64_t id) {
    CoreConfigData row = named(id, "server " + std::to_string((id * 7919) % 1000),
                               id % 3 == 0   ? 0
                               : id % 5 == 0 ? 2
                                             : 1,
                               id % 4 == 0 ? 9000 : 20 + (id * 31) % 500);
    if (row.subId == 0) {
      row.manualGroupId = id % 9 == 0 ? std::optional<std::int64_t>(10 + id % 2) : std::nullopt;
      row.manualSortOrder = (id * 13) % 97;
    }
    return row;
  };
  std::map<std::int64_t, CoreConfigData> stored;
  for (std::int64_t id = 1; id <= 4401; id += 2) stored[id] = makeRow(id);

  struct Case {
    const char* what;
    std::vector<CoreConfigData> changed;
    std::vector<std::int64_t> removed;
  };
  const auto edited = [&](std::int64_t id, const std::function<void(CoreConfigData&)>& edit) {
    CoreConfigData row = stored.at(id);
    edit(row);
    return row;
  };
  std::vector<CoreConfigData> many;
  for (std::int64_t id = 1; id <= 401; id += 2) many.push_back(edited(id, [](CoreConfigData& r) { r.delay += 1; }));
  std::vector<std::int64_t> wholeChunk;  // the second chunk of rows exactly
  for (std::int64_t id = 2049; id <= 4095; id += 2) wholeChunk.push_back(id);
  const std::vector<Case> cases{
      {"delay of one row", {edited(2501, [](CoreConfigData& r) { r.delay = 1; })}, {}},
      {"renamed row", {named(3001, "aaa first", 1, 40)}, {}},
      {"new rows below, between and above",
       {named(0, "zero"), named(2502, "middle", 1, 5), named(9000, "last", 0, 7)},
       {}},
      {"removed rows", {}, {1, 3001, 4401, 12345}},
      {"a whole chunk removed", {}, wholeChunk},
      {"manual place and group",
       {edited(3003,
               [](CoreConfigData& r) {
                 r.manualSortOrder = -1;
                 r.manualGroupId = 11;
               })},
       {}},
      {"no longer active", {edited(2503, [](CoreConfigData& r) { r.subId = 2; })}, {}},
      {"active again", {edited(2505, [](CoreConfigData& r) { r.subId = 77; })}, {}},
      {"unreadable document", {edited(2507, [](CoreConfigData& r) { r.data = QStringLiteral("%%"); })}, {}},
      {"many rows at once", many, {4001}},
  };
  std::vector<CoreConfigData> all;
  for (const auto& [id, row] : stored) all.push_back(row);
  const ServerCatalog stock(all, sources, groups);
  for (const Case& c : cases) {
    std::map<std::int64_t, CoreConfigData> expected = stored;
    for (std::int64_t id : c.removed) expected.erase(id);
    for (const CoreConfigData& row : c.changed) expected[row.id] = row;
    std::vector<CoreConfigData> rows;
    for (const auto& [id, row] : expected) rows.push_back(row);
    const ServerCatalog fullStock(rows, sources, groups);
    for (ServerSortOrder order : {ServerSortOrder::defaultOrder, ServerSortOrder::name, ServerSortOrder::delay}) {
      const ServerCatalog base = stock.copyWith(std::nullopt, std::nullopt, std::nullopt, order);
      base.servers();
      const ServerCatalog full = fullStock.copyWith(std::nullopt, std::nullopt, std::nullopt, order);
      // In one step, and in two steps whose first list order is never asked for.
      const ServerCatalog once = base.withChangedRows(c.changed, c.removed);
      const std::size_t half = c.changed.size() / 2;
      const ServerCatalog twice =
          base.withChangedRows({c.changed.begin(), c.changed.begin() + static_cast<std::ptrdiff_t>(half)}, c.removed)
              .withChangedRows({c.changed.begin() + static_cast<std::ptrdiff_t>(half), c.changed.end()}, {});
      // And as a snapshot over the same rows takes rows changed by another holder of them.
      const ServerCatalog rowsOnly = ServerCatalog().withServersFrom(base);
      const ServerCatalog taken = base.withServersFrom(rowsOnly.withChangedRows(c.changed, c.removed));
      for (const ServerCatalog* made : {&once, &twice, &taken}) {
        const std::string where = std::string(c.what) + ", order " + std::to_string(static_cast<int>(order));
        ASSERT_EQ(ids(made->rows()), ids(full.rows())) << where;
        EXPECT_EQ(ids(made->servers()), ids(full.servers())) << where;
        for (std::size_t i = 0; i < full.rows().size(); ++i) {
          const CoreConfigData& row = full.rows()[i];
          EXPECT_EQ(made->rows()[i], row) << where;
          EXPECT_EQ(*made->displayOf(row.id), *full.displayOf(row.id)) << where << ", row " << row.id;
        }
      }
    }
  }
}

class ServerCatalogWatchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    watch_.reset();
    runTask(db_->close());
  }

  std::int64_t insert(const std::string& name) {
    const CoreConfigCompanion companion = outboundCompanion(Json{{"protocol", "vless"}, {"tag", name}});
    auto row = CoreConfigCompanion::insert(*companion.name, QStringLiteral("outbound"), *companion.tags, 9000, 0);
    row.data = *companion.data;
    return runTask(CoreConfigDao(*db_).insertRow(row));
  }
  // Stores `count` servers named "server <i>"; where `broken` gives a document for a row, the
  // row holds it instead of its readable one.
  void insertServers(std::int64_t count, const std::function<std::optional<QString>(std::int64_t)>& broken = {}) {
    std::vector<CoreConfigCompanion> rows;
    for (std::int64_t i = 0; i < count; ++i) {
      const CoreConfigCompanion companion =
          outboundCompanion(Json{{"protocol", "vless"}, {"tag", "server " + std::to_string(i)}});
      auto row = CoreConfigCompanion::insert(*companion.name, QStringLiteral("outbound"), *companion.tags, 9000, 0);
      row.data = *companion.data;
      if (broken) {
        if (std::optional<QString> document = broken(i)) row.data = std::move(*document);
      }
      rows.push_back(std::move(row));
    }
    runTask(CoreConfigDao(*db_).insertRows(std::move(rows)));
  }
  std::vector<CoreConfigData> storedRows() {
    return CoreConfigTable::instance().mapAll(
        runTask(db_->select(QStringLiteral("SELECT * FROM core_config ORDER BY id"))));
  }
  void setDelay(std::int64_t id, std::int64_t delay) {
    runTask(db_->write(QStringLiteral("UPDATE core_config SET delay = ? WHERE id = ?"), sqlParams(delay, id)));
  }
  void startWatch(std::chrono::milliseconds window) {
    watch_ = std::make_unique<ServerCatalogWatch>(*db_, &bus_, nullptr, window);
    QObject::connect(watch_.get(), &ServerCatalogWatch::snapshot,
                     [this](const ServerCatalog& catalog) { snapshots_.push_back(catalog); });
  }
  // Runs the event loop until a delivered snapshot satisfies the condition.
  const ServerCatalog& waitFor(const std::function<bool(const ServerCatalog&)>& condition) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);
    auto connection =
        QObject::connect(watch_.get(), &ServerCatalogWatch::snapshot, &loop, [&](const ServerCatalog& catalog) {
          if (condition(catalog)) loop.quit();
        });
    if (snapshots_.empty() || !condition(snapshots_.back())) loop.exec();
    QObject::disconnect(connection);
    EXPECT_FALSE(snapshots_.empty());
    EXPECT_TRUE(condition(snapshots_.back())) << "no snapshot met the condition";
    return snapshots_.back();
  }
  static std::int64_t delayIn(const ServerCatalog& catalog, std::int64_t id) {
    for (const auto& row : catalog.rows()) {
      if (row.id == id) return row.delay;
    }
    return -1;
  }

  test::TempDir dir_;
  std::unique_ptr<AppDatabase> db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  AppEventBus bus_{preferences_};
  std::unique_ptr<ServerCatalogWatch> watch_;
  std::vector<ServerCatalog> snapshots_;
};

TEST_F(ServerCatalogWatchTest, ThreeQuickChangesGiveTwoSnapshots) {
  const auto a = insert("a");
  const auto b = insert("b");
  startWatch(std::chrono::milliseconds(1000));
  waitFor([](const ServerCatalog& c) { return c.rows().size() == 2; });
  // Let the window of the first delivery pass, so the next change is delivered at once. The
  // window is a coarse timer, which may end up to 5% late: the pause must outlast that.
  QEventLoop pause;
  QTimer::singleShot(1300, Qt::PreciseTimer, &pause, &QEventLoop::quit);
  pause.exec();

  const std::size_t before = snapshots_.size();
  setDelay(a, 10);
  waitFor([&](const ServerCatalog& c) { return delayIn(c, a) == 10; });
  EXPECT_EQ(snapshots_.size(), before + 1) << "the first change arrives at once";
  setDelay(a, 20);
  setDelay(b, 30);
  const ServerCatalog& last = waitFor([&](const ServerCatalog& c) { return delayIn(c, b) == 30; });
  EXPECT_EQ(delayIn(last, a), 20);
  EXPECT_EQ(snapshots_.size(), before + 2) << "the other two arrive together at the window's end";
}

// Watches over one database read its rows once and hold one copy of them: a second watch takes
// the rows the first one loaded, and both follow a later change with the same rows again.
TEST_F(ServerCatalogWatchTest, WatchesOverOneDatabaseShareTheirRows) {
  const auto a = insert("a");
  insert("b");
  startWatch(std::chrono::milliseconds(50));
  waitFor([](const ServerCatalog& c) { return c.rows().size() == 2; });
  ServerCatalogWatch other(*db_, &bus_, nullptr, std::chrono::milliseconds(50));
  const auto otherReaches = [&](const std::function<bool(const ServerCatalog&)>& condition) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (other.latest() && condition(*other.latest())) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return other.latest() && condition(*other.latest());
  };
  ASSERT_TRUE(otherReaches([](const ServerCatalog& c) { return c.rows().size() == 2; }));
  EXPECT_EQ(&other.latest()->rows(), &snapshots_.back().rows());

  setDelay(a, 10);
  waitFor([&](const ServerCatalog& c) { return delayIn(c, a) == 10; });
  ASSERT_TRUE(otherReaches([&](const ServerCatalog& c) { return delayIn(c, a) == 10; }));
  EXPECT_EQ(&other.latest()->rows(), &snapshots_.back().rows());
}

// More rows than one read takes: every row arrives, in id order and labelled, and a later change
// to one of them arrives too.
TEST_F(ServerCatalogWatchTest, LoadsManySlicesAndFollowsAChange) {
  const std::int64_t count = (ServerCatalogWatch::kSlicesPerRead + 1) * ServerCatalogWatch::kLoadSlice + 123;
  insertServers(count);
  startWatch(std::chrono::milliseconds(50));
  const ServerCatalog& loaded =
      waitFor([&](const ServerCatalog& c) { return c.rows().size() == static_cast<std::size_t>(count); });
  std::vector<std::int64_t> expected(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(ids(loaded.rows()), expected);
  EXPECT_EQ(ids(loaded.servers()), expected);
  EXPECT_EQ(loaded.displayOf(count)->name, QString::fromStdString("server " + std::to_string(count - 1)));

  setDelay(count - 7, 33);
  waitFor([&](const ServerCatalog& c) { return delayIn(c, count - 7) == 33; });
}

// Slices are made into records on workers; a watch closed while some are still being made or
// read lets go of them without delivering anything, at whichever point it is closed, and a new
// watch over the same database then loads every row in id order.
TEST_F(ServerCatalogWatchTest, AWatchClosedDuringItsLoadDropsTheSlicesStillComing) {
  const std::int64_t count = 3 * ServerCatalogWatch::kLoadSlice + 5;
  insertServers(count);
  for (const int turns : {0, 1, 2, 4, 8, 16}) {
    startWatch(std::chrono::milliseconds(50));
    for (int turn = 0; turn < turns; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::size_t delivered = snapshots_.size();
    watch_.reset();
    // Whatever the workers and the database still hold for the closed watch comes back now.
    workerPool(PoolKind::shortJobs).waitForDone();
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(snapshots_.size(), delivered) << "closed after " << turns << " turns";
  }
  startWatch(std::chrono::milliseconds(50));
  const ServerCatalog& loaded =
      waitFor([&](const ServerCatalog& c) { return c.rows().size() == static_cast<std::size_t>(count); });
  std::vector<std::int64_t> expected(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(ids(loaded.rows()), expected);
  EXPECT_EQ(loaded.displayOf(2 * ServerCatalogWatch::kLoadSlice + 1)->name,
            QString::fromStdString("server " + std::to_string(2 * ServerCatalogWatch::kLoadSlice)));
}

// A load of several reads, whose slices are built on workers side by side while the database
// steps on, with documents that cannot be read spread over it: every row arrives in id order with
// the display made from the stored row (the broken ones shown as unreadable).
TEST_F(ServerCatalogWatchTest, ALoadOfManyReadsWithBrokenDocumentsGivesEachRowItsOwnDisplay) {
  const auto base64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
  const std::vector<QString> broken = {
      QStringLiteral("not base64!"),
      QString(),
      base64("{\"outbounds\":[{\"protocol\":\"vless\",\"tag\":\"cut"),
      base64("[1,2,3]"),
      base64("{\"outbounds\":[]}"),
      base64(QByteArray(3000, '[')),
      base64("{\"outbounds\":[{\"protocol\":\"vless\",\"tag\":\"A\"}]} trailing"),
      base64("{\"outbounds\":[{\"protocol\":7,\"tag\":{\"x\":1}}]}"),
  };
  const std::int64_t count = 2 * ServerCatalogWatch::kSlicesPerRead * ServerCatalogWatch::kLoadSlice + 77;
  insertServers(count, [&](std::int64_t i) -> std::optional<QString> {
    if (i % 13 != 5) return std::nullopt;
    return broken[static_cast<std::size_t>(i / 13) % broken.size()];
  });
  startWatch(std::chrono::milliseconds(50));
  const ServerCatalog& loaded =
      waitFor([&](const ServerCatalog& c) { return c.rows().size() == static_cast<std::size_t>(count); });
  const std::vector<CoreConfigData> stored = storedRows();
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(count));
  std::size_t unreadable = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    CoreConfigData withoutDocument = stored[i];
    withoutDocument.data.reset();
    ASSERT_EQ(loaded.rows()[i], withoutDocument) << "row " << stored[i].id;
    const ServerDisplay display = *loaded.displayOf(stored[i].id);
    ASSERT_EQ(display, ServerDisplay::fromRow(stored[i])) << "row " << stored[i].id;
    if (!display.selectable) ++unreadable;
  }
  EXPECT_GE(unreadable, static_cast<std::size_t>(count / 13) / broken.size()) << "broken documents read as unreadable";
  EXPECT_EQ(ids(loaded.servers()), ids(stored));
}

// A watch let go, or its database closed, while its first load is being read and its slices are
// built on workers, at whichever point that happens (after a range of waits, as the load takes
// its time), also while every worker is busy so that
// builds start only after the watch is gone: nothing touches what is gone, no snapshot with part
// of the rows is delivered, and a new watch over the file then loads every row.
TEST_F(ServerCatalogWatchTest, AWatchOrItsDatabaseGoneDuringTheFirstLoadLeavesNothingBehind) {
  const std::int64_t count = (ServerCatalogWatch::kSlicesPerRead + 2) * ServerCatalogWatch::kLoadSlice + 5;
  insertServers(count, [](std::int64_t i) -> std::optional<QString> {
    return i % 11 == 3 ? std::optional(QStringLiteral("not base64!")) : std::nullopt;
  });
  QThreadPool& workers = workerPool(PoolKind::shortJobs);
  for (const bool busyWorkers : {false, true}) {
    for (const bool closeDatabase : {false, true}) {
      for (const int waitMs : {0, 1, 3, 10, 30, 60, 100, 200, 400}) {
        const std::string where = std::string(busyWorkers ? "busy workers, " : "") +
                                  (closeDatabase ? "database closed" : "watch let go") + " after " +
                                  std::to_string(waitMs) + " ms";
        std::atomic<bool> release = !busyWorkers;
        for (int k = 0; busyWorkers && k < workers.maxThreadCount(); ++k) {
          workers.start([&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          });
        }
        std::unique_ptr<AppDatabase> db = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
        auto watch = std::make_unique<ServerCatalogWatch>(*db, nullptr, nullptr, std::chrono::milliseconds(50));
        std::vector<std::size_t> delivered;
        QObject::connect(watch.get(), &ServerCatalogWatch::snapshot,
                         [&delivered](const ServerCatalog& catalog) { delivered.push_back(catalog.rows().size()); });
        QEventLoop wait;
        QTimer::singleShot(waitMs, Qt::PreciseTimer, &wait, &QEventLoop::quit);
        wait.exec();
        if (closeDatabase) runTask(db->close());
        watch.reset();
        // The read running for the watch ends before the database closes, and the load it was
        // for lets go of what it held; only then do busy workers turn to the builds still queued.
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        runTask(db->close());
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        release = true;
        workers.waitForDone();
        workerPool(PoolKind::serverLists).waitForDone();
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        db.reset();
        for (std::size_t size : delivered) EXPECT_EQ(size, static_cast<std::size_t>(count)) << where;
      }
    }
  }
  startWatch(std::chrono::milliseconds(50));
  const ServerCatalog& loaded =
      waitFor([&](const ServerCatalog& c) { return c.rows().size() == static_cast<std::size_t>(count); });
  EXPECT_EQ(ids(loaded.rows()), ids(storedRows()));
}

// A load that fails is reported, and the next change brings every row, not only the changed one.
TEST_F(ServerCatalogWatchTest, AChangeAfterAFailedLoadBringsEveryRow) {
  const auto a = insert("a");
  const auto b = insert("b");
  const auto broken = insert("c");
  // A byte string where a number belongs: the row cannot be read.
  runTask(db_->write(QStringLiteral("UPDATE core_config SET delay = X'00' WHERE id = ?"), sqlParams(broken)));
  startWatch(std::chrono::milliseconds(50));
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(20000);
  bool failed = false;
  QObject::connect(watch_.get(), &ServerCatalogWatch::failed, &loop, [&] {
    failed = true;
    loop.quit();
  });
  loop.exec();
  ASSERT_TRUE(failed);

  setDelay(broken, 5);
  const ServerCatalog& loaded = waitFor([](const ServerCatalog& c) { return !c.rows().empty(); });
  EXPECT_EQ(ids(loaded.rows()), (std::vector<std::int64_t>{a, b, broken}));
}

// Rows are packed as the database steps them and kept compact: each row read back from a snapshot
// equals the row as the table's own reader reads it (without its document), and its display
// equals the one made from that row, for unicode, empty and large texts, extreme numbers, numbers
// stored as text or real, and documents that cannot be read; and so it stays after later writes.
TEST_F(ServerCatalogWatchTest, RowsReadBackAsStored) {
  auto subscription = SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("https://s.example"),
                                                    QDateTime::currentDateTime());
  subscription.mode = QStringLiteral("providerManaged");
  const auto providerSource = runTask(SubscriptionDao(*db_).insertRow(subscription));
  const auto group =
      runTask(ManualServerGroupDao(*db_).insertRow(ManualServerGroupCompanion::insert(QStringLiteral("G"))));

  const auto add = [&](const QString& name, const QString& type, const QString& tags, std::optional<QString> data,
                       std::int64_t delay, std::int64_t subId) {
    auto row = CoreConfigCompanion::insert(name, type, tags, delay, subId);
    row.data = std::move(data);
    return runTask(CoreConfigDao(*db_).insertRow(row));
  };
  const auto document = [](const Json& outbound) -> QString { return (*outboundCompanion(outbound).data).value(); };
  const auto base64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
  const QString longName = QString(70000, QChar(0x4E2D)) + QStringLiteral("😀");
  const QString longTags = QString(300, QLatin1Char('t'));
  const std::string longTag = "\U0001F1EF\U0001F1F5 " + std::string(50000, 'x');

  const auto flag =
      add(QStringLiteral("\U0001F1E9\U0001F1EA Berlin"), QStringLiteral("outbound"), QStringLiteral("vless"),
          document(Json{{"protocol", "vless"},
                        {"tag", "\U0001F1E9\U0001F1EA  Berlin"},
                        {"streamSettings", {{"network", "ws"}, {"security", "tls"}}}}),
          std::numeric_limits<std::int64_t>::max(), 0);
  const auto rtl = add(QStringLiteral("\u05E9\u05DC\u05D5\u05DD e\u0301 \u4E2D\u6587"), QStringLiteral("outbound"),
                       QString(), document(Json{{"protocol", "trojan"}, {"tag", "\u05E9\u05DC\u05D5\u05DD"}}),
                       std::numeric_limits<std::int64_t>::min(), 77);
  const auto empty = add(QString(), QStringLiteral("outbound"), QString(), QString(), 0, 0);
  const auto noDocument =
      add(QStringLiteral("\u2B50 Nothing"), QStringLiteral("outbound"), QStringLiteral("x"), std::nullopt, -1, 0);
  const auto large = add(longName, QStringLiteral("outbound"), longTags,
                         document(Json{{"protocol", "vmess"}, {"tag", longTag}}), 9000, 0);
  const auto bom =
      add(QStringLiteral("bom"), QStringLiteral("outbound"), QStringLiteral("t"),
          base64(QByteArray("\xEF\xBB\xBF{\"outbounds\":[{\"protocol\":\"vless\",\"tag\":\"B\"}]}")), 5, 0);
  const auto badUtf8 = add(QStringLiteral("bad"), QStringLiteral("outbound"), QStringLiteral("t"),
                           base64(QByteArray("{\"outbounds\":[{\"tag\":\"\xC3\x28\"}]}")), 5, 0);
  const auto badBase64 = add(QStringLiteral("\U0001F525 Broken"), QStringLiteral("outbound"), QStringLiteral("t"),
                             QStringLiteral("not base64!"), 5, 0);
  // An outbound without a tag or name of its own shows the row's name.
  const auto untagged = add(QStringLiteral("\u00E9t\u00E9 \U0001F600"), QStringLiteral("outbound"), QStringLiteral("t"),
                            base64(QByteArray("{\"outbounds\":[{\"protocol\":\"shadowsocks\"}]}")), 5, 0);
  // Rows in a run that share their icon and protocol, then change them; a tag that starts with a
  // byte-order mark; a tag equal to the row's name; a share description in the tag; a stored one.
  const auto sameIconA = add(QStringLiteral("a"), QStringLiteral("outbound"), QStringLiteral("t"),
                             document(Json{{"protocol", "vless"}, {"tag", "\U0001F1E9\U0001F1EA A"}}), 5, 0);
  const auto sameIconB = add(QStringLiteral("b"), QStringLiteral("outbound"), QStringLiteral("t"),
                             document(Json{{"protocol", "vless"}, {"tag", "\U0001F1E9\U0001F1EA B"}}), 5, 0);
  const auto otherIcon = add(QStringLiteral("c"), QStringLiteral("outbound"), QStringLiteral("t"),
                             document(Json{{"protocol", "trojan"}, {"tag", "\U0001F1EB\U0001F1F7 C"}}), 5, 0);
  const auto bomTag = add(QStringLiteral("\uFEFFMark"), QStringLiteral("outbound"), QStringLiteral("t"),
                          document(Json{{"protocol", "vless"}, {"tag", "\uFEFFMark"}}), 5, 0);
  const auto sameName = add(QStringLiteral("\U0001F525 Hot \u00E9"), QStringLiteral("outbound"), QStringLiteral("t"),
                            document(Json{{"protocol", "vmess"}, {"tag", "\U0001F525 Hot \u00E9"}}), 5, 0);
  const std::string near = QByteArray("Near \xC3\xA9").toBase64(QByteArray::Base64UrlEncoding).toStdString();
  const auto shareDescribed =
      add(QStringLiteral("Paris"), QStringLiteral("outbound"), QStringLiteral("t"),
          document(Json{{"protocol", "trojan"}, {"tag", "\u2B50 Paris?serverDescription=" + near}}), 5, 0);
  const auto storedDescribed = add(
      QStringLiteral("Rome"), QStringLiteral("outbound"), QStringLiteral("t"),
      (*outboundCompanion(Json{{"protocol", "trojan"}, {"tag", "Rome"}}, std::string(" Stored \u00FC ")).data).value(),
      5, 0);
  const Json provider = {{"outbounds", Json::array()}, {"meta", {{"serverDescription", " Fast \u00FC "}}}};
  const auto plan = add(QStringLiteral("\u2B50 Plan"), QStringLiteral("Remnawave"), QStringLiteral("p"),
                        base64(QByteArray::fromStdString(provider.dump())), 9000, providerSource);
  runTask(db_->write(QStringLiteral("UPDATE core_config SET manual_group_id = ?, manual_sort_order = ?, favorite = 1 "
                                    "WHERE id = ?"),
                     sqlParams(group, std::numeric_limits<std::int64_t>::min(), flag)));
  // Numbers stored as text and as a real read as the table's reader reads them.
  runTask(db_->write(QStringLiteral("UPDATE core_config SET delay = '42', manual_sort_order = 7.9 WHERE id = ?"),
                     sqlParams(rtl)));
  const std::vector<std::int64_t> all{flag,    rtl,       empty,          noDocument,      large,     bom,
                                      badUtf8, badBase64, untagged,       sameIconA,       sameIconB, otherIcon,
                                      bomTag,  sameName,  shareDescribed, storedDescribed, plan};

  // What the table's reader makes of every row, with the display made from it.
  const auto stored = [&] {
    const SqlResult result = runTask(db_->select(QStringLiteral("SELECT * FROM core_config ORDER BY id")));
    return CoreConfigTable::instance().mapAll(result);
  };
  const auto expectAsStored = [&](const ServerCatalog& catalog, const char* when) {
    const std::vector<CoreConfigData> expected = stored();
    ASSERT_EQ(catalog.rows().size(), expected.size()) << when;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      CoreConfigData withoutDocument = expected[i];
      withoutDocument.data.reset();
      const CoreConfigData row = catalog.rows()[i];
      EXPECT_EQ(row, withoutDocument) << when << ", row " << expected[i].id;
      EXPECT_EQ(row.name.size(), expected[i].name.size()) << when << ", row " << expected[i].id;
      EXPECT_EQ(catalog.displayOf(expected[i].id), ServerDisplay::fromRow(expected[i]))
          << when << ", row " << expected[i].id;
    }
  };

  startWatch(std::chrono::milliseconds(50));
  const ServerCatalog& first =
      waitFor([&](const ServerCatalog& c) { return c.rows().size() == all.size() && c.sources().size() == 1; });
  expectAsStored(first, "first snapshot");
  EXPECT_EQ(first.displayOf(flag)->name, QStringLiteral("Berlin"));
  EXPECT_EQ(first.displayOf(flag)->icon, QStringLiteral("\U0001F1E9\U0001F1EA"));
  EXPECT_EQ(first.displayOf(plan)->description, QStringLiteral("Fast \u00FC"));
  EXPECT_EQ(first.rows()[0].manualGroupId, group);
  EXPECT_TRUE(first.rows()[0].favorite);
  EXPECT_EQ(first.rows()[1].delay, 42);
  EXPECT_EQ(first.rows()[1].manualSortOrder, 7);
  EXPECT_FALSE(first.displayOf(badBase64)->selectable);
  EXPECT_EQ(first.displayOf(untagged)->name, QStringLiteral("\u00E9t\u00E9 \U0001F600"));
  EXPECT_EQ(first.displayOf(otherIcon)->icon, QStringLiteral("\U0001F1EB\U0001F1F7"));
  EXPECT_EQ(first.displayOf(otherIcon)->protocol, QStringLiteral("TROJAN"));
  // A leading byte-order mark is dropped, as the table's reader drops it from the name.
  EXPECT_EQ(first.displayOf(bomTag)->name, QStringLiteral("Mark"));
  EXPECT_EQ(first.displayOf(sameName)->name, QStringLiteral("Hot \u00E9"));
  EXPECT_EQ(first.displayOf(shareDescribed)->description, QStringLiteral("Near \u00E9"));
  EXPECT_EQ(first.displayOf(storedDescribed)->description, QStringLiteral("Stored \u00FC"));

  // Later writes: a row renamed with a new document, one removed, one added.
  runTask(db_->write(QStringLiteral("UPDATE core_config SET name = ?, data = ? WHERE id = ?"),
                     sqlParams(QStringLiteral("\U0001F1EB\U0001F1F7 Paris \u00E9t\u00E9"),
                               document(Json{{"protocol", "vless"}, {"tag", "\U0001F1EB\U0001F1F7 Paris"}}), empty)));
  runTask(CoreConfigDao(*db_).deleteRowsByIds({badUtf8}));
  const auto added = add(QStringLiteral("\u03A9 new"), QStringLiteral("outbound"), QString(),
                         document(Json{{"protocol", "shadowsocks"}, {"tag", "\u03A9"}}), 12, 0);
  const ServerCatalog& later = waitFor([&](const ServerCatalog& c) {
    return c.rows().size() == all.size() && c.displayOf(added).has_value() &&
           c.displayOf(empty)->name == QStringLiteral("Paris");
  });
  expectAsStored(later, "after later writes");
}

// Names as the database may hold them, any bytes at all: the first load shows each row as the
// table's reader reads it, whether its texts are decoded on the quick road for well-formed UTF-8
// or by Qt's decoder (bad bytes replaced, a leading byte-order mark dropped, noncharacters).
TEST_F(ServerCatalogWatchTest, NamesOfAnyBytesReadBackAsStored) {
  const struct Case {
    const char* what;
    QByteArray name;
    std::optional<std::string> tag;  // none: the outbound takes the row's name
  } cases[] = {
      {"plain ASCII over several words", "Server number 1234567890 in Berlin", "Server number 1234567890 in Berlin"},
      {"a flag and ASCII after eight bytes", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Server 12345",
       "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Server 12345"},
      {"two- and three-byte letters after a full word", "abcdefgh\xC3\xA9\xE4\xB8\xAD", "abcdefgh\xC3\xA9\xE4\xB8\xAD"},
      {"the tag differs from the name", "\xC3\xA9t\xC3\xA9", "\xE2\xAD\x90 Other"},
      {"a bad byte in the name", "bad \xC3\x28 name", "Tag"},
      {"a lone continuation byte",
       "\x80"
       "abcdefghij",
       "Tag"},
      {"an overlong form", "x\xC0\xAF", "Tag"},
      {"an encoded surrogate", "\xED\xA0\x80 s", "Tag"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "Tag"},
      {"a sequence cut short at the end", "abcdefgh\xF0\x9F\x98", "Tag"},
      {"a leading byte-order mark", "\xEF\xBB\xBFMarked", "\xEF\xBB\xBFMarked"},
      {"a byte-order mark inside", "In\xEF\xBB\xBFside", "In\xEF\xBB\xBFside"},
      {"noncharacters", "n \xEF\xBF\xBE \xEF\xB7\x90 \xF0\x9F\xBF\xBF", "n \xEF\xBF\xBE \xEF\xB7\x90 \xF0\x9F\xBF\xBF"},
      {"an untagged outbound with bad bytes", "\xFF untagged \xFE", std::nullopt},
      {"an untagged outbound with a flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 Paris", std::nullopt},
  };
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) {
    Json outbound = {{"protocol", "vless"}, {"streamSettings", {{"network", "ws"}, {"security", "tls"}}}};
    if (c.tag) outbound["tag"] = *c.tag;
    const CoreConfigCompanion companion = outboundCompanion(outbound);
    auto row = CoreConfigCompanion::insert(QStringLiteral("placeholder"), QStringLiteral("outbound"), *companion.tags,
                                           9000, 0);
    row.data = *companion.data;
    const std::int64_t id = runTask(CoreConfigDao(*db_).insertRow(row));
    // Stored as the bytes themselves, as another writer of the file may have left them.
    runTask(db_->write(QStringLiteral("UPDATE core_config SET name = CAST(? AS TEXT) WHERE id = ?"),
                       sqlParams(c.name, id)));
    ids.push_back(id);
  }
  startWatch(std::chrono::milliseconds(50));
  const ServerCatalog& first = waitFor([&](const ServerCatalog& c) { return c.rows().size() == ids.size(); });
  const std::vector<CoreConfigData> stored =
      CoreConfigTable::instance().mapAll(runTask(db_->select(QStringLiteral("SELECT * FROM core_config ORDER BY id"))));
  ASSERT_EQ(stored.size(), std::size(cases));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    CoreConfigData withoutDocument = stored[i];
    withoutDocument.data.reset();
    EXPECT_EQ(first.rows()[i], withoutDocument) << cases[i].what;
    EXPECT_EQ(first.displayOf(ids[i]), ServerDisplay::fromRow(stored[i])) << cases[i].what;
  }
}

TEST_F(ServerCatalogWatchTest, FollowsRowsGroupsSourcesAndOrder) {
  const auto a = insert("b-server");
  startWatch(std::chrono::milliseconds(50));
  waitFor([](const ServerCatalog& c) { return c.rows().size() == 1; });

  const auto b = insert("a-server");
  auto subscription = SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("https://s.example"),
                                                    QDateTime::currentDateTime());
  subscription.mode = QStringLiteral("providerManaged");
  const auto subId = runTask(SubscriptionDao(*db_).insertRow(subscription));
  runTask(db_->write(QStringLiteral("UPDATE core_config SET sub_id = ? WHERE id = ?"), sqlParams(subId, a)));
  // An outbound of a provider-managed subscription is no active server.
  waitFor(
      [&](const ServerCatalog& c) { return c.rows().size() == 1 && c.rows()[0].id == b && c.sources().size() == 1; });

  runTask(SubscriptionDao(*db_).deleteRow(subId));  // removes its servers too
  runTask(ManualServerGroupDao(*db_).insertRow(ManualServerGroupCompanion::insert(QStringLiteral("G"))));
  waitFor([](const ServerCatalog& c) { return c.sources().empty() && c.manualGroups().size() == 1; });

  insert("c-server");
  runTask(bus_.setServerSort(ServerSortOrder::name));
  const ServerCatalog& sorted =
      waitFor([](const ServerCatalog& c) { return c.sortOrder() == ServerSortOrder::name && c.rows().size() == 2; });
  EXPECT_EQ(sorted.displayOf(sorted.servers()[0].id)->name, QStringLiteral("a-server"));

  runTask(CoreConfigDao(*db_).deleteRowsByIds({b}));
  waitFor([](const ServerCatalog& c) { return c.rows().size() == 1; });
}

}  // namespace
}  // namespace tovik
