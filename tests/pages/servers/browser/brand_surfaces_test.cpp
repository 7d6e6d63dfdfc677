// The servers screens' branded surfaces on the light and the dark theme, measured from what the
// window draws: the group card's header (name, summary, test icon, the subscription's "More
// actions"), its plan panel, the sources view's package line and the browser row's package
// line. For every provider profile of the table and for a plan that is fine, used up or ending
// soon, each text reaches 4.5:1 on what lies under it and each icon 3:1.

#include <gtest/gtest.h>

#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include "core/db/subscription_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_group_row.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/menus/source_menu_button.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/sources/server_sources_view.h"
#include "pages/servers/usage/subscription_package_details.h"
#include "pages/servers/usage/subscription_package_summary.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "pages/theme/zoro_appearance.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/brand_cases.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/drawn_colours.h"
#include "support/recording_page_ui.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Renders the branded widgets in a real window and measures contrast in the grabbed picture. The
// test bodies store subscriptions with planned(), then controller() loads them and builds the
// groups, and only then can groupOf() find one. The two contrast tests go through brightness,
// brand and plan: each round applies the theme, replaces window_ and fills it with new widgets,
// while the controller and the groups serve all rounds.
struct Plan {
  const char* name;
  std::int64_t used;
  std::int64_t total;
  std::int64_t endsIn;  // seconds
};

const std::vector<Plan>& plans() {
  // The LL suffix keeps the shift in 64 bits: 12 << 30 would overflow a 32-bit int. The tests fill
  // ids in this order, so ids[p] belongs to plans()[p].
  static const std::vector<Plan> all{{"fine", 12LL << 30, 50LL << 30, 20 * 86400},
                                     {"used up", 50LL << 30, 50LL << 30, 20 * 86400},
                                     {"ending soon", 1LL << 30, 50LL << 30, 3 * 86400}};
  return all;
}

// Applies the theme a branded window has: the provider's derived palette, else the built-in one.
void applyTheme(Brightness brightness, const std::optional<ZoroColorProfile>& profile, std::int64_t sourceId) {
  // Resolving gives a light and a dark palette together; the brightness picks which one reaches
  // the theme.
  const BrandPalettes palettes = BrandPalette::resolve(profile);
  AppTheme::apply(AppTheme::material(brightness, false, brightness == Brightness::light ? palettes.light : palettes.dark));
  // The profile is set together with a subscription's id, so the loops pass the id of the group
  // they are about to show.
  ZoroAppearance::instance().set(profile, sourceId);
}

class BrandSurfacesTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    // The protector gets its key from this function: a fixed 32 bytes, the key length of AES-256.
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
  }
  void TearDown() override {
    // The appearance is a single shared instance that outlives the fixture, so the last brand has
    // to be taken off before another test runs.
    ZoroAppearance::instance().set(std::nullopt, std::nullopt);
    applyTheme(Brightness::light, std::nullopt, 0);
    // Users go before what they use: the widgets refer to the groups and the controller, the
    // groups to the controller, and the controller to the coordinator.
    window_.reset();
    groups_.reset();
    // The controller is null when a test ends before controller() was called, and close() runs
    // only for a page that is still active.
    if (controller_ && controller_->isPageActive()) run(controller_->close());
    controller_.reset();
    coordinator_.reset();
    // Ten rounds leave at least 50 ms for other threads to finish and for settle() to handle what
    // they post, before the base class takes down its part.
    for (int i = 0; i < 10; ++i) {
      settle();
      QThread::msleep(5);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // Stores a subscription with the plan's figures and two servers, and returns its id. Call it
  // before controller(), which waits for an exact number of servers.
  std::int64_t planned(const Plan& plan) {
    const std::int64_t id = addSubscription(QStringLiteral("appManaged"));
    SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
    row.name = QStringLiteral("Provider One");
    row.uploadBytes = plan.used / 4;
    // Subtracting the quarter keeps the sum equal to plan.used whatever the rounding: 12 GiB
    // become 3 up and 9 down.
    row.downloadBytes = plan.used - plan.used / 4;
    row.totalBytes = plan.total;
    // The end is counted from the moment of storing, so the time left shrinks while the test runs.
    row.expireTimestamp = QDateTime::currentSecsSinceEpoch() + plan.endsIn;
    row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
    run(SubscriptionDao(db()).updateRow(row));
    addServer("Amsterdam", id);
    addServer("Tokyo", id);
    return id;
  }

  // `servers` is the exact total to wait for, two for each planned() call. The groups are built
  // only after the servers have arrived, and the second wait ends when they are current and not
  // empty.
  ServersController& controller(std::size_t servers) {
    controller_ = std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_);
    run(controller_->initialize());
    EXPECT_TRUE(waitUntil([&] { return controller_->state().servers().size() == servers; }));
    groups_ = std::make_unique<BrowserGroups>(*controller_);
    groups_->refresh();
    EXPECT_TRUE(waitUntil([&] { return groups_->current() && !groups_->all().empty(); }));
    return *controller_;
  }

  const ServerGroup* groupOf(std::int64_t id) {
    const ServerGroup* group = groups_->find(subscriptionGroupKey(id));
    // ASSERT_NE cannot be used in a function that returns a value, so a missing group is reported
    // here and null still goes back to the caller.
    EXPECT_NE(group, nullptr) << "no group for subscription " << id;
    return group;
  }

  // Every label of `root` that shows text, and every icon, against what the window drew under it.
  void expectReadable(QWidget* root, const std::string& where) {
    // The whole window is grabbed, not just `root`, so a translucent surface is measured together
    // with what lies behind it. The window must be shown and settled first.
    const QStringList unreadable = unreadableTexts(*window_, root, window_->grab().toImage());
    EXPECT_TRUE(unreadable.isEmpty()) << where << ": " << unreadable.join(", ").toStdString();
  }
  void expectIcon(QWidget* control, const QIcon& icon, const std::string& where) {
    const QImage picture = window_->grab().toImage();
    // The ink comes from the icon itself and the background from the picture around the control.
    EXPECT_GE(drawnContrast(iconInk(icon), drawnBackground(*window_, control, picture)), 3.0) << where;
  }

  // Assigning window_ deletes the previous window with its child widgets, so no widget pointer may
  // be kept from one round to the next.
  QWidget& window(int width = 900) {
    window_ = std::make_unique<QWidget>();
    window_->resize(width, 900);
    auto* column = new QVBoxLayout(window_.get());
    column->setContentsMargins(0, 0, 0, 0);
    return *window_;
  }

  // Members are destroyed in reverse order, so this order also takes the window first and the
  // preferences last.
  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  RecordingPageUi ui_;
  std::unique_ptr<ServersController> controller_;
  std::unique_ptr<BrowserGroups> groups_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(BrandSurfacesTest, TheGroupCardsHeaderAndPlanReadOnLightAndDark) {
  std::vector<std::int64_t> ids;
  for (const Plan& plan : plans()) ids.push_back(planned(plan));
  // Three plans with two servers each make six.
  ServersController& c = controller(2 * plans().size());
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    for (const BrandCase& brand : brandCases()) {
      for (std::size_t p = 0; p < plans().size(); ++p) {
        const std::string where = std::string(brand.name) + (brightness == Brightness::light ? ", light, " : ", dark, ") +
                                  plans()[p].name;
        // The theme is set before the widgets are built, so they start out with this round's
        // colours.
        applyTheme(brightness, brand.profile, ids[p]);
        QWidget& w = window();
        auto* view = new ServerGroupView(c, false, true, nullptr);
        w.layout()->addWidget(view);
        // This overload fills the view with the group; w.show() below is what puts the window on
        // the screen.
        view->show(groups_->set(), groupOf(ids[p]), false);
        w.show();
        settle();
        ASSERT_NE(view->packageDetails(), nullptr) << where;
        EXPECT_TRUE(view->packagePanel()->isVisibleTo(&w)) << where << ": the plan panel stands in the card";
        expectReadable(view->header(), where + ", header");
        expectReadable(view->packageDetails(), where + ", plan");
        expectIcon(view->sourceMenu(), view->sourceMenu()->icon(), where + ", More actions");
        expectIcon(view->testButton(), view->testButton()->buttonIcon(), where + ", test icon");
      }
    }
  }
}

TEST_F(BrandSurfacesTest, ThePackageLinesOfTheSourcesViewAndTheBrowserRowReadOnLightAndDark) {
  std::vector<std::int64_t> ids;
  for (const Plan& plan : plans()) ids.push_back(planned(plan));
  ServersController& c = controller(2 * plans().size());
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    for (const BrandCase& brand : brandCases()) {
      for (std::size_t p = 0; p < plans().size(); ++p) {
        const std::string where = std::string(brand.name) + (brightness == Brightness::light ? ", light, " : ", dark, ") +
                                  plans()[p].name;
        applyTheme(brightness, brand.profile, ids[p]);
        QWidget& w = window();
        auto* sources = new ServerSourcesView(c);
        auto* row = new ServerGroupRow(c, nullptr);
        w.layout()->addWidget(row);
        w.layout()->addWidget(sources);
        row->show(groups_->set(), groupOf(ids[p]), false, false);
        w.show();
        settle();
        // The view covers all the stored subscriptions, so the id in the object name picks the
        // line of this round's plan.
        auto* line = sources->findChild<SubscriptionPackageSummary*>(QStringLiteral("source-package-") +
                                                                      QString::number(ids[p]));
        ASSERT_NE(line, nullptr) << where << ": the sources view shows the package line";
        EXPECT_TRUE(line->text().contains(QStringLiteral(" · "))) << line->text().toStdString();
        // Starting from the parent takes in whatever stands beside the line too.
        expectReadable(line->parentWidget(), where + ", sources view");
        expectReadable(row, where + ", browser row");
        auto* menu = row->findChild<SourceMenuButton*>();
        ASSERT_NE(menu, nullptr);
        expectIcon(menu, menu->icon(), where + ", browser row's More actions");
      }
    }
  }
}

// The summary "43.0 GiB remaining · Expires in 4 days" stands where the meter stood.
TEST_F(BrandSurfacesTest, TheSourcesViewShowsThePackageSummary) {
  // 50 GiB less 7 used leaves 43. Three days and an hour are shown as 4 days, and the extra hour
  // keeps the few seconds the test takes from crossing a day boundary.
  const std::int64_t id = planned(Plan{"x", 7LL << 30, 50LL << 30, 3 * 86400 + 3600});
  ServersController& c = controller(2);
  QWidget& w = window(600);
  auto* sources = new ServerSourcesView(c);
  w.layout()->addWidget(sources);
  w.show();
  settle();
  auto* line =
      sources->findChild<SubscriptionPackageSummary*>(QStringLiteral("source-package-") + QString::number(id));
  ASSERT_NE(line, nullptr);
  // U+2066 and U+2069 are the Unicode left-to-right isolate and its end, which keep number and
  // unit in order inside right-to-left text. They are part of the label's text, so the comparison
  // needs them.
  const QString gib43 = QString(QChar(0x2066)) + "43.0 GiB" + QChar(0x2069);
  EXPECT_EQ(line->text(), gib43 + " remaining · Expires in 4 days");
}

}  // namespace
}  // namespace tovik::test
