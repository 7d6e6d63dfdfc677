// The routing-data holder over the real store and the loopback HTTPS server: the list the page
// draws, the add form with its checks and the store's failures, updates of one source, the
// defaults and everything, deletion behind its dialog, and closing while work runs.

#include <gtest/gtest.h>

#include "geodata_pages_fixture.h"
#include "pages/advanced/xray/geodata/geo_data_controller.h"

namespace tovik::test {
namespace {

using State = GeoDataPageState;

class GeoDataControllerTest : public GeoDataPagesFixture {
 protected:
  void TearDown() override {
    for (auto& holder : holders_) run(holder->close());
    holders_.clear();
    GeoDataPagesFixture::TearDown();
  }

  // A holder that has loaded the store's lists.
  GeoDataController& opened() {
    holders_.push_back(std::make_unique<GeoDataController>(*service_, ui));
    GeoDataController& holder = *holders_.back();
    run(holder.initialize());
    EXPECT_TRUE(waitUntil([&] { return !holder.state().loading; }));
    return holder;
  }

  void fill(GeoDataController& holder, GeoDataType type, const QString& name, const QString& url) {
    if (!holder.state().adding) holder.toggleAdd();
    holder.changeType(type);
    holder.setName(name);
    holder.setUrl(url);
  }

  // Waits until the holder lists a custom file named `name`.
  std::optional<GeoDataFile> listed(GeoDataController& holder, const QString& name) {
    std::optional<GeoDataFile> found;
    waitUntil([&] {
      for (const GeoDataFile& file : holder.state().custom()) {
        if (file.row.name == name) found = file;
      }
      return found.has_value();
    });
    return found;
  }

  QByteArray threeLists() const { return geoListBytes({{"ADS", 2}, {"CN", 3}, {"GOOGLE", 1}}); }

  RecordingPageUi ui;
  std::vector<std::unique_ptr<GeoDataController>> holders_;
};

TEST_F(GeoDataControllerTest, AddedSourceIsListedWithItsCategories) {
  GeoDataController& list = opened();
  EXPECT_EQ(list.state().defaults().size(), 2u);
  EXPECT_TRUE(list.state().custom().empty());
  EXPECT_TRUE(list.state().pending.empty());

  GeoDataController& form = opened();
  form.toggleAdd();
  ASSERT_TRUE(form.state().adding);
  // The extension in capitals and blanks around both fields: the store trims and lower-cases it.
  fill(form, GeoDataType::domain, QStringLiteral(" Mine.DAT "),
       QStringLiteral(" ") + serve("mine.dat", threeLists()) + " ");
  run(form.add());

  const State& s = form.state();
  EXPECT_FALSE(s.formBusy);
  EXPECT_FALSE(s.adding);
  EXPECT_FALSE(s.formError.has_value());
  EXPECT_EQ(s.message, QStringLiteral("Geodata added"));
  EXPECT_TRUE(form.name().isEmpty());
  EXPECT_TRUE(form.url().isEmpty());

  // The list holder sees the new source through the store's streams, with its counts.
  const std::optional<GeoDataFile> file = listed(list, QStringLiteral("Mine"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->row.type, QStringLiteral("domain"));
  EXPECT_EQ(file->row.categoryCount, 3);
  EXPECT_EQ(file->row.ruleCount, 6);
  EXPECT_TRUE(file->size.has_value() && *file->size > 0);
  EXPECT_FALSE(file->error);
  EXPECT_TRUE(datNames().contains("Mine.dat") && datNames().contains("Mine.json"));
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(GeoDataControllerTest, RefusedAddsShowTheMessageAndLeaveNothing) {
  GeoDataController& form = opened();
  run(service_->add(GeoDataInput{"Taken.dat", GeoDataType::domain, serve("taken.dat", threeLists()).toStdString()}));
  const QStringList before = datNames();
  const QString good = serve("x.dat", threeLists());
  QString http = good;
  http.replace(QStringLiteral("https://"), QStringLiteral("http://"));
  const struct {
    QString name;
    QString url;
    QString message;
  } cases[] = {
      {"", "", "name required"},  // the name is checked first
      {"mine", "", "URL required"},
      {"mine", http, "URL is invalid"},
      {"mine", "https://user@127.0.0.1/x.dat", "URL is invalid"},
      {"mine", good + "#part", "URL is invalid"},
      {"GEOIP", good, "Enter a file name."},
      {"geosite.DAT", good, "Enter a file name."},
      {"bad/name", good, "Enter a file name."},
      {"TAKEN", good, "name has existed"},
      // The store's own failures: a refused download and a file the core library cannot read.
      {"mine", server_.url("/status/404"), "Download \u00b7 failed\nHTTP 404"},
      {"mine", serve("junk.dat", "not routing data at all"), "failed\nGeodata parsing failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.name + " | " + c.url).toStdString());
    fill(form, GeoDataType::ip, c.name, c.url);
    const int messages = form.state().messageSerial;
    run(form.add());
    const State& s = form.state();
    EXPECT_EQ(s.formError, c.message);
    EXPECT_FALSE(s.formBusy);
    EXPECT_TRUE(s.adding);  // the form stays open
    EXPECT_EQ(s.messageSerial, messages);
    EXPECT_EQ(form.name(), c.name);  // the fields keep their text for a correction
    EXPECT_EQ(form.url(), c.url);
    EXPECT_EQ(customNames(), QStringList{"Taken"});
    expectFolderAsBefore(before);
  }
  // A correction goes through and clears the message.
  fill(form, GeoDataType::ip, QStringLiteral("mine"), good);
  run(form.add());
  EXPECT_FALSE(form.state().formError.has_value());
  EXPECT_EQ(customNames(), (QStringList{"Taken", "mine"}));
}

TEST_F(GeoDataControllerTest, FormIgnoresChangesWhileAnAddRuns) {
  GeoDataController& form = opened();
  fill(form, GeoDataType::ip, QStringLiteral("mine"), serve("mine.dat", threeLists()));
  QCoro::Task<void> adding = form.add();
  ASSERT_TRUE(form.state().formBusy);
  form.changeType(GeoDataType::domain);
  form.toggleAdd();
  EXPECT_EQ(form.state().type, GeoDataType::ip);
  EXPECT_TRUE(form.state().adding);
  run(std::move(adding));
  EXPECT_FALSE(form.state().adding);
  EXPECT_EQ(customNames(), QStringList{"mine"});
  EXPECT_EQ(rows().back().type, QStringLiteral("ip"));
  // Closing the form again clears what was typed.
  form.toggleAdd();
  form.setName(QStringLiteral("typed"));
  form.toggleAdd();
  EXPECT_FALSE(form.state().adding);
  EXPECT_TRUE(form.name().isEmpty());
}

TEST_F(GeoDataControllerTest, ClosingDuringADownloadPublishesNothingAndTheStoreCleansUp) {
  GeoDataController& form = opened();
  const QStringList before = datNames();
  // The server sends half of the body, then waits before it hangs up.
  fill(form, GeoDataType::domain, QStringLiteral("slow"), server_.url("/slow"));
  server_.takeLog();
  QCoro::Task<void> adding = form.add();
  ASSERT_TRUE(waitUntil([&] { return !server_.takeLog().empty(); }));
  ASSERT_TRUE(form.state().formBusy);
  ASSERT_EQ(service_->tracker().runningCount(), 1u);
  int published = 0;
  QObject::connect(&form, &PageCubitBase::stateChanged, [&] { ++published; });

  run(form.close());
  run(std::move(adding));
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(form.state().formBusy);  // the last state stays as it was
  // The store finishes on its own: the broken download leaves no row and no file.
  ASSERT_TRUE(waitUntil([&] { return service_->tracker().runningCount() == 0; }));
  settle();
  EXPECT_TRUE(customNames().isEmpty());
  expectFolderAsBefore(before);
}

TEST_F(GeoDataControllerTest, UpdatesKeepTheirOutcomePerRow) {
  serveDefaults(geoListBytes({{"CN", 5}, {"PRIVATE", 1}}), geoListBytes({{"CN", 6}}));
  const std::int64_t good = addServedRow(QStringLiteral("good"), {{"A", 1}, {"B", 2}}, false);
  GeoDataCompanion broken =
      GeoDataCompanion::insert(QStringLiteral("broken"), QStringLiteral("domain"), server_.url("/status/404"),
                               QDateTime::fromSecsSinceEpoch(1), 1, 1);
  broken.installed = false;
  const std::int64_t bad = run(dao().insertRow(broken));
  GeoDataController& list = opened();
  ASSERT_TRUE(waitUntil([&] { return list.state().pending.size() == 2; }));

  // One pending source downloads; the other fails and keeps its message.
  run(list.updateSource(*row(good)));
  EXPECT_EQ(list.state().message, QStringLiteral("Geodata updated"));
  ASSERT_TRUE(listed(list, QStringLiteral("good")).has_value());
  run(list.updateSource(*row(bad)));
  EXPECT_EQ(list.state().errors.at(bad), QStringLiteral("Download \u00b7 failed\nHTTP 404"));
  EXPECT_TRUE(list.state().updating.isEmpty());

  // Update all clears old messages first; only the failing source gets one, and no success text.
  const int messages = list.state().messageSerial;
  run(list.updateAll());
  EXPECT_EQ(list.state().errors.size(), 1u);
  EXPECT_EQ(list.state().errors.at(bad), QStringLiteral("Download \u00b7 failed\nHTTP 404"));
  EXPECT_EQ(list.state().messageSerial, messages);
  EXPECT_FALSE(list.state().updatingAll);
  EXPECT_EQ(row(-1)->ruleCount, 6);  // the defaults came from the server

  // Without the failing source every download succeeds.
  ui.confirmAnswers = {true};
  run(list.deleteSource(*row(bad)));
  run(list.updateAll());
  EXPECT_TRUE(list.state().errors.empty());
  EXPECT_EQ(list.state().message, QStringLiteral("All Geodata updated"));

  // The defaults update together; a failure is kept under key -1 and the files stay.
  const std::map<QString, QByteArray> installed = datContents();
  serveDefaults(QByteArray("broken"), geoListBytes({{"CN", 1}}));
  run(list.updateSource(std::nullopt));
  ASSERT_TRUE(list.state().errors.contains(kDefaultGeoDataKey));
  EXPECT_TRUE(list.state().errors.at(kDefaultGeoDataKey).contains(QStringLiteral("Geodata parsing failed")));
  EXPECT_EQ(datContents(), installed);
}

TEST_F(GeoDataControllerTest, UpdateAllCancelledByDataClearingShowsNothing) {
  serveDefaults(geoListBytes({{"CN", 5}}), geoListBytes({{"CN", 6}}));
  addServedRow(QStringLiteral("good"), {{"A", 1}}, false);
  GeoDataController& list = opened();
  const int messages = list.state().messageSerial;
  QCoro::Task<void> updating = list.updateAll();
  ASSERT_TRUE(list.state().updatingAll);
  // Data clearing pauses the store while the defaults download.
  QCoro::Task<void> pausing = service_->pauseForDataClear();
  run(std::move(updating));
  run(std::move(pausing));
  EXPECT_FALSE(list.state().updatingAll);
  EXPECT_TRUE(list.state().errors.empty());
  EXPECT_EQ(list.state().messageSerial, messages);
  EXPECT_TRUE(ui.toasts().isEmpty());
  service_->resumeAfterDataClear();
}

TEST_F(GeoDataControllerTest, DeleteAsksFirstAndHoldsTheRowBusy) {
  run(service_->add(GeoDataInput{"Mine.dat", GeoDataType::domain, serve("mine.dat", threeLists()).toStdString()}));
  GeoDataController& list = opened();
  const std::optional<GeoDataFile> file = listed(list, QStringLiteral("Mine"));
  ASSERT_TRUE(file.has_value());
  const std::int64_t id = file->row.id;

  // A default file is never deleted from here.
  run(list.deleteSource(*row(-1)));
  EXPECT_TRUE(ui.confirmations.empty());

  ui.holdAsks();
  QCoro::Task<void> asking = list.deleteSource(file->row);
  settle();
  ASSERT_EQ(ui.confirmations.size(), 1u);
  const AppConfirmationDialog& dialog = ui.confirmations.front();
  EXPECT_EQ(dialog.title, QStringLiteral("Delete this custom routing dataset?"));
  EXPECT_EQ(dialog.subject, QStringLiteral("Mine.dat"));
  EXPECT_EQ(dialog.message, QStringLiteral("Rules using this dataset may no longer match after deletion."));
  EXPECT_EQ(dialog.cancelLabel, QStringLiteral("Cancel"));
  EXPECT_EQ(dialog.confirmLabel, QStringLiteral("Delete"));
  EXPECT_TRUE(dialog.destructive);
  // While the dialog is open the row is busy: its buttons and "Update all" are off.
  EXPECT_TRUE(list.state().deleting.contains(id));
  EXPECT_TRUE(list.state().fileBusy(id));
  EXPECT_FALSE(list.state().canUpdateAll());
  run(list.updateSource(file->row));  // ignored while busy
  EXPECT_FALSE(list.state().updating.contains(id));

  // Cancel: the source and its files stay.
  ui.confirmAnswers = {false};
  ui.releaseAsks();
  run(std::move(asking));
  EXPECT_TRUE(list.state().deleting.isEmpty());
  EXPECT_EQ(customNames(), QStringList{"Mine"});

  // Confirmed: the row and both files go, and the list follows.
  ui.confirmAnswers = {true};
  run(list.deleteSource(file->row));
  EXPECT_TRUE(customNames().isEmpty());
  EXPECT_FALSE(datNames().contains("Mine.dat"));
  EXPECT_TRUE(waitUntil([&] { return list.state().custom().empty(); }));
}

TEST_F(GeoDataControllerTest, ClosingWhileTheDeleteDialogIsOpenDeletesNothing) {
  run(service_->add(GeoDataInput{"Mine.dat", GeoDataType::domain, serve("mine.dat", threeLists()).toStdString()}));
  GeoDataController& list = opened();
  const std::optional<GeoDataFile> file = listed(list, QStringLiteral("Mine"));
  ASSERT_TRUE(file.has_value());
  ui.holdAsks();
  ui.confirmAnswers = {true};
  QCoro::Task<void> asking = list.deleteSource(file->row);
  settle();
  run(list.close());
  ui.releaseAsks();
  run(std::move(asking));
  EXPECT_EQ(customNames(), QStringList{"Mine"});
  EXPECT_TRUE(datNames().contains("Mine.dat"));
}

TEST_F(GeoDataControllerTest, LoadFailureShowsRetryAndRetryLoads) {
  // No default data in the assets: the store cannot install it.
  QDir(assets_).removeRecursively();
  GeoDataController& list = opened();
  EXPECT_TRUE(list.state().failed);
  EXPECT_TRUE(list.state().failure);
  EXPECT_FALSE(list.state().loading);

  writeSmallAssets();
  run(list.initialize());
  ASSERT_TRUE(waitUntil([&] { return !list.state().loading; }));
  EXPECT_FALSE(list.state().failed);
  EXPECT_FALSE(list.state().failure);
  EXPECT_EQ(list.state().defaults().size(), 2u);
}

TEST_F(GeoDataControllerTest, AFileThatFailsItsCheckIsListedWithItsError) {
  GeoDataController& list = opened();
  // A published row whose files are gone.
  const std::int64_t id = addRow(QStringLiteral("lost"));
  const std::optional<GeoDataFile> file = listed(list, QStringLiteral("lost"));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->row.id, id);
  EXPECT_FALSE(file->size.has_value());
  EXPECT_TRUE(file->error);
}

}  // namespace
}  // namespace tovik::test
