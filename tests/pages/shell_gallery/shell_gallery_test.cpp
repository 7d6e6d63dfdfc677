// Pictures of the window: the splash, then each of the four branch roots, in English and in
// Persian (right to left), with the caption the window draws where it has no native title
// bar. Saved as PNG files under <build>/screenshots for people to look at; the test only checks
// that each was drawn and that the splash led to the connect branch.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <set>

#include "core/async/completion.h"
#include "core/db/app_database.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/launch/setup/setup_page.h"
#include <QTemporaryDir>
#include "l10n/lookup_app_localizations.h"
#include "pages/advanced/advanced_root_routes.h"
#include "pages/main/app_language.h"
#include "pages/main/go_route_app.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/url_opener.h"
#include "pages/shared/controls/node_latency.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include <QHBoxLayout>
#include <QPushButton>
#include "pages/shared/controls/small_control_rules.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/color_manager.h"
#include "support/launch_routes.h"
#include "support/run_task.h"
#include "support/test_paths.h"
#include "support/wait_until.h"
#include "support/window_checks.h"
#include <QGlyphRun>
#include <QTextLayout>
#include "support/offline_setup_service.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// Runs a GoRouteApp inside a plain widget, once per language, and steers it through its router,
// its bus and the setup page's controller while pictures are saved. The tests share the
// ShellGallery fixture, whose preferences_ fills the process-wide slot and whose app is the one
// shoot() photographs. A run installs the launch routes, builds the app, shows the window, sets
// the language, takes its pictures, then puts the language back and deletes the app. settle() goes
// through the event queue ten times, because handling one event can post others.
void settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Given to the shell as serviceInit: a start-up step that completes at once.
QCoro::Task<void> nothing() { co_return; }

class ShellGallery : public ::testing::Test {
 protected:
  // Fonts are registered once for the suite, before a window measures or draws text.
  static void SetUpTestSuite() { registerAppFonts(); }
  // The window reads its preferences from the process-wide slot the application fills.
  void SetUp() override { PreferencesKey::setInstance(&preferences_); }
  // Clears the process-wide state a test leaves behind. The slot would otherwise point at
  // preferences_ after the fixture is gone, and a Persian run that ended early on a failed
  // assertion would leave later tests right to left and in Persian.
  void TearDown() override {
    PreferencesKey::setInstance(nullptr);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppLanguage::instance().set(lookupAppLocalizations(AppLocale{"en", {}, {}}), Qt::LeftToRight);
  }

  // Photographs the window at rest and saves it under the given name. Needs app to be set, because
  // it finishes the running theme transition through it.
  void shoot(QWidget& window, const QString& name) {
    settle();
    auto& motion = app->themeController().transition();
    // Jumps to the end of the fade instead of waiting for it, so a picture taken just after a
    // theme change does not show colours halfway between the two themes. The settle() after it
    // lets the final colours reach the widgets.
    if (motion.state() == QAbstractAnimation::Running) motion.setCurrentTime(motion.duration());
    settle();
    const QImage image = window.grab().toImage();
    std::set<QRgb> colours;
    // Every fifth pixel in both directions is enough to tell a drawn page from a flat one: a
    // picture of 580 x 840 pixels is read at 116 x 168 points.
    for (int y = 0; y < image.height(); y += 5) {
      for (int x = 0; x < image.width(); x += 5) colours.insert(image.pixel(x, y));
    }
    // A window that drew only its background, or background and a few flat areas, has four sampled
    // colours or fewer and fails.
    EXPECT_GT(colours.size(), 4u) << name.toStdString();
    const QString folder = test::requiredTestPath("TOVIK_BINARY_DIR") + QStringLiteral("/screenshots");
    // mkpath also succeeds when the folder exists, so later pictures can repeat the call.
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/window_") + name + QStringLiteral(".png")));
  }

  // Every label shows its whole text (a long translation wraps or its control grows) and every
  // character of it has a glyph in the fonts the window finds (no empty boxes).
  void checkText(QWidget& window, const QString& name) {
    settle();
    // Compared as text rather than as a count, so a failure prints the clipped labels themselves.
    EXPECT_EQ(test::clippedLabels(&window).join(" | ").toStdString(), "") << name.toStdString();
    for (QLabel* label : window.findChildren<QLabel*>()) {
      // Hidden labels, such as those of a page that is covered or not current, are left out
      // because nobody sees their text.
      if (!label->isVisible() || label->text().isEmpty()) continue;
      EXPECT_EQ(missingGlyphs(label->text(), label->font()), 0)
          << name.toStdString() << ": " << label->text().toStdString() << " in "
          << label->font().toString().toStdString();
    }
  }

  // Shapes the text as a label would, with Qt's font fallback, and counts the characters that
  // ended up with glyph 0. A result of 0 means that some font could draw each of them.
  static int missingGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so it has to be wide enough for the whole text; whatever wrapped
    // past it would go unchecked.
    line.setLineWidth(1e6);
    layout.endLayout();
    int missing = 0;
    // The layout gives a separate run for each font it used, so a label that mixes Latin and
    // Persian is checked in both.
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0 ? 1 : 0;  // 0: the font's empty box
    }
    return missing;
  }

  // Declared before preferences_, whose initializer takes its file path from here. Members are
  // destroyed in reverse, so the folder also outlives the store.
  test::TempDir dir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  // Set by each test for one language at a time and null in between. The window's layout makes the
  // window its parent, so this pointer does not own it.
  GoRouteApp* app = nullptr;
};

TEST_F(ShellGallery, SplashThenEveryBranchRootInEveryLanguage) {
  for (const auto& [language, code] :
       std::array<std::pair<LanguageCode, const char*>, 2>{{{LanguageCode::en, "en"}, {LanguageCode::fa, "fa"}}}) {
    // Holds the bootstrap step open so that the splash stays up for its picture. It is shared
    // because the step keeps its own copy.
    auto gate = std::make_shared<Completion>();
    LaunchSteps steps;
    steps.bootstrap = [gate]() -> QCoro::Task<LaunchDestination> {
      co_await gate->wait();
      co_return LaunchDestination::connect;
    };
    // Declared before the window, so the routes are still installed while the window and the app
    // in it are torn down.
    test::ScopedLaunchRoutes launch([this]() -> PreferencesKey& { return preferences_; }, std::move(steps));
    GoRouteApp::Options options;
    options.preferences = &preferences_;
    options.shell.serviceInit = nothing;
    options.drawCaption = true;
    // Fixes what the system theme resolves to, so the pictures do not depend on the machine's own
    // setting.
    options.systemBrightness = [] { return Brightness::light; };
    QWidget window;
    window.resize(580, 840);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The branch roots as the program registers them.
    registerAdvancedRootRoutes(AppRouteList::instance());
    app = new GoRouteApp(options);
    layout->addWidget(app);
    window.show();
    test::runTask(app->bus().updateLanguageCode(language));
    settle();
    EXPECT_EQ(app->router().location(), "/splash");
    shoot(window, QStringLiteral("splash_%1").arg(QLatin1String(code)));

    // Lets the bootstrap step return connect. The router follows through the event loop, so
    // settle() has to run before the location is read.
    gate->set();
    settle();
    EXPECT_EQ(app->router().location(), "/connect");
    for (const auto primary : allPrimaryDestinations()) {
      app->router().go(primaryRootPath(primary));
      // The language code is part of the file name, so the second run does not overwrite the first
      // one's pictures.
      shoot(window, QStringLiteral("%1_%2").arg(primaryDestinationName(primary), QLatin1String(code)));
    }
    test::runTask(app->bus().updateThemeCode(ThemeCode::dark));
    // There is no navigation before this picture: it shows the root the loop ended on, so the name
    // holds only while settings is the last of allPrimaryDestinations().
    shoot(window, QStringLiteral("settings_dark_%1").arg(QLatin1String(code)));
    // Both languages run on the same preferences_, so a theme left dark here would carry over into
    // the next run's light pictures.
    test::runTask(app->bus().updateThemeCode(ThemeCode::system));
    test::runTask(app->bus().updateLanguageCode(LanguageCode::system));
    // Deleted ahead of the window. A deleted child takes itself out of its parent, so the window
    // does not delete it again.
    delete app;
    app = nullptr;
  }
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// A settings-style page made of the kit's chrome, rows and small controls.
QWidget* kitPage(bool busy) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  SettingSection::Options general;
  general.title = QStringLiteral("General");
  general.subtitle = QStringLiteral("Appearance and start-up");
  auto* latency = new QWidget;
  auto* latencyRow = new QHBoxLayout(latency);
  latencyRow->addWidget(new NodeLatency(120, false));
  latencyRow->addWidget(new NodeLatency(650, true));
  // The only control that follows busy; the "Testing" label further down is busy in either case.
  latencyRow->addWidget(new ButtonProgress(QStringLiteral("Saving"), busy));
  latencyRow->addWidget(new AppSwitch(true, true, [](bool) {}));
  // Off, disabled and without a listener, next to an enabled switch that is on, so both looks
  // appear in one picture.
  latencyRow->addWidget(new AppSwitch(false, false, {}));
  latencyRow->addStretch(1);
  SettingRow::Options theme;
  theme.title = QStringLiteral("Theme");
  theme.value = QStringLiteral("System");
  theme.onTap = [] {};
  theme.showChevron = true;
  column->addWidget(new SettingSection(
      general, {new SettingRow(theme),
                makeSwitchSettingRow("Launch at login", QString("Start with the desktop"), true, [](bool) {}),
                makeSettingsChoiceRow("Dark", nullptr, true, [] {}),
                makeSettingsChoiceRow("Light", nullptr, false, [] {}), latency}));
  // The round actions, the menu button, the signal bars, the activity spinner and a busy label.
  SettingSection::Options controls;
  controls.title = QStringLiteral("Controls");
  controls.subtitle = QStringLiteral("Shown under the card");
  // The other placement of a subtitle, for comparison with the General section above.
  controls.subtitleBelowCard = true;
  controls.action = new PageHelpButton(QStringLiteral("Controls"), {QStringLiteral("Help text")});
  auto* strip = new QWidget;
  auto* stripRow = new QHBoxLayout(strip);
  // The icon, like the bar colours below, is taken from the palette as it is now, so the page has
  // to be built after the theme it is shown in.
  const QIcon icon = kitIcon(KitGlyph::settings, 18, ColorManager::instance().palette().iconForeground);
  stripRow->addWidget(new CircleAction(icon, QStringLiteral("Edit"), 36, 18, true, [] {}));
  stripRow->addWidget(new CircleAction(icon, QStringLiteral("Edit"), 36, 18, false, {}));
  stripRow->addWidget(new AppMenuButton(
      [](std::function<void()> toggle) {
        auto* trigger = new QPushButton(QStringLiteral("Interval"));
        trigger->setProperty("variant", QStringLiteral("outline"));
        // The button is its own context object, so the connection and its copy of toggle go away
        // with it.
        QObject::connect(trigger, &QPushButton::clicked, trigger, [toggle] { toggle(); });
        return trigger;
      },
      {{QVariant(1), QStringLiteral("One hour")}, {std::nullopt, QStringLiteral("Never")}}, [](QVariant) {}));
  QColor inactive = ColorManager::instance().palette().mutedForeground;
  inactive.setAlphaF(0.25);
  // Three, two and one bars, each in the colour of its own level, with the unlit bars at a quarter
  // of the muted text colour's opacity.
  for (int bars = 3; bars >= 1; --bars) {
    stripRow->addWidget(
        new LatencySignalBars(bars, latencySignalColor(ColorManager::instance().palette(), bars), inactive));
  }
  // The indicator is hidden while nothing runs, so it shows in the pictures only because the test
  // reports a running speed test on the bus.
  stripRow->addWidget(new AppActivityIndicator(true, true));
  stripRow->addWidget(new ButtonProgress(QStringLiteral("Testing"), true));
  stripRow->addStretch(1);
  column->addWidget(new SettingSection(controls, {strip}));
  auto* dns = new DnsTextField(QStringLiteral("DNS"), QStringLiteral("1.1.1.1"), [](QString) {});
  // The text is the same as before; the call is made to bring up the error line.
  dns->update(QStringLiteral("1.1.1.1"), true, QString("Invalid address"));
  column->addWidget(dns);
  column->addWidget(
      new SettingSelect(QVariant(3), {{QVariant(1), "One day"}, {QVariant(3), "Three days"}}, [](QVariant) {}));
  auto* empty = new PageEmptyState(
      QStringLiteral("Nothing here"), QStringLiteral("Add a source to begin."), QStringLiteral("Add"),
      QStringLiteral("Learn more"), [] {}, [] {});
  // The page scrolls, so the empty states get a fixed height here instead of a share of the
  // window's.
  empty->setFixedHeight(640);
  column->addWidget(empty);
  auto* openNetwork = new OpenNetworkEmptyState([] {}, false);
  openNetwork->setFixedHeight(200);
  column->addWidget(openNetwork);
  column->addWidget(new PageActionBar({new QPushButton("Cancel"), new QPushButton("Save")}));
  return new SettingsPageScaffold(
      QStringLiteral("Settings"), new SettingsPageScroll(body, 720, QMargins(16, 16, 16, 16)), [] {}, QString("Save"));
}

TEST_F(ShellGallery, KitControlsCompactAndWide) {
  for (const auto& [language, code] :
       std::array<std::pair<LanguageCode, const char*>, 2>{{{LanguageCode::en, "en"}, {LanguageCode::fa, "fa"}}}) {
    // No launch steps are passed: the kit page is pushed over whichever root is showing, so these
    // pictures do not depend on where the launch leads.
    test::ScopedLaunchRoutes launch([this]() -> PreferencesKey& { return preferences_; });
    GoRouteApp::Options options;
    options.preferences = &preferences_;
    options.shell.serviceInit = nothing;
    options.systemBrightness = [] { return Brightness::light; };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new GoRouteApp(options);
    layout->addWidget(app);
    window.resize(1000, 900);
    window.show();
    test::runTask(app->bus().updateLanguageCode(language));
    settle();
    // Set before the page is pushed, so its activity indicator finds a speed test running when it
    // is built.
    app->bus().updatePinging(true);
    app->router().pushRootPage(kitPage(false));
    for (const auto& [width, name] : std::array<std::pair<int, const char*>, 2>{{{600, "compact"}, {1000, "wide"}}}) {
      // One page is resized for both pictures, which also exercises the switch between the
      // layouts. The height of 1800 makes room for the sections above the two empty states, which
      // alone take 840.
      window.resize(width, 1800);
      shoot(window, QStringLiteral("kit_%1_%2").arg(QLatin1String(name), QLatin1String(code)));
    }
    app->bus().updatePinging(false);
    test::runTask(app->bus().updateLanguageCode(LanguageCode::system));
    delete app;
    app = nullptr;
  }
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// The setup wizard's two steps, compact and wide, in both languages, over the real service with
// only the outside world (storage preparation, routing data, interfaces, geolocation) replaced.
TEST_F(ShellGallery, SetupStepsCompactAndWide) {
  // Declared first, so the folder is removed last, after the database and the preference stores
  // inside it have been released.
  QTemporaryDir dir;
  // A fresh preference file per language, so each run starts on the welcome step.
  auto preferences = std::make_shared<std::shared_ptr<PreferencesKey>>();
  std::shared_ptr<AppDatabase> database =
      AppDatabase::createForFile(QDir(dir.path()).filePath(QStringLiteral("db.sqlite")));
  // Registered once for all languages, but it reads *preferences when it is called. The loop
  // therefore has to put the new store there before it builds the app, whose setup page asks for a
  // service.
  SetupPage::setServiceFactory([preferences, database] {
    return std::make_shared<SetupService>(
        **preferences,
        test::offlineSetupDependencies(*database, ConnectionPlatform::windows, {{"Ethernet", {"192.168.1.20"}, true}}));
  });
  for (const auto& [language, code] :
       std::array<std::pair<LanguageCode, const char*>, 5>{{{LanguageCode::en, "en"},
                                                            {LanguageCode::fa, "fa"},
                                                            {LanguageCode::ru, "ru"},
                                                            {LanguageCode::zh, "zh"},
                                                            {LanguageCode::zhHant, "zhHant"}}}) {
    *preferences = std::make_shared<PreferencesKey>(std::make_shared<PreferenceStore>(
        QDir(dir.path()).filePath(QStringLiteral("preferences_%1.json").arg(QLatin1String(code)))));
    // The app itself stays on the fixture's preferences_; only the wizard's service uses the store
    // made for this language. Theme and language therefore still have to be put back at the end of
    // each run.
    test::ScopedLaunchRoutes launch([this]() -> PreferencesKey& { return preferences_; });
    GoRouteApp::Options options;
    options.preferences = &preferences_;
    options.shell.serviceInit = nothing;
    options.drawCaption = true;
    options.systemBrightness = [] { return Brightness::light; };
    // Starts on the wizard directly, without going through the splash.
    options.initialLocation = QStringLiteral("/setup");
    QWidget window;
    window.resize(580, 840);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new GoRouteApp(options);
    layout->addWidget(app);
    window.show();
    test::runTask(app->bus().updateLanguageCode(language));
    auto* page = app->findChild<SetupPage*>();
    ASSERT_NE(page, nullptr);
    // The service answers asynchronously, so the pictures wait until the page is no longer busy.
    ASSERT_TRUE(test::waitUntil([&] { return !page->controller()->state().busy; }));
    for (const auto& [width, size] : std::array<std::pair<int, const char*>, 2>{{{580, "compact"}, {1100, "wide"}}}) {
      window.resize(width, 840);
      shoot(window, QStringLiteral("setup_welcome_%1_%2").arg(QLatin1String(size), QLatin1String(code)));
      checkText(window, QStringLiteral("welcome %1 %2").arg(QLatin1String(size), QLatin1String(code)));
    }
    test::runTask(app->bus().updateThemeCode(ThemeCode::dark));
    // The loop left the window 1100 wide, which is what makes this the wide picture. The dark
    // picture of the next step is meant to be compact, so the window is resized before it.
    shoot(window, QStringLiteral("setup_welcome_wide_dark_%1").arg(QLatin1String(code)));
    test::runTask(app->bus().updateThemeCode(ThemeCode::system));
    // Accepting the privacy terms is what leads from the welcome step to the configuration step.
    // The step is read only after the busy state has ended.
    page->controller()->handleAction(SetupAction::acceptPrivacy);
    ASSERT_TRUE(test::waitUntil([&] { return !page->controller()->state().busy; }));
    EXPECT_EQ(page->controller()->state().step, SetupStep::configuration);
    for (const auto& [width, size] : std::array<std::pair<int, const char*>, 2>{{{580, "compact"}, {1100, "wide"}}}) {
      window.resize(width, 840);
      shoot(window, QStringLiteral("setup_configuration_%1_%2").arg(QLatin1String(size), QLatin1String(code)));
      checkText(window, QStringLiteral("configuration %1 %2").arg(QLatin1String(size), QLatin1String(code)));
    }
    test::runTask(app->bus().updateThemeCode(ThemeCode::dark));
    window.resize(580, 840);
    shoot(window, QStringLiteral("setup_configuration_compact_dark_%1").arg(QLatin1String(code)));
    test::runTask(app->bus().updateThemeCode(ThemeCode::system));
    // The two pages the setup page lays over itself: the privacy page after a policy that would
    // not open, and the interface list.
    UrlOpener::instance().setOpen([](QUrl) -> QCoro::Task<bool> { co_return false; });
    auto* privacy = makeSetupPrivacyPage();
    app->router().pushRootPage(privacy);
    privacy->findChild<QPushButton*>(QStringLiteral("setup-privacy-open"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return privacy->findChild<QLabel*>(QStringLiteral("setup-privacy-error")); }));
    for (const auto& [width, size] : std::array<std::pair<int, const char*>, 2>{{{580, "compact"}, {1100, "wide"}}}) {
      window.resize(width, 840);
      shoot(window, QStringLiteral("setup_privacy_%1_%2").arg(QLatin1String(size), QLatin1String(code)));
    }
    app->router().pop(privacy);
    UrlOpener::instance().setOpen({});
    SetupInterfaceParams params;
    // One interface with two addresses, one with none and one with a single address, so the rows
    // differ in content. The selected one is the row without an address.
    params.interfaces = {
        {"Ethernet", {"192.168.1.20", "fe80::1c2a"}, true}, {"Wi-Fi", {}, false}, {"tun0", {"10.8.0.2"}, false}};
    params.selected = QStringLiteral("Wi-Fi");
    auto* list = makeSetupInterfacePage(params);
    app->router().pushRootPage(list);
    for (const auto& [width, size] : std::array<std::pair<int, const char*>, 2>{{{580, "compact"}, {1100, "wide"}}}) {
      window.resize(width, 840);
      shoot(window, QStringLiteral("setup_interfaces_%1_%2").arg(QLatin1String(size), QLatin1String(code)));
    }
    // Popped before the language changes and the app is deleted, so the next run starts without a
    // page on top.
    app->router().pop(list);
    test::runTask(app->bus().updateLanguageCode(LanguageCode::system));
    delete app;
    app = nullptr;
  }
  // The factory outlives the test and holds the database and the last preference store. Clearing
  // it drops those references before the folder is removed.
  SetupPage::setServiceFactory({});
}

}  // namespace
}  // namespace tovik
