// The speed test and automatic updates holders over the real preference store (a file in the
// test's folder, whose writes can be made to fail) and the real event bus.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/xray/auto_update/auto_update_controller.h"
#include "pages/advanced/xray/ping/ping_controller.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives the two page controllers without their widgets. A test opens a holder, waits for its load
// to end, makes edits as the page would and runs save(). It then checks the holder's state, what
// the recording UI was asked to show, and what a second store reads back from the same file. The
// shared fixture owns the file, the write callback and the objects built on them; the derived
// fixtures add one controller each. Values the load should find are written before open(), while
// the gate and the failure flag are set between opening and saving.
class PreferencePagesTest : public ::testing::Test {
 protected:
  // The callback reads `writeGate` and `failWrites` when a write happens, not when the store is
  // made, so a test can change them on a store already in use.
  std::shared_ptr<PreferenceStore> makeStore() {
    return std::make_shared<PreferenceStore>(
        dir.file("preferences.json"), [this](const QString& path, const QByteArray& bytes) -> QCoro::Task<void> {
          // The gate comes before the failure check and before the file is touched, so a held
          // write leaves the old contents in place.
          if (writeGate) co_await writeGate->wait();
          if (failWrites) throw FileSystemError("Cannot write preferences", path.toStdString(), "disk full");
          // `bytes` replaces the whole file; without truncation a shorter save would leave the
          // tail of the longer one behind.
          QFile file(path);
          if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw FileSystemError("open", path.toStdString());
          file.write(bytes);
          co_return;
        });
  }
  // A fresh store and key over the same file: what the next start reads.
  PreferencesKey& reopened() {
    // Each call destroys the key made by the call before, so use the returned reference at once
    // and don't keep it across calls.
    later = std::make_unique<PreferencesKey>(makeStore());
    return *later;
  }

  // Declaration order matters: the initialiser of `store` calls makeStore(), which needs `dir`,
  // then `preferences` is built from `store` and `bus` from `preferences`. Destruction runs the
  // other way, so the folder goes last.
  TempDir dir;
  bool failWrites = false;
  // Null lets writes straight through; once a test sets it, writes wait until set() is called.
  std::shared_ptr<Completion> writeGate;
  std::shared_ptr<PreferenceStore> store = makeStore();
  PreferencesKey preferences{store};
  AppEventBus bus{preferences};
  std::unique_ptr<PreferencesKey> later;
  RecordingPageUi ui;
};

class PingControllerTest : public PreferencePagesTest {
 protected:
  // The holder is null if a test never opened it. A test that closed it already makes this the
  // second call, so close() has to bear being called twice.
  void TearDown() override {
    if (holder) run(holder->close());
  }
  void open() {
    holder = std::make_unique<PingController>(preferences, bus, ui);
    ASSERT_TRUE(waitUntil([&] { return !holder->state().loading; }));
  }
  const PingPageState& state() const { return holder->state(); }
  std::unique_ptr<PingController> holder;
};

TEST_F(PingControllerTest, NothingStoredOpensWithTheDefaults) {
  open();
  EXPECT_TRUE(state().loaded);
  EXPECT_EQ(state().pingState.timeout, 5);
  EXPECT_EQ(state().pingState.url, PingUrl::cloudflare);
  EXPECT_EQ(state().latencyDisplay, LatencyDisplay::milliseconds);
  EXPECT_EQ(state().urlField, "");
}

TEST_F(PingControllerTest, ACustomAddressRoundTripsThroughThePreferencesAndTheBusPublishesTheDisplay) {
  open();
  int published = 0;
  QObject::connect(&bus, &AppEventBus::stateChanged, [&published] { ++published; });
  holder->updateUrl("custom");
  // The outer spaces and the capital scheme are there to show that saving trims the ends but keeps
  // the case as typed.
  holder->urlChanged("  HTTPS://probe.example/204  ");
  holder->updateTimeout(8);
  holder->updateLatencyDisplay(LatencyDisplay::signalBars);
  run(holder->save());
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
  EXPECT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(bus.state().latencyDisplay, LatencyDisplay::signalBars);
  // Counted after the event loop has run, so a late or doubled signal would show: one save that
  // changed address, timeout and display gives one.
  settle();
  EXPECT_EQ(published, 1);

  PingState stored;
  run(stored.readFromPreferences(reopened()));
  EXPECT_EQ(stored.url, PingUrl::custom);
  EXPECT_EQ(stored.customUrl, "HTTPS://probe.example/204");
  EXPECT_EQ(stored.timeout, 8);
  EXPECT_EQ(run(reopened().readLatencyDisplay()), std::optional<QString>("signalBars"));
}

TEST_F(PingControllerTest, InvalidCustomAddressesAreRefusedAndNothingIsStored) {
  open();
  holder->updateUrl("custom");
  // The four texts fail in different ways: empty, a scheme that is not HTTP, no host, and no
  // scheme at all.
  for (const QString& text :
       {QString(), QStringLiteral("ftp://host/x"), QStringLiteral("https://"), QStringLiteral("not a url")}) {
    // The serial is a counter, so each refused save is told apart from the one before; a flag
    // already set could not show that.
    const int reveals = state().revealSerial;
    holder->urlChanged(text);
    run(holder->save());
    EXPECT_TRUE(state().invalidUrl) << text.toStdString();
    EXPECT_EQ(state().revealSerial, reveals + 1);
  }
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_EQ(run(reopened().readLatencyDisplay()), std::nullopt);
  // Typing removes the error at once, and so does choosing another preset.
  holder->urlChanged("http://x");
  EXPECT_FALSE(state().invalidUrl);
  // The empty address has to be refused first, or choosing the preset would have no error to
  // clear.
  holder->urlChanged("");
  run(holder->save());
  holder->updateUrl("Google");
  EXPECT_FALSE(state().invalidUrl);
}

TEST_F(PingControllerTest, APublicPresetStillKeepsTheTypedCustomAddress) {
  open();
  holder->updateUrl("Google");
  holder->urlChanged(" http://mine.example ");
  run(holder->save());
  PingState stored;
  run(stored.readFromPreferences(reopened()));
  EXPECT_EQ(stored.url, PingUrl::google);
  EXPECT_EQ(stored.customUrl, "http://mine.example");
}

TEST_F(PingControllerTest, StoredTimeoutsAreClampedAndAnInvalidCustomPresetOpensAsTheDefault) {
  // Stored through PingState itself, past the controller's address check. The timeout of 20 opens
  // as 8, and the bad address turns the preset to cloudflare while its text stays in the field.
  PingState stored;
  stored.timeout = 20;
  stored.url = PingUrl::custom;
  stored.customUrl = "ftp://x";
  run(stored.saveToPreferences(preferences));
  open();
  EXPECT_EQ(state().pingState.timeout, 8);
  EXPECT_EQ(state().pingState.url, PingUrl::cloudflare);
  EXPECT_EQ(state().urlField, "ftp://x");
}

TEST_F(PingControllerTest, AFailedWriteShowsItsDetailAndKeepsThePageOpen) {
  open();
  holder->updateTimeout(3);
  failWrites = true;
  run(holder->save());
  ASSERT_TRUE(state().error.has_value());
  EXPECT_TRUE(state().error->contains("disk full")) << state().error->toStdString();
  // The flag has to fall on failure too; with the edited 3 still in the state, the save can be
  // tried again.
  EXPECT_FALSE(state().saving);
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_EQ(state().pingState.timeout, 3);
}

TEST_F(PingControllerTest, ACloseDuringTheSaveShowsNothingAndLeavesNothingOpen) {
  open();
  holder->updateTimeout(4);
  writeGate = Completion::create();
  // Started without run(), which would wait for a write that cannot finish until this test opens
  // the gate.
  auto saving = holder->save();
  settle();
  EXPECT_TRUE(state().saving);
  // The gate is still shut here, so close() must not wait for the held write. The save resumes
  // only afterwards, with its holder closed, and must neither toast nor pop.
  run(holder->close());
  writeGate->set();
  settle();
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_TRUE(ui.pops.empty());
}

class AutoUpdateControllerTest : public PreferencePagesTest {
 protected:
  void TearDown() override {
    if (holder) run(holder->close());
  }
  void open() {
    holder = std::make_unique<AutoUpdateController>(preferences, ui);
    // Waits for loading to end, not for success, so tests of a failed load can use open() too.
    ASSERT_TRUE(waitUntil([&] { return !holder->state().loading; }));
  }
  const AutoUpdatePageState& state() const { return holder->state(); }
  std::unique_ptr<AutoUpdateController> holder;
};

TEST_F(AutoUpdateControllerTest, IntervalsRoundTripThroughThePreferenceStore) {
  open();
  EXPECT_EQ(state().autoUpdateState, AutoUpdateState{});
  holder->updateSubscriptionEnabled(false);
  holder->updateSubscriptionInterval(AutoUpdateInterval::oneWeek);
  holder->updateGeoDataInterval(AutoUpdateInterval::oneDay);
  holder->updateGeoDataInterval(std::nullopt);  // no choice: unchanged
  run(holder->save());
  EXPECT_EQ(ui.toasts(), QStringList{"Settings saved"});
  EXPECT_EQ(ui.pops.size(), 1u);

  AutoUpdateState stored;
  run(stored.readFromPreferences(reopened()));
  EXPECT_FALSE(stored.subscriptionEnabled);
  EXPECT_EQ(stored.subscriptionInterval, AutoUpdateInterval::oneWeek);
  EXPECT_TRUE(stored.geoDataEnabled);
  EXPECT_EQ(stored.geoDataInterval, AutoUpdateInterval::oneDay);
  // The hours are what the preference keeps.
  const QString text = *run(store->readText("app2.autoUpdate"));
  const Json json = Json::parse(QByteArray::fromBase64(text.toUtf8()).toStdString());
  EXPECT_EQ(json["subscriptionInterval"], 168);
  EXPECT_EQ(json["geoDataInterval"], 24);
}

TEST_F(AutoUpdateControllerTest, AnUnknownStoredIntervalReadsAndSavesAsThreeDays) {
  // 48 matches no known interval and falls back to threeDays, while the 168 beside it still reads
  // as oneWeek: one bad field does not reset the other.
  run(store->writeText(
      "app2.autoUpdate",
      QString::fromLatin1(QByteArray(R"({"subscriptionInterval":48,"geoDataInterval":168})").toBase64())));
  open();
  EXPECT_EQ(state().autoUpdateState.subscriptionInterval, AutoUpdateInterval::threeDays);
  EXPECT_EQ(state().autoUpdateState.geoDataInterval, AutoUpdateInterval::oneWeek);
  run(holder->save());
  AutoUpdateState stored;
  run(stored.readFromPreferences(reopened()));
  EXPECT_EQ(stored.subscriptionInterval, AutoUpdateInterval::threeDays);
}

TEST_F(AutoUpdateControllerTest, AStoredValueThatIsNotBase64JsonFailsTheLoad) {
  run(store->writeText("app2.autoUpdate", "%%% not base64 %%%"));
  open();
  EXPECT_FALSE(state().loaded);
  EXPECT_TRUE(state().failed);
  run(holder->save());  // not loaded: nothing happens
  EXPECT_TRUE(ui.toasts().isEmpty());
}

TEST_F(AutoUpdateControllerTest, AFailedSaveKeepsTheEditsAndCancelStoresNothing) {
  open();
  holder->updateGeoDataEnable(false);
  failWrites = true;
  run(holder->save());
  EXPECT_TRUE(state().failed);
  EXPECT_FALSE(state().autoUpdateState.geoDataEnabled);
  EXPECT_TRUE(ui.pops.empty());
  // Read through the same store whose write failed, so the refused value must not linger in its
  // memory either.
  EXPECT_EQ(run(store->readText("app2.autoUpdate")), std::nullopt);
}

TEST_F(AutoUpdateControllerTest, ACloseDuringTheSaveShowsNothing) {
  open();
  writeGate = Completion::create();
  // No edit comes first: the save reaches the gated write even when nothing was changed.
  auto saving = holder->save();
  settle();
  EXPECT_TRUE(state().saving);
  run(holder->close());
  writeGate->set();
  settle();
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_TRUE(ui.pops.empty());
}

}  // namespace
}  // namespace tovik::test
