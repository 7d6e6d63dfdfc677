// Pictures of the servers page in its three layouts and of a group's page, in light and dark,
// English and Persian, over a real database with manual groups and a subscription.

#include <gtest/gtest.h>

#include <QThread>
#include <QVBoxLayout>

#include "core/preferences/preference_store.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_group_page.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_fonts.h"
#include "core/db/subscription_dao.h"
#include "pages/theme/zoro_appearance.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/brand_cases.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Builds a small server database, opens the real servers page and group page over it, and saves a
// picture of each look, collecting the names of pictures that come out empty. The fixture stores
// the rows and owns the preferences, event bus and coordinator that the pages borrow as raw
// pointers, so each test keeps its windows in inner scopes that end before TearDown. A page is
// usable only once its controller and grouping have caught up with the database, which makePage
// waits for. Language, direction, theme and brand are application-wide, so they are set before a
// window is built and put back at the end.
class ServersPageScreenshotTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    // The key callback returns the same 32 bytes on every call, so whatever is encrypted with it
    // during a test can be decrypted again.
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    bus_ = std::make_unique<AppEventBus>(*prefs_);
    coordinator_ = make();
    sub_ = addSubscription("appManaged");
    const std::int64_t sub = sub_;
    for (const char* name : {"Frankfurt 1", "Amsterdam 2", "Helsinki 3"}) addServer(name, sub, 120);
    ManualServerGroupService groups(db());
    // The id is kept as the target of the move below. Nothing is moved into "Travel", so its id is
    // dropped and the pictures include an empty group.
    const std::int64_t work = run(groups.create("Work"));
    run(groups.create("Travel"));
    const std::int64_t a = addServer("Office exit", 0, 80);
    const std::int64_t b = addServer("Backup exit", 0, 640);
    addServer("Home router", 0, 9000);
    // "Home router" is left out of the move, so one local server stays outside the manual groups.
    run(groups.move({a, b}, work));
  }
  void TearDown() override {
    // The bus and coordinator go first, then twenty rounds of settling with 10 ms sleeps (at least
    // 200 ms) let work they left queued finish while the base fixture is still up.
    bus_.reset();
    coordinator_.reset();
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // The window owns the page through its layout. The wait expects 6 servers, 3 from the
  // subscription and 3 local, so a server added to SetUp means changing that number. A timeout is
  // recorded with EXPECT, because ASSERT cannot be used in a function that returns a value; the
  // page is returned either way.
  ServersPage* makePage(QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ServersPageServices services;
    services.database = &db();
    services.coordinator = coordinator_.get();
    services.preferences = prefs_.get();
    services.bus = bus_.get();
    auto* page = new ServersPage(services);
    layout->addWidget(page);
    // Every stored server is in and grouped.
    EXPECT_TRUE(waitUntil([page] {
      return page->controller().state().ready && page->controller().state().servers().size() == 6 &&
             page->groups().current();
    }));
    return page;
  }

  std::int64_t sub_ = 0;
  // Declared before the bus built from it, so it is destroyed after it.
  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<AppEventBus> bus_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
};

TEST_F(ServersPageScreenshotTest, TheThreeLayoutsAndTheGroupPage) {
  registerAppFonts();
  // Empty pictures are gathered here and checked once at the end, so one bad look doesn't hide the
  // others.
  QStringList blank;
  struct Language {
    const char* code;
    Qt::LayoutDirection direction;
  };
  // The page at a narrow, a split and a wide width.
  const std::pair<const char*, QSize> sizes[] = {
      {"narrow", kNarrowWindow}, {"split", QSize(820, 800)}, {"wide", kWideWindow}};
  // Two languages by two brightnesses give four looks, each with three pictures of the servers
  // page and two of the group page: 20 in all.
  for (const Language language : {Language{"en", Qt::LeftToRight}, Language{"fa", Qt::RightToLeft}}) {
    KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QString::fromLatin1(language.code), {}, {}}));
    QApplication::setLayoutDirection(language.direction);
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      const BrandPalettes palettes = BrandPalette::resolve(std::nullopt);
      AppTheme::apply(
          AppTheme::material(brightness, false, brightness == Brightness::light ? palettes.light : palettes.dark));
      // For example "light_en"; with the width added the picture's variant is "light_en_narrow".
      const QString look =
          QStringLiteral("%1_%2").arg(brightness == Brightness::light ? "light" : "dark", language.code);
      QWidget window;
      window.setLayoutDirection(language.direction);
      window.resize(kWideWindow);
      ServersPage* page = makePage(window);
      window.show();
      // The same page is resized through the widths, so each layout is reached by switching from
      // the one before, not by opening the page afresh.
      for (const auto& [name, size] : sizes) {
        window.resize(size);
        settle();
        const QString variant = look + QLatin1Char('_') + QLatin1String(name);
        if (!showsSomething(saveScreenshot(window, QStringLiteral("servers_page"), variant))) blank << variant;
      }

      // The group page of the "Work" group, as a narrow window opens it.
      QWidget groupWindow;
      groupWindow.setLayoutDirection(language.direction);
      groupWindow.resize(kNarrowWindow);
      auto* groupLayout = new QVBoxLayout(&groupWindow);
      groupLayout->setContentsMargins(0, 0, 0, 0);
      // Groups are looked up by name because the page's ids are strings, unlike the number
      // create() returned. It stays empty if no group is called "Work".
      QString workId;
      for (const ServerGroup& group : page->groups().all()) {
        if (group.name == "Work") workId = group.id;
      }
      // Borrows the controller of the servers page. groupWindow is declared after window, so it is
      // destroyed first and the controller outlives this page.
      auto* groupPage = new ServerGroupPage(ServerGroupParams{&page->controller(), workId}, bus_.get());
      groupLayout->addWidget(groupPage);
      groupWindow.show();
      EXPECT_TRUE(waitUntil([groupPage] { return groupPage->view()->isVisibleTo(groupPage); }));
      for (const auto& [name, size] : {std::pair{"narrow", kNarrowWindow}, std::pair{"wide", kWideWindow}}) {
        groupWindow.resize(size);
        settle();
        const QString variant = look + QLatin1Char('_') + QLatin1String(name);
        if (!showsSomething(saveScreenshot(groupWindow, QStringLiteral("server_group_page"), variant)))
          blank << variant;
      }
    }
  }
  // Back to left to right, English and light, so that tests run later in the same process don't
  // inherit the last look, dark Persian.
  QApplication::setLayoutDirection(Qt::LeftToRight);
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
  AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

// A branded subscription with a reported plan: its group card takes the provider's header colour
// and inks and shows the plan panel; in the servers page (its card beside the list when wide) and
// on its own group page, in every look.
TEST_F(ServersPageScreenshotTest, ABrandedSubscriptionsGroupCardInEveryLook) {
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub_));
  row.name = QStringLiteral("Northwind VPN");
  // 3 GiB up and 4 GiB down make 7 of 50 GiB used, leaving 43. The LL suffix matters: 3 << 30
  // doesn't fit a 32-bit int.
  row.uploadBytes = 3LL << 30;
  row.downloadBytes = 4LL << 30;
  row.totalBytes = 50LL << 30;
  // Four days and a spare hour, so that the whole days left remain 4 while the pictures are being
  // taken.
  row.expireTimestamp = QDateTime::currentSecsSinceEpoch() + 4 * 86400 + 3600;
  row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
  run(SubscriptionDao(db()).updateRow(row));
  ZoroAppearance::instance().set(screenshotBrand(), sub_);
  const QStringList blank = shootScreen(QStringLiteral("servers_page_branded"), [&](QWidget& window) {
    ServersPage* page = makePage(window);
    window.show();
    // The subscription's group is the one the wide page shows beside its list.
    const ServerGroup* group = page->groups().find(subscriptionGroupKey(sub_));
    // A failed ASSERT leaves only this lambda; the test goes on and still reaches the reset of the
    // brand below.
    ASSERT_NE(group, nullptr);
    run(page->controller().browse(*group, false));
  });
  const QStringList blankGroup = shootScreen(QStringLiteral("server_group_page_branded"), [&](QWidget& window) {
    ServersPage* page = makePage(window);
    auto* groupPage =
        new ServerGroupPage(ServerGroupParams{&page->controller(), subscriptionGroupKey(sub_)}, bus_.get());
    // Hidden, not deleted: the group page works through this page's controller, and a hidden
    // widget takes no room in the layout they share.
    page->hide();
    window.layout()->addWidget(groupPage);
  });
  // The appearance is a single shared instance, so the brand would otherwise carry over into later
  // tests.
  ZoroAppearance::instance().set(std::nullopt, std::nullopt);
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  EXPECT_TRUE(blankGroup.isEmpty()) << blankGroup.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
