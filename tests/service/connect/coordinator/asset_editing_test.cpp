// Saving an edited asset: the rows go in with the configuration, and a running core restarts
// only when the edit matters to it and the user agreed. Also imports saved with an apply.

#include <gtest/gtest.h>

#include "support/coordinator/coordinator_host_fixture.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/coordinator/connection_asset_editing.h"

namespace tovik {
namespace {

using test::run;
using test::CoordinatorTest;
using P = ConnectionPhase;

// Adds a pair of helpers to the coordinator fixture: rowWriter puts a row under a tag and hasRow
// looks that tag up afterwards. Between them they show whether a save was stored or rolled back,
// so each expected row needs a tag of its own.
class AssetEditingTest : public CoordinatorTest {
 protected:
  // Writes one manual server row in the transaction it is given.
  ConnectionConfigDao::AssetWriter rowWriter(const std::string& tag) {
    // The tag is captured by value because the writer runs later, inside the save. It writes
    // through the transaction it is handed, so the row stands or falls with the configuration
    // saved in the same transaction.
    return [tag](Transaction& tx) -> QCoro::Task<void> {
      CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                            QStringLiteral("vless"), 9000, 0);
      co_await CoreConfigDao(tx).insertRow(row);
    };
  }
  bool hasRow(const std::string& tag) {
    const auto rows = run(CoreConfigDao(db()).allActiveServerRows());
    return std::any_of(rows.begin(), rows.end(), [&](const CoreConfigData& r) { return r.name.toStdString() == tag; });
  }
};

TEST_F(AssetEditingTest, SavesAndRestartsOnlyWhenTheEditMattersAndTheUserAgrees) {
  struct Case {
    const char* name;
    bool affectsRuntime;
    bool connected;
    std::optional<bool> answer;  // none: nobody may be asked
    bool saved;
    int restarts;
  };
  // A question is due only when both flags are true. Declining it gives up the whole edit, so the
  // fourth case expects no row and no restart, while the fifth expects the row and one restart.
  const Case cases[] = {
      {"unrelated edit while disconnected", false, false, std::nullopt, true, 0},
      {"unrelated edit while connected", false, true, std::nullopt, true, 0},
      {"runtime edit while disconnected", true, false, std::nullopt, true, 0},
      {"runtime edit while connected, declined", true, true, false, false, 0},
      {"runtime edit while connected, agreed", true, true, true, true, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto coordinator = make();
    if (c.connected) {
      run(coordinator->connect());
    } else {
      run(coordinator->initialize());
    }
    ASSERT_EQ(coordinator->view().phase, c.connected ? P::connected : P::disconnected);
    // The host's counters run on from case to case, and connecting above has already added a
    // start. Taking them here means the differences below count only what the save did.
    const int starts = host.starts;
    const int stops = host.stops;
    // The number keeps a row left by an earlier case from being taken for this one's.
    const std::string tag = "edited-" + std::to_string(++n);

    ConnectionAssetEditing::Edit edit;
    edit.configuration = run(ConnectionAssetEditing::readForEditing(*coordinator));
    edit.affectsRuntime = c.affectsRuntime;
    int asked = 0;
    const std::optional<bool> answer = c.answer;
    // The count is captured by reference and the answer by value. The coroutine runs within this
    // pass of the loop, while both the lambda and the counter are alive.
    edit.confirmReconnect = [&asked, answer]() -> QCoro::Task<bool> {
      ++asked;
      // With no answer set, a question that should not have come is agreed to; the count of
      // questions is what shows the mistake.
      co_return answer.value_or(true);
    };
    int prepared = 0;
    edit.prepare = [this, &prepared](ConnectionConfiguration next,
                                     std::optional<CancellationSignal> cancelled) -> QCoro::Task<ConnectionRuntime> {
      ++prepared;
      auto preparation = std::make_shared<ConnectionPreparation>(db(), FilesTurn{}, prepDeps());
      // The preparation is built by the test, so a restart that went round this hook would leave
      // the counter at zero. The reported server ids do not matter here and are dropped.
      co_return co_await preparation->prepare(std::move(next), std::move(cancelled), [](const QSet<std::int64_t>&) {});
    };
    edit.write = rowWriter(tag);

    EXPECT_EQ(run(ConnectionAssetEditing::saveEditedAsset(*coordinator, edit)), c.saved);
    // This tests whether an answer is present, not what it says: a stored false still counts as
    // one question asked.
    EXPECT_EQ(asked, c.answer ? 1 : 0);
    EXPECT_EQ(hasRow(tag), c.saved);
    EXPECT_EQ(host.starts - starts, c.restarts);
    // A restart is one stop and one start, so both differences are held to the same number.
    EXPECT_EQ(host.stops - stops, c.restarts);
    EXPECT_EQ(prepared, c.restarts) << "the editor's own preparation builds the new connection";
    EXPECT_EQ(coordinator->view().phase, c.connected ? P::connected : P::disconnected);
    // Leaves the host stopped, since the next case may expect to begin disconnected.
    if (c.connected) run(coordinator->disconnect());
  }
}

TEST_F(AssetEditingTest, AConfigurationChangedSinceReadingIsRefused) {
  auto coordinator = make();
  ConnectionAssetEditing::Edit edit;
  // The configuration read here goes back with the edit as the state it was based on. The order
  // matters: read first, let the other change in, then save.
  edit.configuration = run(ConnectionAssetEditing::readForEditing(*coordinator));
  edit.write = rowWriter("late");
  // Another editor stores a change first.
  ConnectionConfiguration other = edit.configuration;
  other.connection.selection = ServerSelection::server(serverId);
  run(coordinator->apply(other));
  EXPECT_EQ(
      reasonOf([&]() -> QCoro::Task<void> { co_await ConnectionAssetEditing::saveEditedAsset(*coordinator, edit); }()),
      "configurationChanged");
  // The refusal covers the asset too: the row must not be there without its configuration.
  EXPECT_FALSE(hasRow("late"));
}

TEST_F(AssetEditingTest, AnImportIsSavedWithItsRowsInsideItsOwnFileTurn) {
  auto coordinator = make();
  run(coordinator->initialize());
  const ConnectionConfiguration stored = run(coordinator->configuration());

  // An import with routing data hands its turn and its own row writer to the save step.
  int saves = 0;
  ConnectionApplyOptions options;
  // The hook does not save anything by itself. It is handed the save as a step and has to await
  // it, giving it the import's own writer and file turn; the configuration and both rows are
  // stored within that step.
  options.imported = [&saves, this](GeoDataImportCommit step) -> QCoro::Task<void> {
    ++saves;
    co_await step(rowWriter("imported"), FilesTurn{});
  };
  options.writeAssets = rowWriter("written");
  ConnectionConfiguration next = stored;
  next.connection.selection = ServerSelection::server(serverId);
  run(coordinator->apply(next, options));
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(hasRow("imported"));
  EXPECT_TRUE(hasRow("written"));
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));

  // A failing import writer rolls the whole save back.
  ConnectionApplyOptions failing;
  failing.imported = [](GeoDataImportCommit step) -> QCoro::Task<void> {
    GeoDataRowWriter broken = [](Transaction&) -> QCoro::Task<void> {
      throw StateError("rows refused");
      // This line is never reached, but it makes the lambda a coroutine. The exception is then
      // kept in the task and thrown where the task is awaited; without it, the throw would happen
      // at the call itself.
      co_return;
    };
    co_await step(broken, FilesTurn{});
  };
  failing.writeAssets = rowWriter("never");
  // This asks for the first selection again, which differs from the one now stored. Finding the
  // server still selected at the end therefore proves that the configuration was rolled back along
  // with the rows.
  ConnectionConfiguration back = stored;
  EXPECT_EQ(reasonOf(coordinator->apply(back, failing)), "rows refused");
  EXPECT_FALSE(hasRow("never"));
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
}

TEST_F(AssetEditingTest, HooksReachTheRoutingDataFilesThroughTheCommandsTurn) {
  // The service instance is shared by the whole process, so it is set for this test and taken away
  // again at the end.
  GeoDataService::setInstance(std::make_shared<GeoDataService>());
  realFileQueue = true;
  auto coordinator = make();
  run(coordinator->connect());
  // The hooks hold a plain pointer, which is enough because they run during the save, while the
  // coordinator above is still alive.
  ConnectionCoordinator* c = coordinator.get();
  int nested = 0;
  ConnectionAssetEditing::Edit edit;
  edit.configuration = run(ConnectionAssetEditing::readForEditing(*coordinator));
  edit.confirmReconnect = []() -> QCoro::Task<bool> { co_return true; };
  // A nested call on the file queue with the command's turn runs at once; without it, it
  // would wait behind the command for ever.
  auto onFiles = [c, &nested]() -> QCoro::Task<void> {
    // The turn has to be asked for while the command runs. Once the command has ended it holds
    // nothing, as the last check shows.
    EXPECT_FALSE(c->filesTurn().holdsNothing());
    auto body = [&nested](const FilesTurn&) -> QCoro::Task<void> {
      ++nested;
      co_return;
    };
    co_await GeoDataService::instance().withFiles(std::move(body), c->filesTurn());
  };
  edit.validateAssets = onFiles;
  edit.prepare = [this, onFiles](ConnectionConfiguration next,
                                 std::optional<CancellationSignal> cancelled) -> QCoro::Task<ConnectionRuntime> {
    co_await onFiles();
    auto preparation = std::make_shared<ConnectionPreparation>(db(), FilesTurn{}, prepDeps());
    co_return co_await preparation->prepare(std::move(next), std::move(cancelled), [](const QSet<std::int64_t>&) {});
  };
  EXPECT_TRUE(run(ConnectionAssetEditing::saveEditedAsset(*coordinator, edit)));
  // One nested call comes from validateAssets and one from prepare, so the save both checked the
  // files and went on to build the new connection.
  EXPECT_EQ(nested, 2);
  EXPECT_TRUE(c->filesTurn().holdsNothing()) << "the turn ends with the command";
  GeoDataService::setInstance(nullptr);
}

}  // namespace
}  // namespace tovik
