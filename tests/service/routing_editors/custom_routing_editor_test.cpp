// Saving and deleting custom routes through the real coordinator: who is asked, what restarts,
// what is stored, and what a refusal leaves behind.

#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "editors_fixture.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"

namespace tovik {
namespace {

using test::failureOf;
using test::run;

// Starts each test with two stored routes and builds editors against the fixture's coordinator.
// The counters here and the starts and stops of the base fixture let a test tell apart four
// things: was the user asked, was the core consulted, did the connection restart, and what was
// stored.
class CustomRoutingEditorTest : public test::EditorsTest {
 protected:
  // The base SetUp has to be called explicitly, since overriding it would otherwise skip it.
  // "Work" has one direct rule, and the tests define a routing change as a difference from that
  // rule.
  void SetUp() override {
    EditorsTest::SetUp();
    routeId = addRoute(*basic("Work", {rule("web", RoutingRuleAction::direct)}));
    otherId = addRoute(*basic("Other"));
  }

  // The editor holds on to the coordinator that exists at the time of the call, so a test that
  // replaces the coordinator must do so before calling this.
  CustomRoutingEditorService editor() {
    CustomRoutingEditorService::Dependencies d;
    // Stands in for the core's check of a route. The answer is read at the moment of each call, so
    // a test can switch it between two saves of the same editor: an empty answer accepts the
    // route, any other text refuses it.
    d.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      ++coreTests;
      tested = text;
      co_return coreAnswer;
    };
    d.preparation = [this](const FilesTurn& turn) { return preparation(turn); };
    return CustomRoutingEditorService(db(), *coordinator, d);
  }

  // Changes only the stored settings. Tests call it before connect() so that the connection comes
  // up on this route; storing other settings afterwards makes the running and the stored choice
  // differ.
  void selectRoute(std::int64_t id) {
    ConnectionConfiguration config = stored();
    config.connection.trafficMode = TrafficMode::custom;
    config.connection.customId = id;
    store(config);
  }

  // A confirmation that counts its questions and answers as told.
  CustomRoutingEditorService::Confirm answer(bool yes) {
    // The answer is copied into the callback while the count goes to the fixture, so several
    // confirmations in one test add up in the same counter.
    return [this, yes]() -> QCoro::Task<bool> {
      ++questions;
      co_return yes;
    };
  }

  // Loads the draft through the service, so that it carries the stored row, and then replaces only
  // the configuration. The copy takes the profile's name but the id of the loaded route, which
  // makes the save an update and not a new route.
  CustomRoutingEditorDraft edited(std::int64_t id, std::shared_ptr<const RoutingConfiguration> profile) {
    CustomRoutingEditorService service = editor();
    CustomRoutingEditorDraft draft = run(service.load(id));
    draft.configuration = profile->copyConfiguration(profile->name(), id);
    return draft;
  }

  std::int64_t routeId = 0;
  std::int64_t otherId = 0;
  int coreTests = 0;
  int questions = 0;
  std::string coreAnswer;
  std::string tested;
};

// The confirmation would say yes, so zero questions means the editor did not ask, not that it
// asked and was refused.
TEST_F(CustomRoutingEditorTest, ChangesThatKeepTheRoutingNeverAskOrRestart) {
  selectRoute(routeId);
  connect();
  struct Case {
    const char* what;
    std::shared_ptr<const RoutingConfiguration> profile;
  };
  // The cases run in order on the same route. The first stores the name "Work renamed", so when
  // the second runs with that name the rule tag is the only thing that differs.
  const std::vector<Case> cases = {
      {"renamed", basic("Work renamed", {rule("web", RoutingRuleAction::direct)})},
      {"rule tag only", basic("Work renamed", {rule("web-2", RoutingRuleAction::direct)})},
  };
  for (const Case& c : cases) {
    CustomRoutingEditorService service = editor();
    EXPECT_EQ(run(service.save(edited(routeId, c.profile), answer(true))), routeId) << c.what;
    EXPECT_EQ(routeRow(routeId).name, QString::fromStdString(c.profile->name())) << c.what;
  }
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(starts + stops, 0);
  EXPECT_EQ(coordinator->view().phase, ConnectionPhase::connected);
}

// Goes through the same change twice, first declined and then agreed. The draft is loaded anew for
// each save.
TEST_F(CustomRoutingEditorTest, ARoutingChangeOfTheRunningRouteAsksAndADeclineStoresNothing) {
  selectRoute(routeId);
  connect();
  const RoutingProfileData before = routeRow(routeId);
  const std::string config = storedText();
  const auto changed = basic("Work", {rule("web", RoutingRuleAction::block)});

  CustomRoutingEditorService service = editor();
  // An empty result means the user declined; a completed save returns the id of the route.
  EXPECT_EQ(run(service.save(edited(routeId, changed), answer(false))), std::nullopt);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(routeRow(routeId), before);
  EXPECT_EQ(storedText(), config);
  // The core was not consulted either, so the question comes before the core's check.
  EXPECT_EQ(starts + stops + coreTests, 0);

  EXPECT_EQ(run(service.save(edited(routeId, changed), answer(true))), routeId);
  EXPECT_EQ(questions, 2);
  // One stop and one start are one reconnect, and the single core test belongs to the agreed save.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(coreTests, 1);
  EXPECT_NE(routeRow(routeId).data, before.data);
  // The restarted core runs the new route.
  EXPECT_NE(runtime->xrayJson().find("block"), std::string::npos);
}

// The reconnect runs inside the command's turn of the routing-data file queue: the new route's
// routing-data check must join that turn, not wait behind it.
TEST_F(CustomRoutingEditorTest, AnAgreedChangeOfTheRunningRouteReconnectsThroughTheRealRoutingDataStore) {
  // The coordinator is made again after the switch to the routing data store, and the editor is
  // created later still, so that it works with the new coordinator.
  useRoutingDataStore();
  coordinator = make();
  GeoDataCompanion source =
      GeoDataCompanion::insert(QStringLiteral("office"), QStringLiteral("domain"),
                               QStringLiteral("https://127.0.0.1/office.dat"), QDateTime::currentDateTime(), 1, 1);
  run(GeoDataDao(db()).insertRow(source));
  // Opening a file for writing does not create its folder, so the folder must exist first.
  QDir().mkpath(dir_.file(QStringLiteral("dat")));
  QFile file(dir_.file(QStringLiteral("dat/office.dat")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("data");
  // Closing writes out the buffered bytes, so the file is complete on disk before the connection
  // is started.
  file.close();
  selectRoute(routeId);
  connect();

  const auto changed = basic("Work", {rule("office", RoutingRuleAction::direct, {"ext:office.dat:corp"})});
  CustomRoutingEditorService service = editor();
  EXPECT_EQ(run(service.save(edited(routeId, changed), answer(true))), routeId);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(coordinator->view().phase, ConnectionPhase::connected);
  EXPECT_NE(runtime->xrayJson().find("ext:office.dat:corp"), std::string::npos) << "the core runs the new route";
  const auto storedRoute = RoutingProfileStateDb::readConfiguration(routeRow(routeId));
  // The stored row is decoded and compared by routing, so the check does not depend on how the row
  // is encoded.
  EXPECT_TRUE(CustomRoutingEditorService::sameRouting(*storedRoute, *changed));

  // The same check refuses a route whose routing data is not downloaded, and stores nothing.
  source =
      GeoDataCompanion::insert(QStringLiteral("pending"), QStringLiteral("domain"),
                               QStringLiteral("https://127.0.0.1/pending.dat"), QDateTime::currentDateTime(), 1, 1);
  // Only this flag marks the source as not downloaded; the row itself exists and has the right
  // type. No pending.dat is written to disk either.
  source.installed = false;
  run(GeoDataDao(db()).insertRow(source));
  // Taken after the first save, so it holds the route with office.dat. The refused save must leave
  // that version in place.
  const RoutingProfileData before = routeRow(routeId);
  const auto unavailable = basic("Work", {rule("office", RoutingRuleAction::direct, {"ext:pending.dat:corp"})});
  // The user agrees here, so the refusal comes from the routing data check. The message ends with
  // the name of the file that is not there.
  EXPECT_EQ(failureOf(service.save(edited(routeId, unavailable), answer(true))),
            std::string(kRoutingDataNotDownloaded) + ": pending.dat");
  EXPECT_EQ(routeRow(routeId), before);
}

TEST_F(CustomRoutingEditorTest, ACoreThatRefusesTheRouteStoresNothingAndStartsNothing) {
  selectRoute(routeId);
  connect();
  const RoutingProfileData before = routeRow(routeId);
  const std::string config = storedText();
  coreAnswer = "invalid rule";
  CustomRoutingEditorService service = editor();
  const auto changed = basic("Work", {rule("web", RoutingRuleAction::proxy)});
  // The editor reports its own code "xrayValidation" as the failure, not the core's text "invalid
  // rule".
  EXPECT_EQ(failureOf(service.save(edited(routeId, changed), answer(true))), "xrayValidation");
  // The user had already agreed and the route is the running one, yet neither the row nor the
  // settings may keep any part of the refused change.
  EXPECT_EQ(routeRow(routeId), before);
  EXPECT_EQ(storedText(), config);
  EXPECT_EQ(starts, 0);
}

TEST_F(CustomRoutingEditorTest, ARouteThatIsNotSelectedIsSavedWithoutAQuestion) {
  selectRoute(routeId);
  connect();
  CustomRoutingEditorService service = editor();
  const auto changed = basic("Other", {rule("r", RoutingRuleAction::block)});
  // The confirmation would decline, so a returned id proves that it was not consulted. Changing a
  // route that the connection does not use cannot disturb the connection.
  EXPECT_EQ(run(service.save(edited(otherId, changed), answer(false))), otherId);
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(starts + stops, 0);
  EXPECT_EQ(coreTests, 1);  // every saved route is proved against the core

  // Loading without an id gives a draft with no row, and saving such a draft adds a route and
  // returns its new id.
  CustomRoutingEditorDraft fresh = run(service.load());
  EXPECT_FALSE(fresh.row.has_value());
  fresh.configuration = basic("  New  ");
  const std::optional<std::int64_t> id = run(service.save(fresh, answer(false)));
  ASSERT_TRUE(id.has_value());
  // The spaces around "  New  " are gone by the time the row is stored.
  EXPECT_EQ(routeRow(*id).name, QStringLiteral("New"));
  EXPECT_EQ(questions, 0);
}

// Deletes an unused route, then the running one twice: first declined, then agreed.
TEST_F(CustomRoutingEditorTest, DeletingAsksWithBothFlagsAndLeavesCustomModeForTheSelectedRoute) {
  // Deleting the selected route reconnects with smart routing, which reads the regions' indexes.
  QDir().mkpath(dir_.file(QStringLiteral("dat")));
  for (const char* name : {"geosite.json", "geoip.json"}) {
    QFile index(dir_.file(QStringLiteral("dat/") + QString::fromLatin1(name)));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(R"({"codes": [{"code": "cn", "ruleCount": 5}]})");
  }
  selectRoute(routeId);
  connect();
  // Every question is recorded as the pair it was asked with: whether the route is active, and
  // whether deleting it means a reconnect.
  std::vector<std::pair<bool, bool>> asked;
  auto confirm = [&asked](bool yes) {
    return [&asked, yes](bool active, bool reconnect) -> QCoro::Task<bool> {
      asked.emplace_back(active, reconnect);
      co_return yes;
    };
  };
  CustomRoutingEditorService service = editor();
  // Unlike saving, deleting asks even for a route that is not in use; both flags are then false
  // and the connection is left alone.
  EXPECT_TRUE(run(service.remove(routeRow(otherId), confirm(true))));
  EXPECT_FALSE(run(RoutingProfileDao(db()).searchRow(otherId)).has_value());
  EXPECT_EQ(starts + stops, 0);

  // A declined deletion returns false and the row stays, so the next call can delete the same
  // route.
  EXPECT_FALSE(run(service.remove(routeRow(routeId), confirm(false))));
  EXPECT_TRUE(run(RoutingProfileDao(db()).searchRow(routeId)).has_value());

  EXPECT_TRUE(run(service.remove(routeRow(routeId), confirm(true))));
  // The unused route gives (false, false); the running route gives (true, true) once for the
  // declined try and once for the agreed one.
  EXPECT_EQ(asked, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}, {true, true}}));
  EXPECT_FALSE(run(RoutingProfileDao(db()).searchRow(routeId)).has_value());
  // The settings must not go on pointing at a deleted route, so the mode falls back to smart and
  // the custom id is cleared. The connection is started once more, and the runtime's own
  // configuration shows that it uses the new mode.
  EXPECT_EQ(stored().connection.trafficMode, TrafficMode::smart);
  EXPECT_FALSE(stored().connection.customId.has_value());
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(runtime->configuration().connection.trafficMode, TrafficMode::smart);
}

// The editor refuses to act when what it relies on has moved on. The first half changes the row
// under the caller; the second makes the running connection and the stored settings disagree.
TEST_F(CustomRoutingEditorTest, ChangesBehindTheEditorFailWithChanged) {
  CustomRoutingEditorService service = editor();
  auto yes = [](bool, bool) -> QCoro::Task<bool> { co_return true; };
  // The row was edited elsewhere after it was loaded.
  const RoutingProfileData loaded = routeRow(routeId);
  exec(QStringLiteral("UPDATE routing_profile SET name = 'Renamed elsewhere' WHERE id = ?"), sqlParams(routeId));
  EXPECT_EQ(failureOf(service.remove(loaded, yes)), "changed");
  EXPECT_TRUE(run(RoutingProfileDao(db()).searchRow(routeId)).has_value());

  // A connection runs route 2 while the stored settings were switched to smart routing.
  selectRoute(otherId);
  connect();
  ConnectionConfiguration smart = stored();
  smart.connection.trafficMode = TrafficMode::smart;
  store(smart);
  const RoutingProfileData other = routeRow(otherId);
  // Here edited() loads the row after the settings changed, so the row is current. What fails is
  // the mismatch between the running route and the stored smart mode, and neither saving nor
  // deleting may go ahead.
  EXPECT_EQ(
      failureOf(service.save(edited(otherId, basic("Other", {rule("x", RoutingRuleAction::block)})), answer(true))),
      "changed");
  EXPECT_EQ(failureOf(service.remove(other, yes)), "changed");
  EXPECT_EQ(routeRow(otherId), other);
  EXPECT_EQ(starts + stops, 0);
}

TEST_F(CustomRoutingEditorTest, SameRoutingComparesRoutingOnly) {
  const auto a = basic("A", {rule("one", RoutingRuleAction::direct)});
  // Names and rule tags are labels and do not count: "A" with rule "one" equals "B" with rule
  // "two", because both send the same traffic direct. A different action or a missing rule does
  // count.
  EXPECT_TRUE(CustomRoutingEditorService::sameRouting(*a, *basic("B", {rule("two", RoutingRuleAction::direct)})));
  EXPECT_FALSE(CustomRoutingEditorService::sameRouting(*a, *basic("A", {rule("one", RoutingRuleAction::proxy)})));
  EXPECT_FALSE(CustomRoutingEditorService::sameRouting(*a, *basic("A")));
  // Arrays and objects are spelled out here because plain braces leave the choice between them to
  // the JSON library's guess.
  const Json document = {
      {"outbounds", Json::array({Json::object()})},
      {"routing", {{"rules", Json::array({{{"domain", {"example.com"}}, {"outboundTag", "direct"}}})}}}};
  // The document has no name, so "A" is passed in. The name is thus the same as that of the basic
  // profile and cannot be what makes the two differ.
  const AdvancedRoutingProfile advanced = AdvancedRoutingDocument::fromJson(document, false, std::string("A")).profile;
  EXPECT_FALSE(CustomRoutingEditorService::sameRouting(*a, advanced));
  EXPECT_TRUE(CustomRoutingEditorService::sameRouting(advanced, advanced.copyWith("Renamed")));
}

// A staged import that records what happens to it; its rows are real geo_data rows.
struct RecordingImport : GeoDataImport {
  int saves = 0;
  int disposes = 0;
  bool rolledBack = false;
  QCoro::Task<void> save(GeoDataImportCommit commit) override {
    ++saves;
    // Captures nothing, so it does not depend on the life of this object or of the call. It
    // receives the caller's transaction and must write through it, or the row would stay behind
    // after a rollback.
    GeoDataRowWriter rows = [](Transaction& tx) -> QCoro::Task<void> {
      co_await GeoDataDao(tx).insertRow(GeoDataCompanion::insert(QStringLiteral("office"), QStringLiteral("domain"),
                                                                 QStringLiteral("https://127.0.0.1/office.dat"),
                                                                 QDateTime::currentDateTime(), 1, 1));
    };
    try {
      co_await commit(rows, FilesTurn());
    } catch (...) {
      // Notes the failure and throws it on. Swallowing it here would make a refused save look like
      // a success to the editor.
      rolledBack = true;
      throw;
    }
  }
  QCoro::Task<void> dispose() override {
    ++disposes;
    co_return;
  }
};

TEST_F(CustomRoutingEditorTest, AnImportedRouteDownloadsItsDataOnlyWhenSaved) {
  // Kept by the test as well as by the draft, so that its counters can be read after each save.
  auto staged = std::make_shared<RecordingImport>();
  int downloads = 0;
  PrepareGeoDataImports prepareImports =
      [&](std::vector<GeoDataInput> inputs) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
    ++downloads;
    EXPECT_EQ(inputs.size(), 1u);
    // Returning the captured pointer itself would leave it empty, and the checks below read
    // through it.
    std::shared_ptr<GeoDataImport> copy = staged;  // QCoro moves out of what it returns
    co_return copy;
  };
  // No installed row is known to the reader, so the address can only come from the document's own
  // manifest.
  ConfigurationTransferService transfer(
      prepareImports, [](QString) -> QCoro::Task<std::optional<GeoDataData>> { co_return std::nullopt; });
  const std::string document = R"({"name": "Office", "outbounds": [{}],
    "routing": {"rules": [{"domain": ["ext:office.dat:corp"], "outboundTag": "direct"}]},
    "geodata": {"assets": [{"file": "office.dat", "url": "https://127.0.0.1:1/office.dat"}]}})";
  const ConfigurationContent content = ConfigurationTransferService::read(document, ConfigurationKind::custom);
  std::shared_ptr<ConfigurationImportDraft> draft = run(transfer.prepare(content));
  // Only the host is listed; the port and the path of the address are left out.
  EXPECT_EQ(draft->hosts(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(downloads, 0);  // shown to the user, nothing fetched yet

  // Leaves one route in the table, so a later count of 1 means that the refused save added none.
  exec(QStringLiteral("DELETE FROM routing_profile WHERE id = ?"), sqlParams(otherId));
  CustomRoutingEditorService service = editor();
  CustomRoutingEditorDraft fresh = run(service.load());
  fresh.configuration = content.configuration;

  // The core refuses the route after the data has been staged. The failure has to undo the
  // geo_data row as well as the route, since data without its route would be left over for
  // nothing.
  coreAnswer = "refused";
  EXPECT_EQ(failureOf(service.save(fresh, answer(true), draft)), "xrayValidation");
  EXPECT_TRUE(staged->rolledBack);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM geo_data WHERE name = 'office'")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM routing_profile")), 1);

  // The same draft and configuration are used again, as when a user presses save a second time.
  coreAnswer.clear();
  const std::optional<std::int64_t> id = run(service.save(fresh, answer(true), draft));
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(routeRow(*id).name, QStringLiteral("Office"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM geo_data WHERE name = 'office'")), 1);
  EXPECT_EQ(downloads, 1);  // the failed save's stage was kept for the second try
  // Each try saved the stage once, while the download was prepared only once for both.
  EXPECT_EQ(staged->saves, 2);
  // A successful save does not dispose of the stage by itself; the count reaches 1 only through
  // this call, so releasing it is up to whoever holds the draft.
  run(draft->dispose());
  EXPECT_EQ(staged->disposes, 1);
}

// Places data files, index files and database rows separately, so that a test can make them
// disagree.
class RoutingGeodataIndexTest : public test::EditorsTest {
 protected:
  // The assertion returns only from this helper. The test goes on after a failure here, though it
  // is marked as failed.
  void file(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(dir_.file(QStringLiteral("dat")));
    QFile out(dir_.file(QStringLiteral("dat/") + name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  void source(const QString& name, const QString& type, bool installed) {
    GeoDataCompanion row = GeoDataCompanion::insert(name, type, QStringLiteral("https://127.0.0.1/x.dat"),
                                                    QDateTime::currentDateTime(), 1, 1);
    row.installed = installed;
    run(GeoDataDao(db()).insertRow(row));
  }
  // index("cn", 3) lists "cn" with 3 rules and "EMPTY" with 0. The second entry is in every index
  // made here, so each expected table also shows that codes without rules are left out.
  static QByteArray index(const char* code, int rules) {
    return QByteArray(R"({"codes": [{"code": ")") + code + R"(", "ruleCount": )" + QByteArray::number(rules) +
           R"(}, {"code": "EMPTY", "ruleCount": 0}]})";
  }
};

// Sets up one custom file that qualifies and four that each fail for a single reason: "pending" is
// not installed, "odd" has an unknown type, "noindex" has no index file, and "noCodes" has only
// codes without rules.
TEST_F(RoutingGeodataIndexTest, OnlyInstalledFilesWithAReadableIndexOfferCodes) {
  file(QStringLiteral("geosite.dat"), "d");
  file(QStringLiteral("geosite.json"), index("cn", 3));
  file(QStringLiteral("geoip.dat"), "d");
  // A broken index must not make loading fail; geoip simply offers no codes.
  file(QStringLiteral("geoip.json"), "{not json");
  for (const char* name : {"corp", "pending", "odd", "noindex", "noCodes"}) {
    file(QString::fromLatin1(name) + QStringLiteral(".dat"), "d");
  }
  file(QStringLiteral("corp.json"), index("intranet", 2));
  file(QStringLiteral("pending.json"), index("later", 2));
  file(QStringLiteral("odd.json"), index("odd", 2));
  file(QStringLiteral("noCodes.json"), index("none", 0));
  source(QStringLiteral("corp"), QStringLiteral("domain"), true);
  source(QStringLiteral("pending"), QStringLiteral("domain"), false);
  source(QStringLiteral("odd"), QStringLiteral("other"), true);
  source(QStringLiteral("noindex"), QStringLiteral("ip"), true);
  source(QStringLiteral("noCodes"), QStringLiteral("ip"), true);

  const RoutingGeodataIndex loaded = run(RoutingGeodataIndex::load(db(), dir_.file(QStringLiteral("dat"))));
  // From the five custom files only corp.dat remains, next to geosite.dat. "noCodes" has a
  // readable index but nothing to offer, so it does not appear even as an empty entry.
  const RoutingGeodataIndex::Table domain = {{"geosite.dat", {"cn"}}, {"corp.dat", {"intranet"}}};
  EXPECT_EQ(loaded.domainTable(), domain);
  EXPECT_TRUE(loaded.ipTable().empty());
  // A code of geosite.dat is written in the short form "geosite:cn", while a custom file needs its
  // full reference, "ext:corp.dat:intranet".
  EXPECT_EQ(loaded.suggestions("", true), (std::vector<std::string>{"ext:corp.dat:intranet", "geosite:cn"}));
  // The search text is trimmed, ignores case and may match in the middle: " INTRA " finds
  // "intranet" at the end of the reference. The second argument picks the domain table, and false
  // picks the ip table, which is empty here.
  EXPECT_EQ(loaded.suggestions(" INTRA ", true), std::vector<std::string>{"ext:corp.dat:intranet"});
  EXPECT_TRUE(loaded.suggestions("", false).empty());
}

}  // namespace
}  // namespace tovik
