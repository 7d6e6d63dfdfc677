// The smart routing editor's holder: what it loads, how its draft changes, the pickers' answers,
// and saving through the real service and coordinator (the question, a decline, a write made
// meanwhile, a refused probe address, a close while the question is open).

#include "pages/connect/routing/smart/smart_routing_editor_controller.h"

#include <gtest/gtest.h>

#include "pages/connect/routing/exit_picker/server_exit_picker_routes.h"
#include "smart_routing_fixture.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// Drives the editor's controller without its page, against a real database and coordinator, with a
// recording port in place of the window. Tests queue the answers for pickers and questions first,
// run the controller's task to its end, and then compare the draft in its state with the text in
// the database. The two must stay apart until a save succeeds. A load has to come before any edit
// or save, since both do nothing without one.
class SmartRoutingEditorControllerTest : public test::SmartRoutingPageTest {};

TEST_F(SmartRoutingEditorControllerTest, LoadShowsTheStoredOptionsAndThePreview) {
  ConnectionConfiguration config = stored();
  SmartRoutingSettings::Fields fields = config.connection.smart.fields();
  // One known code in lower case and one unknown code: the summary names the first as Germany and
  // shows XX as it stands, while the Direct line below drops XX.
  fields.directRegions = {"de", "XX"};
  fields.directApple = false;
  fields.entryCount = 3;
  config.connection.smart = SmartRoutingSettings(fields);
  config.connection.selection = ServerSelection::automatic();
  store(config);

  SmartRoutingEditorController& c = open();
  // The original is set only by a load that succeeded, so it is checked before anything read from
  // the draft.
  ASSERT_TRUE(c.state().original);
  EXPECT_FALSE(c.state().busy);
  EXPECT_FALSE(c.state().error);
  EXPECT_EQ(c.state().draft, config.connection.smart);
  EXPECT_EQ(c.effectiveEntryCount(), 3);
  EXPECT_EQ(c.regionsSummary(), QStringLiteral("Germany \u00b7 XX"));
  // A region without installed routing data is left out of the Direct line.
  EXPECT_EQ(c.directPreview(), QStringLiteral("Local network and private addresses / Windows services / Germany"));
  EXPECT_EQ(c.vpnPath(), QStringLiteral("Automatic selection \u00b7 3 entry nodes"));
  EXPECT_EQ(c.blockPreview(), QStringLiteral("None"));
}

TEST_F(SmartRoutingEditorControllerTest, OneChosenServerIsTheOnlyEntryAndCannotBeTheExit) {
  ConnectionConfiguration config = stored();
  config.connection.selection = ServerSelection::server(serverId);
  store(config);
  SmartRoutingEditorController& c = open();
  // A selection of one server gives one entry whatever the entry count option says, and the path
  // then shows the server's name without a count.
  EXPECT_EQ(c.effectiveEntryCount(), 1);
  EXPECT_EQ(c.entryIds(), std::vector<std::int64_t>{serverId});
  EXPECT_EQ(c.vpnPath(), QStringLiteral("a"));

  // The picker is opened with the current exit and the entry server; its answer names the exit.
  const std::int64_t exit = addServer("exit");
  // Answers are queued before the call, because the controller's task runs through the picker to
  // its end inside run().
  ui.pushAnswers.push_back(QVariant::fromValue(ServerExitChoice{exit}));
  run(c.chooseFinalExit());
  ASSERT_EQ(ui.pushes.size(), 1u);
  EXPECT_EQ(ui.pushes[0].first, QStringLiteral("server-final-exit-picker"));
  const ServerExitPickerParams* params = ui.pushes[0].second.get<ServerExitPickerParams>();
  ASSERT_TRUE(params);
  // The entry server travels to the picker so that it can be kept from being chosen as the exit
  // too.
  EXPECT_EQ(params->entryIds, std::vector<std::int64_t>{serverId});
  EXPECT_FALSE(params->finalExitId);
  EXPECT_EQ(c.state().draft.finalExitId(), exit);
  EXPECT_EQ(c.state().finalExitName, QStringLiteral("exit"));
  EXPECT_EQ(c.vpnPath(), QStringLiteral("a \u2192 exit"));

  // "No additional exit" clears it; a cancelled picker changes nothing.
  ui.pushAnswers.push_back(QVariant::fromValue(ServerExitChoice{}));
  // A choice without an id is a real answer and clears both the exit and its name, unlike a
  // cancelled picker.
  run(c.chooseFinalExit());
  EXPECT_FALSE(c.state().draft.finalExitId());
  EXPECT_FALSE(c.state().finalExitName);
  // No answer is queued this time, which stands for a cancelled picker.
  run(c.chooseFinalExit());
  EXPECT_FALSE(c.state().draft.finalExitId());
  EXPECT_FALSE(c.state().error);
}

TEST_F(SmartRoutingEditorControllerTest, AnExitThatVanishedMeanwhileIsTemporarilyUnavailable) {
  SmartRoutingEditorController& c = open();
  // No server has this id, so the lookup after the picker fails. The draft must not keep an exit
  // that cannot be resolved.
  ui.pushAnswers.push_back(QVariant::fromValue(ServerExitChoice{std::int64_t{9999}}));
  run(c.chooseFinalExit());
  EXPECT_EQ(c.state().error, QStringLiteral("Temporarily unavailable"));
  EXPECT_FALSE(c.state().draft.finalExitId());
}

TEST_F(SmartRoutingEditorControllerTest, ChosenRegionsReplaceTheDraftsRegions) {
  SmartRoutingEditorController& c = open();
  ui.pushAnswers.push_back(QVariant(QStringList{QStringLiteral("DE")}));
  run(c.chooseRegions());
  ASSERT_EQ(ui.pushes.size(), 1u);
  EXPECT_EQ(ui.pushes[0].first, QStringLiteral("direct-regions"));
  // The picker starts from the draft's regions, which are CN here because the fixture stores no
  // others.
  EXPECT_EQ(ui.pushes[0].second.get<DirectRegionsParams>()->regions, QStringList{QStringLiteral("CN")});
  EXPECT_EQ(c.state().draft.directRegions(), std::vector<std::string>{"DE"});
  EXPECT_EQ(c.regionsSummary(), QStringLiteral("Germany"));

  // Cancel keeps the regions.
  run(c.chooseRegions());
  EXPECT_EQ(c.state().draft.directRegions(), std::vector<std::string>{"DE"});
}

TEST_F(SmartRoutingEditorControllerTest, UpdatesChangeOnlyTheDraftAndOnlyOnceLoaded) {
  // Built by hand because open() would also load, and the first edit has to arrive before that.
  SmartRoutingEditorController c(db(), *coordinator, ui, dependencies());
  c.updateOption("blockAds", true);
  EXPECT_FALSE(c.state().draft.blockAds());  // before a load

  run(c.load());
  // The text is taken after the load, so the last comparison shows that the edits alone wrote
  // nothing.
  const std::string before = storedText();
  c.updateOption("blockAds", true);
  c.updateOption("fragment", true);
  EXPECT_TRUE(c.state().draft.blockAds());
  EXPECT_TRUE(c.state().draft.fragment());
  EXPECT_EQ(c.blockPreview(), QStringLiteral("Common ad domains"));
  EXPECT_EQ(storedText(), before);
}

TEST_F(SmartRoutingEditorControllerTest, SavingWhileDisconnectedAsksNothingStoresAndLeaves) {
  SmartRoutingEditorController& c = open();
  // Options are changed by name with a JSON value, so the regions go in as an array.
  c.updateOption("directRegions", Json::array({"DE"}));
  run(c.save());
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(stored().connection.smart.directRegions(), std::vector<std::string>{"DE"});
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Settings saved")});
  ASSERT_EQ(ui.pops.size(), 1u);
  // The page leaves with true as its result. A declined or refused save pops nothing, so the draft
  // stays open for another try.
  EXPECT_EQ(ui.pops[0], QVariant(true));
  EXPECT_FALSE(c.state().busy);
}

TEST_F(SmartRoutingEditorControllerTest, SavingWhileConnectedAsksAndNoStoresNothing) {
  connect();
  SmartRoutingEditorController& c = open();
  const std::string before = storedText();
  c.updateOption("directRegions", Json::array({"DE"}));

  // The declined save must leave the controller usable: no error, not busy, and the draft kept,
  // because the second save below stores DE without setting it again.
  ui.confirmAnswers.push_back(false);
  run(c.save());
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Apply this change?"));
  EXPECT_EQ(ui.confirmations[0].confirmLabel, QStringLiteral("Apply and reconnect"));
  EXPECT_EQ(storedText(), before);
  // The fixture's connect() sets both counters back to zero, so they count only what the save
  // causes.
  EXPECT_EQ(starts + stops, 0);
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_FALSE(c.state().error);
  EXPECT_FALSE(c.state().busy);

  ui.confirmAnswers.push_back(true);
  run(c.save());
  EXPECT_EQ(stored().connection.smart.directRegions(), std::vector<std::string>{"DE"});
  // An accepted change on a live connection costs exactly one stop and one start.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ui.pops.size(), 1u);
}

TEST_F(SmartRoutingEditorControllerTest, AWriteMadeMeanwhileIsRefusedWithTheChangedConfigurationText) {
  SmartRoutingEditorController& c = open();
  // This write lands between the controller's load and its save. Saving over it would silently
  // undo the traffic mode set here, so the save has to notice that the stored configuration is no
  // longer the one it loaded.
  ConnectionConfiguration elsewhere = stored();
  elsewhere.connection.trafficMode = TrafficMode::allVpn;
  store(elsewhere);
  const std::string before = storedText();

  c.updateOption("blockAds", true);
  run(c.save());
  EXPECT_EQ(c.state().error.value_or(QString()).toStdString(),
            "Save failed\nThe configuration changed during this operation. Reopen it and try again.");
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_TRUE(c.state().draft.blockAds());  // the draft stays to be saved again
}

TEST_F(SmartRoutingEditorControllerTest, AProbeAddressThatIsNotHttpIsRefusedAndNothingIsStored) {
  SmartRoutingEditorController& c = open();
  const std::string before = storedText();
  RoutingSelectionSettings selection;
  selection.type = "leastPing";
  selection.probeURL = "ftp://127.0.0.1/probe";
  c.updateOption("entryCount", 2);
  c.updateOption("selection", selection.toJson());
  run(c.save());
  EXPECT_EQ(c.state().error, QStringLiteral("Save failed\nProbe URL must be an HTTP(S) URL"));
  EXPECT_EQ(storedText(), before);
  // The address is refused before the core's configuration test is run, so a bad probe address
  // costs no core call.
  EXPECT_EQ(coreTests, 0);

  // Corrected, the same page saves.
  selection.probeURL = "https://127.0.0.1/generate_204";
  c.updateOption("selection", selection.toJson());
  // Editing the draft already clears the old error, before the next save is tried.
  EXPECT_FALSE(c.state().error);
  run(c.save());
  EXPECT_EQ(stored().connection.smart.selection().type, "leastPing");
}

TEST_F(SmartRoutingEditorControllerTest, ClosingWhileTheQuestionIsOpenStoresNothingAndPublishesNothing) {
  connect();
  SmartRoutingEditorController& c = open();
  const std::string before = storedText();
  c.updateOption("directRegions", Json::array({"DE"}));
  // The yes is queued but held back, which leaves the question open long enough to close the
  // controller under it.
  ui.holdAsks();
  ui.confirmAnswers.push_back(true);
  // The task is kept and not run to its end here, because it cannot finish while the question is
  // held.
  auto saving = c.save();
  ASSERT_TRUE(test::waitUntil([this] { return ui.confirmations.size() == 1u; }));
  int published = 0;
  // Counting begins only once the question is open, so changes published while the save was
  // starting are left out.
  QObject::connect(&c, &PageCubitBase::stateChanged, [&published] { ++published; });
  // The close must finish before the answer is released; in the other order the save could go on
  // and store DE.
  run(c.close());
  // The question is answered after the page went: the holder's wait ended with the close.
  ui.releaseAsks();
  run(std::move(saving));
  // Work still queued gets its turn before the checks, otherwise a late publish or write could
  // slip past them.
  test::settle();
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_EQ(storedText(), before);
  EXPECT_EQ(starts + stops, 0);
}

TEST_F(SmartRoutingEditorControllerTest, AFailedLoadOffersRetryAndARetryThatWorksClearsTheError) {
  bool fail = true;
  SmartRoutingEditorService::Dependencies d = dependencies();
  // The flag is captured by reference, so the same controller fails first and succeeds later. The
  // exception is kept in the task and comes out where the controller awaits it.
  d.regions = [&fail]() -> QCoro::Task<RegionCatalog> {
    if (fail) throw std::runtime_error("routing data unreadable");
    co_return RegionCatalog::fromJson(RegionCatalog::loadAsset(), {"de"}, {});
  };
  // open() would use the fixture's working regions, so the controller is made here with the
  // failing ones.
  controller = std::make_unique<SmartRoutingEditorController>(db(), *coordinator, ui, d);
  run(controller->load());
  EXPECT_FALSE(controller->state().original);
  EXPECT_FALSE(controller->state().busy);
  EXPECT_EQ(controller->state().error, QStringLiteral("Temporarily unavailable"));
  run(controller->save());  // nothing to save
  // The save after a failed load reached the window port with no question, toast or pop.
  EXPECT_TRUE(ui.calls.empty());

  fail = false;
  run(controller->load());
  EXPECT_TRUE(controller->state().original);
  EXPECT_FALSE(controller->state().error);
}

}  // namespace
}  // namespace tovik
