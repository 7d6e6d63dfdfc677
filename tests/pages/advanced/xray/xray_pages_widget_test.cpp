// What the pages themselves decide: the log list follows its end until the user drags it
// 48 pixels or more away, the local API page never shows its token, and the diagnostics page
// names a failed start.

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>
#include <limits>
#include <gtest/gtest.h>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "local_api_over_preferences.h"
#include "pages/advanced/xray/diagnostics/xray_diagnostics_page.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/advanced/xray/local_api/local_api_page.h"
#include "pages/advanced/xray/logs/log_file_viewer_page.h"
#include "pages/advanced/xray/ping/ping_page.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/brand_palette.h"
#include "pages/theme/color_manager.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "service/advanced/local_api/local_api_service.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class XrayPageWidgets : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    coordinator = make();
    editor = std::make_unique<PolicyEditorService>(db(), *coordinator);
  }
  void TearDown() override {
    settle();
    editor.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }
  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<PolicyEditorService> editor;
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file("preferences.json"))};
};

// Where `glyph` is drawn in `shown` (in `ink` over `fill`): the best match's column and how far
// the best match is from the glyph (0: drawn exactly so).
std::pair<int, long> findGlyph(const QImage& picture, KitGlyph glyph, int size, const QColor& ink, const QColor& fill) {
  const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
  QImage drawn(size, size, QImage::Format_RGB32);
  drawn.fill(fill);
  {
    QPainter painter(&drawn);
    painter.drawPixmap(0, 0, kitGlyph(glyph, size, ink));
  }
  long best = std::numeric_limits<long>::max();
  int column = -1;
  for (int y = 0; y + size <= shown.height(); ++y) {
    for (int x = 0; x + size <= shown.width(); ++x) {
      long difference = 0;
      for (int dy = 0; dy < size && difference < best; ++dy) {
        for (int dx = 0; dx < size; ++dx) {
          const QRgb a = shown.pixel(x + dx, y + dy);
          const QRgb b = drawn.pixel(dx, dy);
          difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
      }
      if (difference < best) {
        best = difference;
        column = x;
      }
    }
  }
  return {column, best};
}

// Close enough to count as the glyph drawn there: a few levels per channel on average.
bool drawnThere(long difference, int size) { return difference < long(size) * size * 3 * 6; }

// The speed-test page's selects as a user meets them, in English and in Persian: one width and
// one start edge down the column, the chevron at the end, and a pressed select's list at least
// as wide as the field, hanging from its start edge, with the mark on the current choice only.
TEST_F(XrayPageWidgets, TheSelectsOpenAListAsWideAsTheFieldWithTheCurrentChoiceMarked) {
  registerAppFonts();
  AppEventBus bus{preferences};
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    const bool rtl = direction == Qt::RightToLeft;
    SCOPED_TRACE(rtl ? "Persian" : "English");
    KitLocalizations::setCurrent(
        lookupAppLocalizations(AppLocale{rtl ? QStringLiteral("fa") : QStringLiteral("en"), {}, {}}));
    QApplication::setLayoutDirection(direction);
    AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
    QWidget window;
    window.setLayoutDirection(direction);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new PingPage(preferences, bus);
    layout->addWidget(page);
    window.setGeometry(0, 0, 480, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return page->holder().state().loaded; }));
    settle();

    const QList<SettingSelect*> selects = page->findChildren<SettingSelect*>();
    ASSERT_EQ(selects.size(), 3);
    const auto startEdge = [rtl](QWidget* w) {
      const QRect box(w->mapToGlobal(QPoint(0, 0)), w->size());
      return rtl ? box.right() : box.left();
    };
    for (SettingSelect* select : selects) {
      EXPECT_EQ(select->width(), selects.front()->width()) << select->objectName().toStdString();
      EXPECT_EQ(startEdge(select), startEdge(selects.front())) << select->objectName().toStdString();
    }

    auto* timeout = page->findChild<SettingSelect*>(QStringLiteral("ping-timeout"));
    ASSERT_NE(timeout, nullptr);
    const AppPalette& colours = ColorManager::instance().palette();
    const auto [chevron, chevronDifference] =
        findGlyph(timeout->grab().toImage(), KitGlyph::chevronDown, SelectButton::kChevronSize, colours.mutedForeground,
                  colours.card);
    EXPECT_TRUE(drawnThere(chevronDifference, SelectButton::kChevronSize)) << "no chevron drawn";
    if (rtl) {
      EXPECT_LE(chevron, 20) << "the chevron sits at the end, the left in Persian";
    } else {
      EXPECT_GE(chevron, timeout->width() - 20 - SelectButton::kChevronSize) << "the chevron sits at the end";
    }

    QTest::mouseClick(timeout, Qt::LeftButton);
    QMenu* list = timeout->options();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    settle();
    const QRect field(timeout->mapToGlobal(QPoint(0, 0)), timeout->size());
    const QRect opened = list->geometry();
    EXPECT_GE(opened.width(), field.width());
    EXPECT_EQ(opened.top(), field.bottom() + 1);
    if (rtl) {
      EXPECT_EQ(opened.right(), field.right()) << "hangs from the field's right edge";
    } else {
      EXPECT_EQ(opened.left(), field.left()) << "hangs from the field's left edge";
    }
    // The check stands at the start of the current choice's row, and on no other row.
    const auto markedRows = [&] {
      const QImage drawnList = list->grab().toImage();
      QStringList marked;
      for (QAction* action : list->actions()) {
        const QRect row = list->actionGeometry(action);
        const auto [at, difference] =
            findGlyph(drawnList.copy(row), KitGlyph::check, 16, colours.primary, colours.popover);
        if (!drawnThere(difference, 16)) continue;
        marked << kitText(action);
        EXPECT_TRUE(rtl ? at >= row.width() - 40 : at <= 24) << "the mark at " << at << " of " << row.width();
      }
      return marked;
    };
    EXPECT_EQ(markedRows(), QStringList{KitLocalizations::current().prototypeSeconds(5)});
    // Choosing another moves the mark to it once the page shows the choice.
    list->actions().at(4)->trigger();
    settle();
    ASSERT_NE(timeout->markedChoice(), nullptr);
    EXPECT_EQ(kitText(timeout->markedChoice()), KitLocalizations::current().prototypeSeconds(7));
    EXPECT_EQ(markedRows(), QStringList{KitLocalizations::current().prototypeSeconds(7)});
    list->close();
  }
  QApplication::setLayoutDirection(Qt::LeftToRight);
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
}

TEST_F(XrayPageWidgets, DraggingAwayFromTheEndStopsFollowingAndContinueFollowingJumpsBack) {
  const QString path = dir_.file("error.log");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (int i = 0; i < 400; ++i) file.write("line " + QByteArray::number(i) + "\n");
  file.close();
  LogFileViewerController::Dependencies d;
  std::function<void()> tick;
  d.startTimer = [&tick](QObject*, std::function<void()> t) { tick = std::move(t); };
  auto page = std::make_unique<LogFileViewerPage>(*coordinator, LogFileViewerParams{"Error log", path}, d);
  page->resize(480, 600);
  page->show();
  ASSERT_TRUE(waitUntil([&] { return page->holder().state().fileExists; }));
  settle();
  QScrollBar* bar = page->lines()->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
  EXPECT_FALSE(page->followButton()->isEnabled());

  // A drag that stays within 48 pixels of the end keeps following.
  const int line = page->lines()->fontMetrics().lineSpacing();
  bar->setSliderDown(true);
  bar->setValue(bar->maximum() - 47 / line);
  bar->setSliderDown(false);
  EXPECT_TRUE(page->holder().state().followTail);
  // Farther up it stops, and a new poll leaves the list where the user put it.
  bar->setSliderDown(true);
  bar->setValue(10);
  bar->setSliderDown(false);
  EXPECT_FALSE(page->holder().state().followTail);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("new line\n");
  file.close();
  tick();
  ASSERT_TRUE(waitUntil([&] { return page->holder().state().lines.back() == "new line"; }));
  settle();
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(page->followButton()->text(), "Continue following");
  ASSERT_TRUE(page->followButton()->isEnabled());

  // Programmatic scrolling (the wheel, the keyboard) never changes following.
  bar->setValue(bar->maximum());
  EXPECT_FALSE(page->holder().state().followTail);

  page->followButton()->click();
  settle();
  EXPECT_TRUE(page->holder().state().followTail);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(page->followButton()->text(), "Following");
}

// The viewer stands on the code scaffold: while the file is missing the panel holds the
// unavailable view, export is off and the pill is plain text; once the core writes the file the
// lines take the panel's place and export comes on.
TEST_F(XrayPageWidgets, TheLogViewerShowsAMissingFileInTheScaffoldsUnavailableView) {
  const QString path = dir_.file("access.log");
  LogFileViewerController::Dependencies d;
  std::function<void()> tick;
  d.startTimer = [&tick](QObject*, std::function<void()> t) { tick = std::move(t); };
  LogFileViewerPage page(*coordinator, LogFileViewerParams{"Access log", path}, d);
  page.resize(900, 700);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return !page.holder().isReading(); }));
  settle();
  EXPECT_TRUE(page.unavailable()->isVisible());
  EXPECT_TRUE(kitText(page.unavailable()).contains("Log file does not exist."))
      << kitText(page.unavailable()).toStdString();
  EXPECT_FALSE(page.lines()->isVisible());
  EXPECT_FALSE(page.exportButton()->isEnabled());
  EXPECT_FALSE(page.followButton()->isVisible());
  auto* pill = page.findChild<QLabel*>(QStringLiteral("runtime-code-status"));
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isVisible());
  EXPECT_EQ(kitText(pill), "Following");

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("2026/06/10 09:05:01 accepted tcp:example.com:443\n");
  file.close();
  tick();
  ASSERT_TRUE(waitUntil([&] { return page.holder().state().fileExists; }));
  settle();
  EXPECT_TRUE(page.lines()->isVisible());
  EXPECT_FALSE(page.unavailable()->isVisible());
  EXPECT_TRUE(page.exportButton()->isEnabled());
}

// The log's lines are set in the kit's monospace family, so that their timestamps line up.
TEST_F(XrayPageWidgets, TheLogLinesAreSetInTheMonospaceFamily) {
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const QString path = dir_.file("access.log");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("2026/06/10 09:05:01 accepted tcp:example.com:443\n");
  file.close();
  LogFileViewerController::Dependencies d;
  d.startTimer = [](QObject*, std::function<void()>) {};
  LogFileViewerPage page(*coordinator, LogFileViewerParams{"Access log", path}, d);
  page.resize(900, 600);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.holder().state().fileExists; }));
  page.lines()->ensurePolished();
  EXPECT_EQ(QFontInfo(page.lines()->font()).family(), AppFontFamily::mono);
}

TEST_F(XrayPageWidgets, TheLocalApiPageNeverShowsItsToken) {
  std::unique_ptr<LocalApiService> made = localApiOver(preferences);
  LocalApiService& service = *made;
  QString copied;
  {
    LocalApiPage page(service, [&copied](const QString& text) { copied = text; });
    page.resize(480, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.holder().state().loading; }));
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const int port = probe.serverPort();
    probe.close();
    // Switch it on, type the port, save: as a user does.
    auto* toggle = page.findChild<AppSwitch*>("local-api-enabled-switch");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    page.portField()->clear();
    QTest::keyClicks(page.portField(), QString::number(port));
    page.findChild<QPushButton*>("local-api-save")->click();
    ASSERT_TRUE(waitUntil([&] { return page.holder().state().listening; }));
    settle();
    page.findChild<QPushButton*>("local-api-copy-token")->click();
    ASSERT_TRUE(waitUntil([&] { return copied.size() == 43; }));
    settle();
    QStringList shown;
    for (QLabel* label : page.findChildren<QLabel*>()) shown << label->text() << label->toolTip();
    for (QLineEdit* field : page.findChildren<QLineEdit*>()) shown << field->text();
    for (QWidget* widget : page.findChildren<QWidget*>())
      shown << widget->accessibleName() << widget->accessibleDescription();
    EXPECT_TRUE(shown.contains(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    for (const QString& text : shown) EXPECT_FALSE(text.contains(copied)) << text.toStdString();
  }
  settle();
  run(service.stop());
}

TEST_F(XrayPageWidgets, TheDiagnosticsPageNamesAFailedStart) {
  storeServerForAllTraffic();
  startFailure = "startTimeout";
  XrayRuntimeController::Services s;
  s.coordinator = coordinator.get();
  s.database = &db();
  s.preferences = &preferences;
  s.policyEditor = editor.get();
  XrayDiagnosticsPage page(s, {});
  page.show();
  ASSERT_TRUE(waitUntil([&] { return !page.holder().state().loading; }));
  settle();
  auto* noError = page.findChild<QLabel*>("xray-no-connection-error");
  auto* error = page.findChild<QLabel*>("xray-connection-error");
  ASSERT_NE(noError, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(noError->isVisible());
  EXPECT_FALSE(error->isVisible());
  ConnectionApplyOptions connect;
  connect.connect = true;
  EXPECT_ANY_THROW(run(coordinator->apply(run(coordinator->configuration()), connect)));
  ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
  const QString text = error->text();
  EXPECT_TRUE(text.startsWith("Connection failed\n")) << text.toStdString();
  EXPECT_FALSE(text.trimmed().endsWith("\n"));
  EXPECT_FALSE(noError->isVisible());
  // Without a runtime the log rows are disabled.
  EXPECT_FALSE(page.findChild<QWidget*>("xray-error-log")->isEnabled());
}

// Connected, the hub and the diagnostics page tick their uptime once a second. Each tick shows
// the new uptime in place: the control a keyboard user is on keeps the focus across two ticks.
TEST_F(XrayPageWidgets, TheUptimeTicksInPlaceAndTheFocusStays) {
  storeServerForAllTraffic();
  ConnectionApplyOptions connect;
  connect.connect = true;
  run(coordinator->apply(run(coordinator->configuration()), connect));
  ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
  XrayRuntimeController::Services s;
  s.coordinator = coordinator.get();
  s.database = &db();
  s.preferences = &preferences;
  s.policyEditor = editor.get();
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> open;
    QString focused;  // the control the user is on
    std::function<QString(QWidget&)> uptime;
  };
  const std::vector<Case> cases = {
      {"hub", [&] { return std::make_unique<XrayRuntimePage>(s, XrayRuntimeActions{}, nullptr); },
       QStringLiteral("lan-proxy-switch"),
       [](QWidget& page) {
         auto* row = page.findChild<SettingRow*>(QStringLiteral("xray-uptime"));
         return row && row->isVisible() ? row->valueLabel()->text() : QString();
       }},
      {"diagnostics", [&] { return std::make_unique<XrayDiagnosticsPage>(s, XrayDiagnosticsActions{}); },
       QStringLiteral("xray-go-connect"),
       [](QWidget& page) {
         auto* value = page.findChild<QLabel*>(QStringLiteral("xray-uptime-value"));
         return value && value->text() != QStringLiteral("\u2014") ? value->text() : QString();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> page = c.open();
    page->resize(900, 900);
    page->show();
    page->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return page->isActiveWindow() && !c.uptime(*page).isEmpty(); }));
    auto* focused = page->findChild<QWidget*>(c.focused);
    ASSERT_NE(focused, nullptr);
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), focused);
    QString shown = c.uptime(*page);
    for (int tick = 0; tick < 2; ++tick) {
      ASSERT_TRUE(waitUntil([&] { return c.uptime(*page) != shown; }, std::chrono::seconds(5)));
      shown = c.uptime(*page);
      EXPECT_EQ(QApplication::focusWidget(), focused) << "after tick " << tick + 1;
    }
    EXPECT_EQ(page->findChild<QWidget*>(c.focused), focused);
    page.reset();
    settle();
  }
}

}  // namespace
}  // namespace tovik::test
