// The setup screens over the real router: the step indicator's marks and the sizes that change
// with the layout, the privacy page's policy button, the framed interface list, the page that
// ignores the back keys and hands over to "/connect" at the end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/async/completion.h"
#include "core/db/app_database.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/launch/setup/setup_interface_page.h"
#include "pages/launch/setup/setup_layout_rules.h"
#include "pages/launch/setup/setup_page.h"
#include "pages/launch/setup/setup_privacy_controller.h"
#include "pages/launch/setup/setup_privacy_page.h"
#include "pages/launch/setup/setup_view.h"
#include "pages/launch/setup/setup_widgets.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/main/go_route_app.h"
#include "pages/shared/url_opener.h"
#include "service/shared/event_bus/doc_url_helper.h"
#include "support/launch_routes.h"
#include "support/run_task.h"
#include "support/offline_setup_service.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "support/settle.h"

namespace tovik {
namespace {

// A service start that completes at once, so the shell has nothing to wait for when the wizard
// hands over.
QCoro::Task<void> nothing() { co_return; }

using test::settle;

// Checks the layout rules as plain functions, one table for each, without making a widget.
TEST(SetupLayoutRules, StepMarksInsetsAndTileFrames) {
  struct Mark {
    int step;
    SetupStep current;
    SetupStepMark mark;
  };
  // A step before the current one is done, the same one is current and a following one is later.
  // At complete even step 2, the last one, is done.
  for (const Mark& k : std::vector<Mark>{{1, SetupStep::welcome, SetupStepMark::current},
                                         {2, SetupStep::welcome, SetupStepMark::later},
                                         {1, SetupStep::configuration, SetupStepMark::done},
                                         {2, SetupStep::configuration, SetupStepMark::current},
                                         {2, SetupStep::complete, SetupStepMark::done}}) {
    EXPECT_EQ(setupStepMark(k.step, k.current), k.mark) << k.step << " " << int(k.current);
  }

  struct Inset {
    SetupStep step;
    bool compact;
    int top;
  };
  // The order flips with the layout: in the compact form configuration has the smaller inset (24
  // against 32), in the wide form the larger one (48 against 46).
  for (const Inset& k : std::vector<Inset>{{SetupStep::welcome, true, 32},
                                           {SetupStep::configuration, true, 24},
                                           {SetupStep::welcome, false, 46},
                                           {SetupStep::configuration, false, 48}}) {
    EXPECT_EQ(setupContentTopInset(k.step, k.compact), k.top);
  }
  struct Width {
    std::optional<double> width;
    bool compact;
  };
  // 720 is still compact and 721 is not. An unknown width counts as wide, while a width of 0 is
  // compact, so a missing value must not be replaced by zero.
  for (const Width& k : std::vector<Width>{{720, true}, {721, false}, {0, true}, {std::nullopt, false}}) {
    EXPECT_EQ(setupIsCompact(k.width), k.compact);
  }

  struct Tile {
    int index;
    int count;
    ChoiceTileFrame frame;
  };
  // The first two flags belong to the first tile and the third to the last. A single tile is both
  // and gets all three; a middle tile gets none.
  for (const Tile& k : std::vector<Tile>{{0, 1, {true, true, true}},
                                         {0, 3, {true, true, false}},
                                         {1, 3, {false, false, false}},
                                         {2, 3, {false, false, true}}}) {
    EXPECT_EQ(choiceTileFrame(k.index, k.count), k.frame) << k.index << "/" << k.count;
  }
}

// Each step at 720 and 721 px: the brand text or the step indicator, and the footer note only
// in the wide configuration step.
TEST(SetupViewLayout, TheProductMarkIsTheCataloguedImageAtTheScreensPixels) {
  // The pixel width grows with the ratio while the logical size stays 96 by 96: at 1.5 the pixmap
  // is 144 pixels wide. This holds only if the pixmap carries its device pixel ratio.
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    const QPixmap mark = setupProductMark(96, ratio);
    EXPECT_EQ(mark.width(), qRound(96 * ratio)) << ratio;
    EXPECT_EQ(mark.deviceIndependentSize(), QSizeF(96, 96)) << ratio;
    const QImage image = mark.toImage();
    // Samples the middle column a quarter of the way down, which is pixel (48, 24) at ratio 1. It
    // has to be nearly opaque there, so an empty pixmap of the right size does not pass.
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 4)), 200) << "the drawn mark, not a blank";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners stay transparent";
  }
}

// The centred brand text and the step indicator exclude each other: only the compact welcome step
// has the text, and the other three cases have the indicator.
TEST(SetupViewLayout, CompactAndWideFormsPerStep) {
  struct Case {
    SetupStep step;
    int width;
    bool brandCentred;  // the compact welcome step's brand text
    bool indicator;
    bool note;
    std::optional<bool> compactIndicator;
  };
  const std::vector<Case> cases = {
      {SetupStep::welcome, 720, true, false, false, std::nullopt},
      {SetupStep::welcome, 721, false, true, false, false},
      {SetupStep::configuration, 720, false, true, false, true},
      {SetupStep::configuration, 721, false, true, true, false},
  };
  for (const Case& k : cases) {
    // A new view for each case, so no part of an earlier form can be found by mistake.
    SetupView view([](SetupAction) {});
    // The view is never shown, so its width comes from this call alone and is set before render()
    // is asked for the form.
    view.resize(k.width, 800);
    SetupPageState state;
    state.step = k.step;
    state.busy = false;
    state.localReady = true;
    view.render(state, true, std::nullopt);
    const std::string label = std::to_string(int(k.step)) + " at " + std::to_string(k.width);
    auto* brand = view.findChild<QLabel*>(QStringLiteral("setup-brand"));
    // A brand label may exist without being the compact one, so only a centred label counts. No
    // label at all counts as false too.
    EXPECT_EQ(brand && brand->alignment().testFlag(Qt::AlignHCenter), k.brandCentred) << label;
    auto* indicator = view.findChild<SetupProgress*>();
    EXPECT_EQ(indicator != nullptr, k.indicator) << label;
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("setup-footer-note")) != nullptr, k.note) << label;
    // Both false and no value skip the text check. Only the configuration step at 720 gets inside,
    // which is why the expected text ends in "2 / 2".
    if (indicator && k.compactIndicator.value_or(false)) {
      EXPECT_EQ(indicator->compactText(),
                AppLanguage::instance().l10n().prototypeSystemSetup() + QStringLiteral(" \u00b7 2 / 2"));
    }
  }
}

// An opener that waits until released and then answers, or throws.
struct GatedOpener {
  // Shared, so that a call that is already waiting keeps its gate alive when a test puts a new one
  // in its place.
  std::shared_ptr<Completion> gate = std::make_shared<Completion>();
  std::vector<QUrl> opened;
  bool answer = true;
  bool raise = false;
  UrlOpener::Open open() {
    // The lambda holds a pointer to this opener and reads raise and answer only after the gate has
    // opened. The opener must therefore stay in place until a started call has ended, and a test
    // can still change the outcome while the call waits.
    return [this](QUrl url) -> QCoro::Task<bool> {
      opened.push_back(url);
      // Copied into the coroutine before it suspends; waiting through the member would leave
      // nothing to hold the old gate once gate is reassigned.
      std::shared_ptr<Completion> wait = gate;
      co_await wait->wait();
      if (raise) throw std::runtime_error("no handler");
      co_return answer;
    };
  }
};

class SetupPrivacyTest : public ::testing::Test {
 protected:
  void SetUp() override { UrlOpener::instance().setOpen(opener.open()); }
  // The URL opener is one instance for the whole process, and the installed function points into
  // this fixture, so it has to be replaced before the fixture is destroyed.
  void TearDown() override { UrlOpener::instance().setOpen({}); }
  GatedOpener opener;
};

TEST_F(SetupPrivacyTest, OpensThePolicyOnceAndReportsFailures) {
  struct Case {
    bool answer;
    bool raise;
    bool failed;
  };
  // A false answer and an exception both end as failed. The third case answers true as well, but
  // the opener throws before it gets to the answer.
  for (const Case& k : std::vector<Case>{{true, false, false}, {false, false, true}, {true, true, true}}) {
    // Assigning in place gives an unset gate and an empty list while the address stays the same,
    // so the pointer held by the installed function remains valid.
    opener = GatedOpener{};
    opener.answer = k.answer;
    opener.raise = k.raise;
    UrlOpener::instance().setOpen(opener.open());
    SetupPrivacyController controller;
    std::vector<SetupPrivacyState> states;
    // Connected after construction, so the initial state is not in the list and only changes are
    // recorded.
    QObject::connect(&controller, &PageCubitBase::stateChanged, [&] { states.push_back(controller.state()); });
    controller.openPolicy();
    // A second press while the first request runs opens nothing more.
    controller.openPolicy();
    // Opened only after the second press. With an open gate the first request could already be
    // over, and the second press would then be a request of its own.
    opener.gate->set();
    ASSERT_TRUE(test::waitUntil([&] { return !controller.state().busy; }));
    EXPECT_EQ(opener.opened, std::vector<QUrl>{DocURLHelper::privacyUri()});
    // Exactly two changes, busy and then the outcome, so the ignored press causes no change of
    // state either.
    EXPECT_EQ(states, (std::vector<SetupPrivacyState>{{true, false}, {false, k.failed}}));
  }
}

// Follows one button through loading, failure and retry. The gate stays closed after the first
// click, so the disabled and loading look can be checked before the answer arrives.
TEST_F(SetupPrivacyTest, PageShowsProgressThenTheFailureAndRetries) {
  opener.answer = false;
  SetupPrivacyPage page;
  page.resize(600, 700);
  page.show();
  // Looked up anew each time, so no pointer is kept across a state change that might replace the
  // button.
  auto button = [&] { return page.findChild<SetupActionButton*>(QStringLiteral("setup-privacy-open")); };
  ASSERT_NE(button(), nullptr);
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_FALSE(button()->isLoading());
  button()->click();
  settle();
  EXPECT_FALSE(button()->isEnabled());
  EXPECT_TRUE(button()->isLoading());
  opener.gate->set();
  ASSERT_TRUE(test::waitUntil([&] { return page.findChild<QLabel*>(QStringLiteral("setup-privacy-error")); }));
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("setup-privacy-error"))->text(),
            AppLanguage::instance().l10n().prototypeTemporarilyUnavailable());
  // Pressing again retries; a success takes the text away.
  opener.gate = std::make_shared<Completion>();
  // The new gate is opened before the click, so the retry runs through without stopping. The
  // answer has to be switched to true before the click as well.
  opener.gate->set();
  opener.answer = true;
  ASSERT_TRUE(test::waitUntil([&] { return button() && button()->isEnabled(); }));
  button()->click();
  ASSERT_TRUE(test::waitUntil([&] { return !page.controller()->state().busy; }));
  // The state can turn idle before the page has dropped the error label, so the page gets time to
  // settle before its absence is checked.
  settle();
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("setup-privacy-error")), nullptr);
  // One opening for the failed press and one for the retry.
  EXPECT_EQ(opener.opened.size(), 2u);
}

// A router of its own with one root page to lay the satellites over.
class SetupSatelliteTest : public ::testing::Test {
 protected:
  // The builder for "/home" is registered before go() asks for that location.
  void SetUp() override {
    router.setTopBuilder(QStringLiteral("/home"), [](const RouteState&) { return new QWidget; });
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(router.view());
    window.show();
    router.go(QStringLiteral("/home"));
    settle();
  }

  // Pushes the page and answers its result once it closes (none while it is open).
  std::shared_ptr<std::optional<std::optional<QVariant>>> push(QWidget* page) {
    // The outer optional tells whether the page has closed, the inner one whether it gave an
    // answer. A page left with Escape ends as a set outer optional holding an empty inner one.
    auto result = std::make_shared<std::optional<std::optional<QVariant>>>();
    // Everything is passed as a parameter and nothing is captured. Parameters are kept in the
    // coroutine's frame, while captures would live in this local lambda, which is gone when push()
    // returns and the page is still open.
    auto task = [](AppRouter& r, QWidget* p,
                   std::shared_ptr<std::optional<std::optional<QVariant>>> out) -> QCoro::Task<void> {
      std::optional<QVariant> value = co_await r.pushRootPage(p);
      *out = value;
    };
    // The task starts at once and goes on after its handle is dropped here. The shared result
    // keeps the place it writes to alive.
    task(router, page, result);
    settle();
    return result;
  }

  QWidget window;
  // Declared after the window, so it is destroyed first, while the window that holds its view
  // still exists.
  AppRouter router;
};

TEST_F(SetupSatelliteTest, InterfaceTilesAreFramedAndAnswerTheirName) {
  SetupInterfaceParams params;
  // eth0 is the current interface and has two addresses, wlan0 is not current and has none, and
  // tun1 has an address but is neither current nor selected.
  params.interfaces = {{"eth0", {"10.0.0.2", "fe80::1"}, true}, {"wlan0", {}, false}, {"tun1", {"10.8.0.1"}, false}};
  params.selected = QStringLiteral("wlan0");
  auto* page = makeSetupInterfacePage(params);
  auto result = push(page);
  const QList<SetupChoiceTile*> tiles = page->findChildren<SetupChoiceTile*>();
  ASSERT_EQ(tiles.size(), 3);
  EXPECT_EQ(tiles[0]->frame(), (ChoiceTileFrame{true, true, false}));
  EXPECT_EQ(tiles[2]->frame(), (ChoiceTileFrame{false, false, true}));
  EXPECT_TRUE(tiles[1]->isSelected());
  EXPECT_FALSE(tiles[0]->isSelected());
  // The current interface's detail starts with its mark; an interface without addresses that
  // is not current has no detail line.
  auto detail = [](SetupChoiceTile* tile) { return tile->findChild<QLabel*>(QStringLiteral("setup-choice-detail")); };
  ASSERT_NE(detail(tiles[0]), nullptr);
  // The mark comes first, then the addresses in their given order, joined by middle dots.
  EXPECT_EQ(detail(tiles[0])->text(), AppLanguage::instance().l10n().prototypeCurrentInternetInterface() +
                                          QStringLiteral(" \u00b7 10.0.0.2 \u00b7 fe80::1"));
  EXPECT_EQ(detail(tiles[1]), nullptr);
  // Tapping the tile that is already selected answers its name again.
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
  ASSERT_TRUE(result->value().has_value());
  EXPECT_EQ(result->value()->toString(), QStringLiteral("wlan0"));
}

TEST_F(SetupSatelliteTest, NoInterfacesAndTheBackKeysCloseWithoutAResult) {
  // Default parameters hold no interfaces, so the page shows its message in place of tiles.
  auto* page = makeSetupInterfacePage(SetupInterfaceParams{});
  auto result = push(page);
  EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("setup-no-interfaces")), nullptr);
  EXPECT_TRUE(page->findChildren<SetupChoiceTile*>().isEmpty());
  QTest::keyClick(page, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
  // The page has closed, and the empty inner value tells this apart from a tile's answer.
  EXPECT_FALSE(result->value().has_value());

  // The second satellite is pushed once the first has closed, and is left through the app bar's
  // button instead of a key.
  auto* privacy = makeSetupPrivacyPage();
  auto closed = push(privacy);
  auto* back = privacy->findChild<QToolButton*>(QStringLiteral("setup-app-bar-back"));
  ASSERT_NE(back, nullptr);
  back->click();
  ASSERT_TRUE(test::waitUntil([&] { return closed->has_value(); }));
}

// The whole wizard inside the application's router, over the real service with only the
// outside world (storage preparation, routing data, interfaces, region suggestion) replaced.
class SetupHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
    // Installed before the application is made, because that starts at "/setup" and the page gets
    // its service from this factory.
    SetupPage::setServiceFactory([this] {
      return std::make_shared<SetupService>(
          preferences_, test::offlineSetupDependencies(*database_, ConnectionPlatform::linux,
                                                       {{"eth0", {"192.168.1.20"}, true}, {"wlan0", {}, false}}));
    });
    GoRouteApp::Options options;
    options.preferences = &preferences_;
    options.shell.serviceInit = nothing;
    options.systemBrightness = [] { return Brightness::light; };
    options.initialLocation = QStringLiteral("/setup");
    app_ = new GoRouteApp(options);
    // 1000 pixels is above the compact limit of 720, so the wizard appears in its wide form.
    window_.resize(1000, 760);
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(app_);
    window_.show();
  }
  void TearDown() override {
    // The layout made window_ the parent of the application. Deleting it here also takes it off
    // the window's list of children, so the window does not delete it again.
    delete app_;
    // The factory is static and captures this fixture, so it must not stay installed after the
    // test.
    SetupPage::setServiceFactory({});
  }

  test::TempDir dir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  // Its callback returns preferences_, so it is declared after that member and destroyed before
  // it.
  test::ScopedLaunchRoutes launch_{[this]() -> PreferencesKey& { return preferences_; }};
  std::unique_ptr<AppDatabase> database_;
  QWidget window_;
  GoRouteApp* app_ = nullptr;
};

TEST_F(SetupHandOverTest, BackKeysDoNothingAndFinishingGoesToConnect) {
  // Found without waiting: the page already exists once the application has been made at "/setup".
  auto* page = app_->findChild<SetupPage*>();
  ASSERT_NE(page, nullptr);
  SetupController* c = page->controller();
  ASSERT_TRUE(test::waitUntil([&] { return !c->state().busy; }));
  EXPECT_EQ(c->state().step, SetupStep::welcome);
  // The wide layout shows the step indicator on the welcome step.
  EXPECT_NE(page->findChild<SetupProgress*>(), nullptr);

  // Escape, the Back key and the mouse's back button are sent in turn. The same location and the
  // same page object afterwards show that none of them left or rebuilt the page.
  QTest::keyClick(page, Qt::Key_Escape);
  QTest::keyClick(page, Qt::Key_Back);
  QTest::mouseClick(page, Qt::BackButton);
  settle();
  EXPECT_EQ(app_->router().location(), QStringLiteral("/setup"));
  EXPECT_EQ(app_->router().currentPage(), page);

  page->findChild<QPushButton*>(QStringLiteral("setup-agree"))->click();
  ASSERT_TRUE(test::waitUntil([&] { return !c->state().busy; }));
  ASSERT_EQ(c->state().step, SetupStep::configuration);
  // The service is set up for Linux, where an interface is required, so finishing is blocked until
  // one is chosen.
  EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("setup-finish"))->isEnabled());

  // The interface row opens the list over the setup page; its tile answers the name.
  QTest::mouseClick(page->findChild<SetupRow*>(QStringLiteral("setup-interface-row")), Qt::LeftButton);
  SetupInterfacePage* list = nullptr;
  // The assignment inside the condition keeps the pointer found by the successful poll for the
  // lines below.
  ASSERT_TRUE(test::waitUntil([&] { return (list = app_->findChild<SetupInterfacePage*>()) != nullptr; }));
  // Existing is not enough: the click waits until the router reports the list as its current page.
  ASSERT_TRUE(test::waitUntil([&] { return app_->router().currentPage() == list; }));
  QTest::mouseClick(list->findChildren<SetupChoiceTile*>().front(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !c->state().busy; }));
  EXPECT_EQ(c->state().interfaceName, QStringLiteral("eth0"));

  auto* finish = page->findChild<QPushButton*>(QStringLiteral("setup-finish"));
  ASSERT_TRUE(finish->isEnabled());
  finish->click();
  // Waits on the router and not on the controller, since the setup page and its controller may be
  // gone once the location has changed.
  ASSERT_TRUE(test::waitUntil([&] { return app_->router().location() == QStringLiteral("/connect"); }));
  // Read from the store after the wizard has been left, so the consent given by the first button
  // was really saved.
  EXPECT_TRUE(test::runTask(preferences_.readPrivacyAccepted()));
}

}  // namespace
}  // namespace tovik
