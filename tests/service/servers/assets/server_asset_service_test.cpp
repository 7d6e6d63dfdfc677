/*
 * Checks how a server row is copied, loaded, marked as a favourite and edited, against rows in a
 * real database. The edit tests load a row into a draft, replace the draft's text and pass it to
 * save with a callback that answers the reconnect question; they then compare the stored row, the
 * ping requests, the core tests and the host's starts. Those counters belong to the fixture, and
 * its connect() zeroes the starts and stops, so a test that counts restarts must connect before it
 * saves. The checks of health and selectability need no fixture, as they judge a record built in
 * memory.
 */
#include "service/servers/assets/server_asset_service.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/server_delay_dao.h"
#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "service/servers/outbound/outbound_rows.h"
#include "server_asset_fixture.h"

namespace tovik::test {
namespace {

QString textOf(const Json& outbound) { return QString::fromStdString(writeJsonIndented(outbound)); }

TEST_F(ServerAssetTest, CopyLocalAddsAManualServerWithTheSuffix) {
  ServerAssetService assets = service();
  CoreConfigCompanion source = outboundCompanion(Json{{"protocol", "vless"}, {"tag", "Alpha"}});
  // The source gets a mark and a latency so that the copy can be seen to inherit neither: it
  // starts unmarked and at 9000.
  source.favorite = true;
  source.delay = 120;
  const std::int64_t sourceId = run(CoreConfigDao(db()).insertAssetRow(source));

  const std::int64_t copyId = run(assets.copyLocal(*rowOf(sourceId), QStringLiteral("copy")));
  const CoreConfigData copy = *rowOf(copyId);
  EXPECT_EQ(copy.name, QStringLiteral("Alpha \u00B7 copy"));
  EXPECT_EQ(readOutboundFromRow(copy)["tag"], "Alpha \u00B7 copy");
  EXPECT_EQ(copy.delay, 9000);
  EXPECT_EQ(copy.subId, 0);
  EXPECT_FALSE(copy.favorite);
  // The outer list has one entry for each scheduling call, so this expects one call carrying just
  // the new id.
  EXPECT_EQ(pinged, (std::vector<std::vector<std::int64_t>>{{copyId}}));

  run(CoreConfigDao(db()).deleteRowsByIds({sourceId}));
  // The record still holds a complete document and only its id points to the deleted row, so a
  // copy made from the caller's record alone would succeed here.
  CoreConfigData gone = copy;
  gone.id = sourceId;
  EXPECT_EQ(failureOf(assets.copyLocal(gone, QStringLiteral("copy"))), "Server no longer exists");
}

TEST_F(ServerAssetTest, LoadAndFavorite) {
  ServerAssetService assets = service();
  const std::int64_t server =
      run(CoreConfigDao(db()).insertAssetRow(outboundCompanion(Json{{"protocol", "trojan"}, {"tag", "T"}})));
  CoreConfigCompanion broken =
      CoreConfigCompanion::insert(QStringLiteral("B"), QStringLiteral("outbound"), QString(), 9000, 0);
  // This is valid Base64 and valid JSON, but an array instead of an outbound object, so load has
  // to fall back to the decoded text.
  broken.data = std::optional<QString>(QString::fromLatin1(QByteArray("[1, 2]").toBase64()));
  const std::int64_t brokenId = run(CoreConfigDao(db()).insertAssetRow(broken));
  CoreConfigCompanion raw = CoreConfigCompanion::insert(QStringLiteral("R"), QStringLiteral("raw"), QString(), 9000, 0);
  raw.data = std::optional<QString>(QString::fromLatin1(QByteArray("{}").toBase64()));
  const std::int64_t rawId = run(CoreConfigDao(db()).insertAssetRow(raw));

  // Both sides are compared as parsed JSON, so the layout that load gives the text does not
  // matter.
  EXPECT_EQ(parseJson(run(assets.load(server)).text.toStdString()), (Json{{"protocol", "trojan"}, {"tag", "T"}}));
  EXPECT_EQ(run(assets.load(brokenId)).text, QStringLiteral("[1, 2]")) << "an unreadable server shows its text";
  // The raw row exists but is not a server; it gets the same answer as an id that was never
  // inserted.
  for (const std::int64_t id : {rawId, std::int64_t{9999}}) {
    EXPECT_EQ(failureOf(assets.load(id)), "Server no longer exists") << id;
  }

  run(assets.favorite(server, true));
  // Marking a row of another type changes nothing and raises no failure, although load refuses
  // that same row.
  run(assets.favorite(rawId, true));
  EXPECT_TRUE(rowOf(server)->favorite);
  EXPECT_FALSE(rowOf(rawId)->favorite);
  run(assets.favorite(server, false));
  EXPECT_FALSE(rowOf(server)->favorite);
}

TEST_F(ServerAssetTest, LoadPassesOnDataThatCannotBeDecoded) {
  ServerAssetService assets = service();
  struct Case {
    const char* what;
    std::optional<QString> data;
    std::string outcome;  // the text shown, or the failure
  };
  // The bytes FF and FE cannot occur in UTF-8. Base64 carries them unchanged, so this text passes
  // the first decoding step and fails at the second.
  const QByteArray notUtf8("{\"tag\": \"\xff\xfe\"}");
  // A missing document is shown as an empty object, while the two damaged ones throw. Shown text
  // and failure share one column, so a single comparison covers both results.
  for (const Case& c :
       {Case{"no data", std::nullopt, "{}"}, Case{"not Base64", QStringLiteral("@@@@"), "Invalid Base64 data"},
        Case{"not UTF-8", QString::fromLatin1(notUtf8.toBase64()), "Invalid UTF-8 data"}}) {
    CoreConfigCompanion row =
        CoreConfigCompanion::insert(QStringLiteral("B"), QStringLiteral("outbound"), QString(), 9000, 0);
    row.data = c.data;
    const std::int64_t id = run(CoreConfigDao(db()).insertAssetRow(row));
    std::string outcome;
    try {
      outcome = run(assets.load(id)).text.toStdString();
    } catch (const FormatError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
}

TEST_F(ServerAssetTest, AFavouriteMarkKeepsALatencyWrittenMeanwhile) {
  const std::int64_t id = addValid("Server", 9000);
  // This record is read before the mark is set, so it says the row is no favourite. Writing it
  // back whole with the latency would wipe out the mark, and a mark that rewrote the whole row
  // could lose the 80 in the same way.
  const CoreConfigData tested = *rowOf(id);
  ServerAssetService assets = service();
  ServerDelayDao delays(db());
  // The latency result is issued while the mark is on its way: both must stay.
  auto both = [&]() -> QCoro::Task<void> {
    // A QCoro task starts running when it is called, so both writes are under way before the first
    // co_await. Awaiting the mark on this line would run them one after the other and test
    // nothing.
    QCoro::Task<void> mark = assets.favorite(id, true);
    std::vector<std::pair<CoreConfigData, std::int64_t>> results{{tested, 80}};
    QCoro::Task<std::int64_t> latency = delays.writeDelays(std::move(results));
    co_await std::move(mark);
    const std::int64_t written = co_await std::move(latency);
    EXPECT_EQ(written, 1);
  };
  run(both());
  const CoreConfigData after = *rowOf(id);
  EXPECT_TRUE(after.favorite);
  EXPECT_EQ(after.delay, 80);
}

TEST(ServerAssetHealth, MeasuredOutboundsOnly) {
  struct Case {
    const char* type;
    std::int64_t delay;
    bool healthy;
  };
  // The values around the failing ones show that exact latencies are excluded, with no upper
  // limit: 8999 and 12000 are healthy, but 9000, 10000 and 11000 are not. A row that is not an
  // outbound is unhealthy even at 100.
  for (const Case& c : {Case{"outbound", 0, true}, Case{"outbound", 8999, true}, Case{"outbound", 12000, true},
                        Case{"outbound", 9000, false}, Case{"outbound", 10000, false}, Case{"outbound", 11000, false},
                        Case{"outbound", -1, false}, Case{"raw", 100, false}, Case{"Remnawave", 100, false}}) {
    CoreConfigData row;
    row.type = QString::fromLatin1(c.type);
    row.delay = c.delay;
    EXPECT_EQ(ServerAssetService::healthy(row), c.healthy) << c.type << " " << c.delay;
  }
}

TEST(ServerAssetSelectable, StoredDataDecides) {
  const auto row = [](const char* type, const std::string& document) {
    CoreConfigData r;
    r.id = 7;
    r.subId = 3;
    r.name = QStringLiteral("R");
    r.type = QString::fromLatin1(type);
    r.data = QString::fromLatin1(QByteArray::fromStdString(document).toBase64());
    return r;
  };
  const std::string server = encodeSingleOutbound(validOutbound("S"));
  struct Case {
    const char* what;
    CoreConfigData row;
    bool selectable;
  };
  // Type and document both count. The same document is selectable as a provider configuration and
  // not as a raw one, and "[1]" parses as JSON yet is refused because it is not an object.
  for (const Case& c : {Case{"a readable server", row("outbound", server), true},
                        Case{"an unreadable server", row("outbound", "not json"), false},
                        Case{"a raw configuration", row("raw", R"({"outbounds": []})"), false},
                        Case{"a provider configuration", row("Remnawave", R"({"outbounds": []})"), true},
                        Case{"an unreadable provider configuration", row("Remnawave", "[1]"), false}}) {
    EXPECT_EQ(ServerAssetService::selectable(c.row), c.selectable) << c.what;
  }
}

// --- Saving an edit through the coordinator.

struct SaveCase {
  const char* what;
  bool connected;
  bool editRunning;  // the running server (else another one)
  // Changes the tag alone; otherwise the port also goes from 443 to 8443, which changes what the
  // core would run.
  bool tagOnly;
  // The answer to the reconnect question; it has no effect in the cases that expect no question.
  bool agree;
  bool saved;
  int questions;
  // Host starts after the connection is up, since connect() has set the count back to 0.
  int restarts;
  bool delayReset;
};

// GoogleTest finds this function through the argument's namespace and prints the description in
// place of the struct's bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.what; }

class ServerAssetSaveTest : public ServerAssetTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ServerAssetSaveTest, AsksRestartsAndResetsTheDelayOnlyForChangesThatMatter) {
  const SaveCase& c = GetParam();
  // The automatic selection takes the lower latency, so 50 against 200 settles which server the
  // connection runs on.
  const std::int64_t running = addValid("Running", 50);
  const std::int64_t other = addValid("Other", 200);
  if (c.connected) {
    connect();
    // A fatal assertion inside connect() leaves only that helper, not the test, so the running
    // server is asserted again before the test relies on it.
    ASSERT_EQ(runningNodes(), std::set<std::int64_t>{running});
  }
  ServerAssetService assets = service();
  const std::int64_t id = c.editRunning ? running : other;
  const CoreConfigData before = *rowOf(id);
  ServerEditDraft draft = run(assets.load(id));
  const Json edited = c.tagOnly ? validOutbound("Renamed") : validOutbound("Renamed", 8443);
  draft.text = textOf(edited);
  int questions = 0;
  const bool agree = c.agree;
  auto confirm = [&questions, agree]() -> QCoro::Task<bool> {
    ++questions;
    co_return agree;
  };

  // Declining is an ordinary result, false, and not an exception.
  EXPECT_EQ(run(assets.save(draft, confirm)), c.saved);
  EXPECT_EQ(questions, c.questions);
  EXPECT_EQ(host.starts, c.restarts);
  // The count is 1 in the declined case and for a tag-only edit as well, so the core's test
  // depends on neither the answer nor the kind of change.
  EXPECT_EQ(coreTests, 1) << "the edited outbound is tested by the core";
  const CoreConfigData after = *rowOf(id);
  if (!c.saved) {
    EXPECT_EQ(after, before) << "a declined reconnect writes nothing";
    EXPECT_TRUE(pinged.empty());
  } else {
    EXPECT_EQ(readOutboundFromRow(after), edited);
    EXPECT_EQ(after.name, QStringLiteral("Renamed"));
    // A new tag says nothing about the latency, so the running server keeps its 50 after a rename;
    // a new port makes the old measurement worthless, so the row returns to 9000 and is pinged
    // again.
    EXPECT_EQ(after.delay, c.delayReset ? 9000 : before.delay);
    EXPECT_EQ(pinged,
              c.delayReset ? std::vector<std::vector<std::int64_t>>{{id}} : std::vector<std::vector<std::int64_t>>{});
  }
  if (c.connected) {
    EXPECT_EQ(coordinator->view().phase, P::connected);
    if (c.restarts > 0) {
      EXPECT_NE(host.runtime->xrayJson().find("8443"), std::string::npos) << "the core runs the edited outbound";
    }
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so caseName replaces the
// rest: "tag only, running server" becomes "tag_only__running_server". Descriptions must stay
// distinct after that replacement, as duplicate names are rejected.
INSTANTIATE_TEST_SUITE_P(
    Edits, ServerAssetSaveTest,
    ::testing::Values(SaveCase{"tag only, running server", true, true, true, false, true, 0, 0, false},
                      SaveCase{"change, running server, agreed", true, true, false, true, true, 1, 1, true},
                      SaveCase{"change, running server, declined", true, true, false, false, false, 1, 0, false},
                      SaveCase{"change, another server while connected", true, false, false, false, true, 0, 0, true},
                      SaveCase{"change while disconnected", false, true, false, false, true, 0, 0, true}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return caseName(info.param.what); });

TEST_F(ServerAssetTest, RefusedEditsLeaveTheRowAsItWas) {
  const std::int64_t id = addValid("Server", 120);
  const CoreConfigData before = *rowOf(id);
  ServerAssetService assets = service();
  const ServerEditDraft loaded = run(assets.load(id));
  // The user would agree to anything, so a refusal below cannot come from a declined question.
  const auto agree = []() -> QCoro::Task<bool> { co_return true; };

  struct Case {
    const char* what;
    // A function instead of a finished draft, so the 16 MiB text is built only while its own case
    // runs.
    std::function<ServerEditDraft()> draft;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"provider configuration",
       [&] {
         ServerEditDraft d = loaded;
         // Only the draft's record is altered. The stored row is still an outbound, so the refusal
         // comes from the type the draft carries.
         d.row.type = QStringLiteral("Remnawave");
         return d;
       },
       "A provider configuration is read-only"},
      {"over 16 MiB",
       [&] {
         ServerEditDraft d = loaded;
         // 16 * 1024 * 1024 + 1 is 16777217 characters, one over the limit. Spaces take one byte
         // each in UTF-8, so the length is the same in characters and in bytes.
         d.text = QString(16 * 1024 * 1024 + 1, QLatin1Char(' '));
         return d;
       },
       "Server configuration is too large"},
      {"not an object",
       [&] {
         ServerEditDraft d = loaded;
         d.text = QStringLiteral("[1]");
         return d;
       },
       "An outbound object is required"},
      {"core refuses the port",
       [&] {
         ServerEditDraft d = loaded;
         // The document is well formed, but 70000 is above 65535, the highest port, so it gets
         // past the parser and is refused by the core's test.
         d.text = textOf(validOutbound("Server", 70000));
         return d;
       },
       "xrayValidation"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(assets.save(c.draft(), agree)), c.failure) << c.what;
    EXPECT_EQ(*rowOf(id), before) << c.what;
  }
  // Text that is not JSON at all fails with the parser's error at its position.
  ServerEditDraft broken = loaded;
  broken.text = QStringLiteral("{\"protocol\": ");
  // The exception is caught by its type here because the position is needed, and failureOf yields
  // only a text.
  try {
    run(assets.save(broken, agree));
    ADD_FAILURE() << "a syntax error was saved";
  } catch (const FormatError& error) {
    EXPECT_TRUE(error.offset().has_value()) << error.message();
  }
  EXPECT_EQ(*rowOf(id), before);
  EXPECT_TRUE(pinged.empty());
}

TEST_F(ServerAssetTest, AnEditOfARowChangedOrRemovedMeanwhileIsRefused) {
  const std::int64_t id = addValid("Server", 120);
  ServerAssetService assets = service();
  ServerEditDraft draft = run(assets.load(id));
  draft.text = textOf(validOutbound("Mine", 8443));
  const auto agree = []() -> QCoro::Task<bool> { co_return true; };

  // A subscription refresh or another screen rewrote the row after it was loaded.
  CoreConfigData other = *rowOf(id);
  // The id and the name stay the same and only the document differs, so the conflict has to be
  // found by comparing contents, not by checking that the row exists.
  other.data =
      QString::fromLatin1(QByteArray::fromStdString(encodeSingleOutbound(validOutbound("Theirs", 9443))).toBase64());
  run(CoreConfigDao(db()).updateRow(other));
  // Saved so that the refused edit can be shown to leave the connection configuration alone as
  // well as the row.
  const std::string storedBefore = storedConfiguration().encode();
  EXPECT_EQ(failureOf(assets.save(draft, agree)), "Server changed while editing");
  EXPECT_EQ(*rowOf(id), other) << "the other writer's row stays";
  EXPECT_EQ(storedConfiguration().encode(), storedBefore);

  run(CoreConfigDao(db()).deleteRowsByIds({id}));
  EXPECT_EQ(failureOf(assets.save(draft, agree)), "Server changed while editing");
  EXPECT_FALSE(rowOf(id).has_value()) << "a removed row is not written back";
  EXPECT_TRUE(pinged.empty());
}

TEST_F(ServerAssetTest, AServerThatBecameActiveWhileEditingIsNotChangedUnderTheConnection) {
  const std::int64_t id = addValid("Server", 50);
  ServerAssetService assets = service();
  ServerEditDraft draft = run(assets.load(id));
  draft.text = textOf(validOutbound("Server", 8443));
  const CoreConfigData before = *rowOf(id);

  // A connection is starting when the edit is saved: it does not use the row yet, so the edit
  // asks nothing; by the time the edit's turn comes, the connection runs on that row.
  run(coordinator->initialize());
  // The gate must exist before connect() is called, because it holds the host's start open until
  // it is set.
  host.startGate = Completion::create();
  QCoro::Task<void> connecting = coordinator->connect();
  until([&] { return host.starts == 1; });
  int questions = 0;
  auto confirm = [&questions]() -> QCoro::Task<bool> {
    ++questions;
    co_return true;
  };
  QCoro::Task<bool> saving = assets.save(draft, confirm);
  // Lets the save get as far as it can while the start is still held. If the gate opened first,
  // the save could find the row already in use and ask its question, which is a different path.
  settle();
  host.startGate->set();
  run(std::move(connecting));
  EXPECT_EQ(failureOf(std::move(saving)), "Server became active while editing");
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(*rowOf(id), before);
  EXPECT_EQ(coordinator->view().phase, P::connected);
  EXPECT_EQ(runningNodes(), std::set<std::int64_t>{id});
  // The fixture's connect() is not used here, so nothing reset the count: the 1 is the
  // connection's own start, and a restart by the edit would make it 2.
  EXPECT_EQ(host.starts, 1) << "the running connection is left alone";
}

}  // namespace
}  // namespace tovik::test
