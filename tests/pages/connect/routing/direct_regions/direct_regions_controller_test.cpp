// The direct regions picker's holder over the real routing-data index of a temporary folder:
// which regions it offers, the search table, the single choice, Done and a failed read.

#include "pages/connect/routing/direct_regions/direct_regions_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/db/db_test_support.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::run;

// Each test drives a real controller through load, select, search and save, and reads the outcome
// from its state and from the answers collected by a recording page port. The fixture writes small
// index files into a temporary folder, and the region reader handed to the controller loads them
// on every call, so a test arranges files and the failure flag before it loads. Save is checked
// through the recorded pops: one list after a good load, nothing after a failed one.
class DirectRegionsControllerTest : public test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    folder = dir_.file(QStringLiteral("dat"));
    // The folder exists but stays empty, so a test that skips installDefault() loads from a place
    // without routing data.
    QDir().mkpath(folder);
  }

  // An installed routing-data file with its index of codes and rule counts.
  void install(const QString& name, const char* index) {
    // A failed ASSERT here leaves only this helper, not the calling test. Both files are closed,
    // and so flushed, when the helper returns, before a load reads them.
    QFile data(folder + QLatin1Char('/') + name + QStringLiteral(".dat"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("data");
    QFile codes(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
    ASSERT_TRUE(codes.open(QIODevice::WriteOnly));
    codes.write(index);
  }
  void installDefault() {
    // "bd" has a rule count of 0, so it is the code that must not be offered; "cn" comes only from
    // the geosite index, which shows that both files feed the list.
    install(QStringLiteral("geoip"), R"({"codes": [{"code": "de", "ruleCount": 3}, {"code": "fr", "ruleCount": 3},
        {"code": "ir", "ruleCount": 3}, {"code": "us", "ruleCount": 3}, {"code": "bd", "ruleCount": 0}]})");
    install(QStringLiteral("geosite"), R"({"codes": [{"code": "cn", "ruleCount": 4}]})");
  }

  DirectRegionsController::RegionCodes codes() {
    return [this]() -> QCoro::Task<QStringList> {
      // The flag is read on each call, not when the reader is made, so a test can fail one load
      // and let the next succeed on the same controller.
      if (failRead) throw std::runtime_error("routing data unreadable");
      const RoutingGeodataIndex index = co_await RoutingGeodataIndex::load(db(), folder);
      QStringList out;
      for (const std::string& code : index.regionCatalog().regionCodes()) out << QString::fromStdString(code);
      co_return out;
    };
  }

  std::unique_ptr<DirectRegionsController> open(QStringList initial, test::RecordingPageUi& port) {
    auto c = std::make_unique<DirectRegionsController>(std::move(initial), codes(), port);
    run(c->load());
    return c;
  }

  QString folder;
  bool failRead = false;
  test::RecordingPageUi ui;
};

TEST_F(DirectRegionsControllerTest, OffersTheInstalledRegionsAndKeepsOnlyTheFirstSupportedChoice) {
  installDefault();
  // Both regions are supported, so the order of the initial list decides: FR stays although DE
  // stands earlier among the offered codes.
  auto c = open({QStringLiteral("FR"), QStringLiteral("DE")}, ui);
  EXPECT_FALSE(c->state().busy);
  EXPECT_EQ(c->state().codes, (QStringList{"CN", "DE", "FR", "IR", "US"}));  // BD has no rules
  EXPECT_EQ(c->state().selected, QStringList{"FR"});
  c->save();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0]->toStringList(), QStringList{"FR"});

  // A region the routing data no longer supports is dropped by the load.
  test::RecordingPageUi other;
  auto gone = open({QStringLiteral("JP")}, other);
  EXPECT_TRUE(gone->state().selected.isEmpty());
}

TEST_F(DirectRegionsControllerTest, SearchByCodeLocalNameAndEnglishName) {
  installDefault();
  // Declared before the controllers, because locals are destroyed in reverse order and the
  // controller refers to this port.
  test::RecordingPageUi persian(AppLocale{QStringLiteral("fa"), {}, {}});
  auto en = open({}, ui);
  auto fa = open({}, persian);
  struct Case {
    DirectRegionsController* controller;
    const char* query;
    QStringList visible;
  };
  // A query is trimmed and matched without regard to case. "an" finds four names but not United
  // States, and "Deu" finds nothing, since a region's name in its own language is not searched.
  const std::vector<Case> cases = {
      {en.get(), "", {"CN", "DE", "FR", "IR", "US"}},
      {en.get(), "de", {"DE"}},
      {en.get(), "  DE ", {"DE"}},
      {en.get(), "Deu", {}},
      {en.get(), "germ", {"DE"}},
      {en.get(), "an", {"CN", "DE", "FR", "IR"}},  // Mainland China, Germany, France, Iran
      {en.get(), "zz", {}},
      {fa.get(), "\u0622\u0644\u0645\u0627\u0646", {"DE"}},  // the Persian name of Germany
      {fa.get(), "Germany", {"DE"}},                         // the English name in a Persian window
      {fa.get(), "fr", {"FR"}},
  };
  for (const Case& c : cases) {
    c.controller->search(QString::fromUtf8(c.query));
    EXPECT_EQ(c.controller->visibleCodes(), c.visible) << c.query;
  }
  EXPECT_EQ(en->detail(QStringLiteral("DE")), QStringLiteral("Germany \u00b7 DE"));
  EXPECT_EQ(fa->localName(QStringLiteral("DE")), QStringLiteral("\u0622\u0644\u0645\u0627\u0646"));
  EXPECT_EQ(en->detail(QStringLiteral("XX")), QStringLiteral("XX"));
}

TEST_F(DirectRegionsControllerTest, OneChoiceThatOnlyClearAllRemoves) {
  installDefault();
  auto c = open({}, ui);
  c->select(QStringLiteral("DE"));
  // A repeated select must not act as a toggle: DE stays chosen.
  c->select(QStringLiteral("DE"));
  EXPECT_EQ(c->state().selected, QStringList{"DE"});
  c->select(QStringLiteral("FR"));
  EXPECT_EQ(c->state().selected, QStringList{"FR"});
  c->select(QStringLiteral("JP"));  // not offered
  EXPECT_EQ(c->state().selected, QStringList{"FR"});
  c->clear();
  EXPECT_TRUE(c->state().selected.isEmpty());
  c->save();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0]->toStringList(), QStringList{});
}

TEST_F(DirectRegionsControllerTest, WithoutRoutingDataTheListIsEmptyAndDoneAnswersNothingChosen) {
  auto c = open({QStringLiteral("CN")}, ui);
  // Missing data counts as a successful load with no regions, so the initial CN is dropped, unlike
  // after a failed read.
  EXPECT_FALSE(c->state().failed);
  EXPECT_TRUE(c->state().codes.isEmpty());
  EXPECT_TRUE(c->state().selected.isEmpty());
  c->save();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_TRUE(ui.pops[0]->toStringList().isEmpty());
}

TEST_F(DirectRegionsControllerTest, AFailedReadKeepsTheChoiceAndRefusesDoneUntilARetryWorks) {
  installDefault();
  failRead = true;
  auto c = open({QStringLiteral("DE")}, ui);
  EXPECT_TRUE(c->state().failed);
  EXPECT_FALSE(c->state().busy);
  EXPECT_EQ(c->state().selected, QStringList{"DE"});
  c->save();
  EXPECT_TRUE(ui.pops.empty());

  failRead = false;
  run(c->load());
  EXPECT_FALSE(c->state().failed);
  c->save();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0]->toStringList(), QStringList{"DE"});
}

TEST_F(DirectRegionsControllerTest, ALoadThatEndsAfterTheCloseChangesNothing) {
  installDefault();
  auto c = std::make_unique<DirectRegionsController>(QStringList{}, codes(), ui);
  int published = 0;
  QObject::connect(c.get(), &PageCubitBase::stateChanged, [&published] { ++published; });
  auto loading = c->load();
  // Counted after load() has started, so a state published at its start is not held against the
  // close.
  const int before = published;
  run(c->close());
  // The load must run to its end before the checks; otherwise they would pass merely because it
  // was still pending.
  run(std::move(loading));
  EXPECT_EQ(published, before);
  EXPECT_TRUE(c->state().codes.isEmpty());
}

}  // namespace
}  // namespace tovik
