// The sources view over a real servers holder on a temporary database: the search through
// names and URLs, the empty states with their buttons, the status badge and the recorded error;
// and the "Updates and sources" dialog in every look.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "core/db/subscription_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/details/server_detail_actions.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/sources/server_sources_view.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/zoro_appearance.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/brand_cases.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Builds the sources view over a controller that reads subscriptions and servers from the
// fixture's database, then checks the child widgets by object name. Rows go in first, then
// controller() starts a holder and waits for the expected number of sources, then view() shows the
// widget and waits for its server counts. Later changes go through the controller, and settle()
// lets the view catch up before the next check. Clicks travel the other way, into controller state
// or into the pushes recorded by RecordingPageUi. Teardown runs in reverse order, because the view
// refers to a controller and the controllers refer to the coordinator and preferences.
class ServerSourcesViewTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    // The protector's key is 32 fixed bytes, so the preferences need no key from outside the test.
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
  }
  void TearDown() override {
    // The view goes first because it was built on a reference to one of the controllers released
    // below.
    view_.reset();
    for (auto& c : controllers_) {
      // A page that is still active is closed and awaited while the coordinator it refers to still
      // exists; one already closed is skipped.
      if (c->isPageActive()) run(c->close());
    }
    controllers_.clear();
    coordinator_.reset();
    // Ten rounds with 5 ms sleeps give work on other threads, such as the server counts, at least
    // 50 ms to end and deliver its results before the base fixture is torn down.
    for (int i = 0; i < 10; ++i) {
      settle();
      QThread::msleep(5);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // Inserts a subscription stamped two hours ago (7200 s) and returns its row id. That id is also
  // the suffix of the widget names the tests look up, such as "source-section-" plus the id.
  std::int64_t subscription(const QString& name, const QString& url, bool usage = false) {
    SubscriptionCompanion row = SubscriptionCompanion::insert(name, url, QDateTime::currentDateTime().addSecs(-7200));
    if (usage) {
      // Shifting by 30 bits turns the factor into GiB: 2 up and 5 down make 7 of 50 GiB used. The
      // LL suffix matters, since 5 << 30 does not fit a 32-bit int.
      row.uploadBytes = std::optional<std::int64_t>(2LL << 30);
      row.downloadBytes = std::optional<std::int64_t>(5LL << 30);
      row.totalBytes = std::optional<std::int64_t>(50LL << 30);
      row.userInfoUpdatedAt = std::optional<QDateTime>(QDateTime::currentDateTime());
    }
    return run(SubscriptionDao(db()).insertRow(row));
  }

  // The count must equal the number of subscriptions inserted beforehand. A wrong number makes the
  // wait run out and records a failure, but the test goes on.
  ServersController& controller(RecordingPageUi& ui, std::size_t sources) {
    // Holding the controllers through unique_ptr keeps the returned reference valid when a later
    // call makes the vector grow.
    controllers_.push_back(std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui));
    ServersController& c = *controllers_.back();
    run(c.initialize());
    EXPECT_TRUE(waitUntil([&] { return c.state().catalog.sources().size() == sources; }));
    return c;
  }

  // Replaces any view from an earlier call, so a reference returned before then must not be used
  // again.
  ServerSourcesView& view(ServersController& c) {
    view_ = std::make_unique<ServerSourcesView>(c);
    view_->resize(700, 900);
    view_->show();
    // The servers of each subscription are counted off the UI thread.
    EXPECT_TRUE(waitUntil([&] { return view_->countsCurrent(); }));
    settle();
    return *view_;
  }

  QStringList sectionNames() const {
    QStringList out;
    for (QWidget* w : view_->findChildren<QWidget*>()) {
      // The prefix "source-section-" has 15 characters, so mid(15) leaves the bare id.
      if (w->objectName().startsWith(QStringLiteral("source-section-"))) out << w->objectName().mid(15);
    }
    // The ids are sorted as text, which puts "10" before "9". The comparisons with alpha before
    // beta therefore rely on the small ids of a fresh database.
    out.sort();
    return out;
  }

  // Searches the whole widget tree below the view and gives null when no child has both that name
  // and that type; view() must have run before.
  template <typename T>
  T* named(const QString& name) const {
    return view_->findChild<T*>(name);
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::vector<std::unique_ptr<ServersController>> controllers_;
  std::unique_ptr<ServerSourcesView> view_;
};

TEST_F(ServerSourcesViewTest, ASearchFindsASubscriptionByPartOfItsUrlAndNoneOffersClear) {
  const std::int64_t alpha =
      subscription(QStringLiteral("Alpha"), QStringLiteral("https://alpha.example/sub?token=XyZ"));
  const std::int64_t beta = subscription(QStringLiteral("Beta"), QStringLiteral("https://beta.example/feed"));
  addServer("a1", alpha);
  addServer("a2", alpha);
  addServer("b1", beta);
  RecordingPageUi ui;
  ServersController& c = controller(ui, 2);
  view(c);
  EXPECT_EQ(sectionNames(), (QStringList{QString::number(alpha), QString::number(beta)}));

  // The text occurs in Alpha's URL but not in its name, and there it is spelled "XyZ", so this
  // covers both the URL search and the ignored case.
  c.searchChanged(QStringLiteral("token=xyz"));
  settle();
  EXPECT_EQ(sectionNames(), QStringList{QString::number(alpha)});

  c.searchChanged(QStringLiteral("gamma"));
  settle();
  EXPECT_TRUE(sectionNames().isEmpty());
  QStringList texts;
  for (QLabel* label : view_->findChildren<QLabel*>()) texts << kitText(label);
  EXPECT_TRUE(texts.contains("No matching results")) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("Subscriptions"));
  QPushButton* clear = named<QPushButton>(QStringLiteral("sources-clear-search"));
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->text(), "Clear");
  QTest::mouseClick(clear, Qt::LeftButton);
  settle();
  // The click has to empty the query in the controller's state. Resetting the view alone would
  // leave the filter in force for whatever else reads that state.
  EXPECT_TRUE(c.state().serverSearchQuery.isEmpty());
  EXPECT_EQ(sectionNames().size(), 2);
}

TEST_F(ServerSourcesViewTest, ASectionShowsItsCountStatusAndRecordedError) {
  const std::int64_t alpha = subscription(QStringLiteral("Alpha"), QStringLiteral("https://alpha.example/a"));
  const std::int64_t beta = subscription(QStringLiteral("Beta"), QStringLiteral("https://beta.example/b"));
  addServer("a1", alpha);
  addServer("a2", alpha);
  addServer("b1", beta);
  RecordingPageUi ui;
  ServersController& c = controller(ui, 2);
  // The wait in controller() covers the subscriptions but not their servers. Without this second
  // wait the view could be built before the three servers have arrived.
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 3; }));
  view(c);
  c.setSourceError(alpha, QStringLiteral("The server answered 500"));
  settle();

  // Collects the label texts inside one section, so a match cannot come from the other
  // subscription. A missing section gives an empty list, and the contains() checks then fail
  // without a null access.
  const auto labelsOf = [this](std::int64_t id) {
    QStringList out;
    QWidget* section = named<QWidget>(QStringLiteral("source-section-") + QString::number(id));
    if (section) {
      for (QLabel* label : section->findChildren<QLabel*>()) out << kitText(label);
    }
    return out;
  };
  EXPECT_EQ(named<QLabel>(QStringLiteral("source-status-") + QString::number(alpha))->text(), "failed");
  EXPECT_EQ(named<QLabel>(QStringLiteral("source-error-") + QString::number(alpha))->text(), "The server answered 500");
  EXPECT_TRUE(labelsOf(alpha).contains("2 servers"));
  EXPECT_EQ(named<QLabel>(QStringLiteral("source-status-") + QString::number(beta))->text(), "Updated");
  // Without a recorded error the label does not exist at all, as opposed to being present and
  // empty.
  EXPECT_EQ(named<QLabel>(QStringLiteral("source-error-") + QString::number(beta)), nullptr);
  EXPECT_TRUE(labelsOf(beta).contains("1 server"));
  EXPECT_TRUE(labelsOf(beta).contains("Beta"));
  EXPECT_EQ(named<QToolButton>(QStringLiteral("source-more-") + QString::number(beta))->accessibleName(),
            "More actions: Beta");

  // "More actions" opens the details page with the actions the holder's page handed it.
  const auto actions = std::make_shared<const ServerDetailActions>();
  // The actions must be set before the click, because the pushed parameters are compared with this
  // very object.
  c.setDetailActions(actions);
  QTest::mouseClick(named<QToolButton>(QStringLiteral("source-more-") + QString::number(beta)), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !ui.pushes.empty(); }));
  const ServerSourceParams* opened = ui.pushes.back().second.get<ServerSourceParams>();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->id, beta);
  // Comparing shared pointers compares addresses: an equal copy of the actions would not pass.
  EXPECT_EQ(opened->actions, actions);

  // A subscription at work without a download keeps its badge; its update button is off. Its
  // section shows that in place.
  QWidget* betaSection = named<QWidget>(QStringLiteral("source-section-") + QString::number(beta));
  // The pending key names beta alone, which is why alpha's update button is expected to stay
  // enabled below.
  c.update([&](ServersPageState& s) { s.pending.insert(sourceKey(beta)); });
  settle();
  // The name alone would also fit a rebuilt section; comparing with the pointer taken before the
  // update shows that the same widget was kept.
  EXPECT_EQ(named<QWidget>(QStringLiteral("source-section-") + QString::number(beta)), betaSection);
  EXPECT_NE(named<QLabel>(QStringLiteral("source-status-") + QString::number(beta)), nullptr);
  EXPECT_FALSE(named<QPushButton>(QStringLiteral("source-update-") + QString::number(beta))->isEnabled());
  EXPECT_TRUE(named<QPushButton>(QStringLiteral("source-update-") + QString::number(alpha))->isEnabled());

  // A successful update clears the recorded error.
  c.setSourceError(alpha, std::nullopt);
  settle();
  EXPECT_EQ(named<QLabel>(QStringLiteral("source-status-") + QString::number(alpha))->text(), "Updated");
}

TEST_F(ServerSourcesViewTest, WithoutSubscriptionsItOffersToAddOne) {
  RecordingPageUi ui;
  // With zero expected sources the wait can succeed at once, as an empty catalog already satisfies
  // it.
  ServersController& c = controller(ui, 0);
  view(c);
  QPushButton* add = named<QPushButton>(QStringLiteral("sources-add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Add subscription");
  QTest::mouseClick(add, Qt::LeftButton);
  settle();
  EXPECT_EQ(ui.subjectsOf(QStringLiteral("push")), QStringList{"servers-import"});
}

TEST_F(ServerSourcesViewTest, TheDialogDrawsInEveryLook) {
  const std::int64_t alpha =
      subscription(QStringLiteral("Alpha Networks"), QStringLiteral("https://alpha.example/a"), true);
  const std::int64_t beta = subscription(QStringLiteral("Beta"), QStringLiteral("https://beta.example/b"));
  addServer("a1", alpha);
  addServer("a2", alpha);
  addServer("b1", beta);
  std::vector<std::unique_ptr<RecordingPageUi>> uis;
  // Alpha's provider brands it: its package line lies on the provider's info colour.
  ZoroAppearance::instance().set(screenshotBrand(), alpha);
  const QStringList blank = shootScreen(QStringLiteral("server_sources"), [&](QWidget& window) {
    // The look's language is derived from the layout direction: right to left gives "fa", anything
    // else "en". The recorder's texts then agree with the mirrored layout.
    const bool persian = QApplication::layoutDirection() == Qt::RightToLeft;
    uis.push_back(
        std::make_unique<RecordingPageUi>(AppLocale{persian ? QStringLiteral("fa") : QStringLiteral("en"), {}, {}}));
    ServersController& c = controller(*uis.back(), 2);
    // A failed ASSERT inside the lambda leaves the lambda alone, so shootScreen carries on with a
    // window that was not shown.
    ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 3; }));
    c.setSourceError(beta, uis.back()->texts().prototypeSubscriptionUpdateFailed());
    auto* dialog = new AppDialog(KitLocalizations::current().prototypeUpdatesAndSources(), std::nullopt,
                                 new ServerSourcesView(c), {});
    DialogRoute* route = DialogRoute::push(&window, {});
    route->setBody(dialog, [](QWidget& body, const QSize& size) {
      // The dialog is at most 730 wide and keeps 16 at each side in narrow windows: a 1000 wide
      // window gives 730 starting at x = 135, a 400 wide one gives 368 starting at x = 16. The
      // height leaves 40 above and below.
      const int width = std::min(730, size.width() - 32);
      body.setGeometry(QRect(QPoint((size.width() - width) / 2, 40), QSize(width, size.height() - 80)));
    });
    window.show();
    settle();
  });
  ZoroAppearance::instance().set(std::nullopt, std::nullopt);
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
