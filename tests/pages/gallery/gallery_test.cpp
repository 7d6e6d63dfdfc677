// Renders every control and dialog of the kit in the light, dark and one provider palette, in
// English and in Persian (right to left), to PNG files under <build>/screenshots. The pictures
// are for people to look at; the test only checks that each was drawn.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <set>

#include "l10n/lookup_app_localizations.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/toaster.h"
#include "pages/shared/widgets/app_confirmation_dialog.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/brand_palette.h"
#include "pages/theme/text_font_name.h"
#include "pages/theme/zoro_appearance.h"
#include "support/right_to_left_checks.h"
#include "support/run_task.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

// Takes one window per pairing of language and theme through a fixed run of states and saves a
// picture of each. controlsPage() fills the window with widgets made by label() and button(),
// whose dynamic properties pick their look, and the test then lays a toast and the dialogs over
// that same window in turn. Each picture goes through shoot(), which ends running motions, checks
// the mirrored layout in Persian, counts colours and notes the path in saved. Language, direction
// and palette belong to the whole application, so they are set before the window is built, and
// each dialog is popped before the next opens.
struct ThemeCase {
  const char* name;
  Brightness brightness;
  std::optional<ZoroColorProfile> brand;
};

// The code picks the locale and also ends up in the file names. The direction is held beside it
// because the test sets it itself, on the application and on the window.
struct LanguageCase {
  const char* code;
  Qt::LayoutDirection direction;
};

// Finishes at once with false and touches nothing, so the permission dialog can be given a
// callback of the right type.
QCoro::Task<bool> neverOpened() { co_return false; }

// The style is looked up here as well as stored as a property, and the result is dereferenced
// directly, so it must be a name that AppTypography::find() knows.
QLabel* label(const QString& text, const char* style, const char* role) {
  auto* l = newKitLabel(text);
  l->setWordWrap(true);
  l->setProperty("textStyle", QString::fromLatin1(style));
  l->setProperty("textFont", textFontName(*AppTypography::find(QString::fromLatin1(style))));
  l->setProperty("colorRole", QString::fromLatin1(role));
  return l;
}

// Without a variant the property stays unset, which shows the button in the kit's default look.
QPushButton* button(const QString& text, const char* variant = nullptr) {
  auto* b = newKitButton(text);
  if (variant) b->setProperty("variant", QString::fromLatin1(variant));
  return b;
}

// A page with every control the kit styles.
QWidget* controlsPage(const AppLocalizations& l10n) {
  // Made without a parent: the caller's layout takes it into the window, which then owns the page
  // and everything on it.
  auto* page = new QWidget;
  page->setProperty("kitRole", QStringLiteral("page"));
  // Asks Qt to paint the background from the style; the container draws nothing itself, so the
  // look chosen by kitRole has to come from there.
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* appBar = new QWidget;
  appBar->setProperty("kitRole", QStringLiteral("appBar"));
  appBar->setAttribute(Qt::WA_StyledBackground, true);
  auto* barLayout = new QHBoxLayout(appBar);
  barLayout->setContentsMargins(AppTheme::appBarTitleSpacing(false), 12, AppTheme::appBarTitleSpacing(false), 12);
  barLayout->addWidget(label(l10n.prototypeSettings(), "panelTitle", "foreground"));
  // Takes up the free width, pushing the share button to the far end: right in English, left in
  // Persian, as Qt mirrors box layouts.
  barLayout->addStretch(1);
  barLayout->addWidget(button(l10n.prototypeShare(), "ghost"));
  outer->addWidget(appBar);

  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(28, 20, 28, 20);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(14);
  outer->addWidget(body, 1);

  // Running row number: only the last item of a row advances it. The title takes row 0 and the
  // button strip row 1; the next three widgets use row 2 unchanged, and the combo box in column 3
  // moves on to row 3.
  int row = 0;
  grid->addWidget(label(l10n.prototypeServers(), "pageTitle", "foreground"), row++, 0, 1, 4);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(button(l10n.prototypeSave()));
  buttons->addWidget(button(l10n.prototypeCancel(), "outline"));
  buttons->addWidget(button(l10n.prototypeDelete(), "destructive"));
  buttons->addWidget(button(l10n.prototypeRetry(), "secondary"));
  buttons->addWidget(button(l10n.prototypeBack(), "ghost"));
  buttons->addWidget(button(l10n.prototypeDocumentation(), "text"));
  auto* disabled = button(l10n.prototypeAddServer());
  disabled->setEnabled(false);
  buttons->addWidget(disabled);
  buttons->addStretch(1);
  grid->addLayout(buttons, row++, 0, 1, 4);

  auto* pageAction = button(l10n.prototypeExportJson(), "outline");
  pageAction->setProperty("actionSize", QStringLiteral("pageAction"));
  grid->addWidget(pageAction, row, 0);
  auto* input = new QLineEdit;
  input->setPlaceholderText(l10n.prototypeEnterFileName());
  grid->addWidget(input, row, 1);
  auto* invalid = new QLineEdit(QStringLiteral("xray.json?"));
  // The error look comes from this property alone; no validator is set on the field, so the text
  // itself decides nothing.
  invalid->setProperty("error", true);
  grid->addWidget(invalid, row, 2);
  auto* combo = new QComboBox;
  combo->addItems({l10n.prototypeEnglish(), l10n.prototypePersian(), l10n.prototypeRussian()});
  grid->addWidget(combo, row++, 3);

  auto* checked = new QCheckBox(l10n.prototypeAllowLocalNetwork());
  checked->setChecked(true);
  grid->addWidget(checked, row, 0);
  grid->addWidget(new QCheckBox(l10n.prototypeUpdateAll()), row, 1);
  // Radio buttons with the same parent exclude each other, so checking this one leaves the Persian
  // one clear and the picture shows both states.
  auto* english = new QRadioButton(l10n.prototypeEnglish());
  english->setChecked(true);
  grid->addWidget(english, row, 2);
  grid->addWidget(new QRadioButton(l10n.prototypePersian()), row++, 3);
  auto* off = new QCheckBox(l10n.prototypeBySubscription());
  off->setEnabled(false);
  grid->addWidget(off, row++, 0, 1, 2);

  auto* tabs = new QTabBar;
  tabs->addTab(l10n.prototypeServers());
  tabs->addTab(l10n.prototypeSettings());
  tabs->addTab(l10n.prototypeDocumentation());
  tabs->setDrawBase(false);
  grid->addWidget(tabs, row, 0, 1, 2);
  auto* progress = new QProgressBar;
  // The default range is 0 to 100, so 62 leaves both a filled and an empty part in view.
  progress->setValue(62);
  grid->addWidget(progress, row++, 2, 1, 2);

  auto* card = new QFrame;
  card->setProperty("kitRole", QStringLiteral("card"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(16, 14, 16, 14);
  cardLayout->addWidget(label(l10n.prototypeAllowLocalNetwork(), "rowTitle", "foreground"));
  cardLayout->addWidget(label(l10n.prototypeAllowLocalNetworkHint(), "supporting", "mutedForeground"));
  // Written as UTF-8 escapes, which keeps the source plain ASCII and free of the encoding a
  // compiler assumes.
  auto* flags = label(QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA  \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5  "
                                        "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB7  \xF0\x9F\x87\xA8\xF0\x9F\x87\xA6"),
                      "serverTitle", "foreground");
  flags->setProperty("emojiFallback", true);
  cardLayout->addWidget(flags);
  auto* states = new QHBoxLayout;
  states->addWidget(label(l10n.prototypeConnected(), "badge", "runningText"));
  states->addWidget(label(l10n.prototypeConnecting(), "badge", "restartingText"));
  states->addWidget(label(l10n.prototypeDisconnected(), "badge", "destructive"));
  states->addWidget(label(QStringLiteral("120 ms"), "serverLatency", "success"));
  states->addStretch(1);
  cardLayout->addLayout(states);
  grid->addWidget(card, row, 0, 1, 2);

  auto* list = new QListWidget;
  list->addItems({l10n.prototypeVpnTunnel(), l10n.prototypeXrayRuntimeDiagnostics(), l10n.prototypeServers()});
  // Selects the second of three rows, so the picture has a selected row with plain ones on both
  // sides.
  list->setCurrentRow(1);
  list->setFixedHeight(130);
  grid->addWidget(list, row++, 2, 1, 2);
  // The counter already points past the last filled row, so this empty row 7 takes the spare
  // height and the controls stay packed at the top.
  grid->setRowStretch(row, 1);
  return page;
}

class Gallery : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The fonts must be in place before a widget is
  // drawn, or the pictures would show a substitute family.
  static void SetUpTestSuite() { registerAppFonts(); }

  // Puts the language, direction and brand back to plain English, since these outlive the test and
  // would change what later tests in the same process see.
  void TearDown() override {
    QApplication::setLayoutDirection(Qt::LeftToRight);
    KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
    ZoroAppearance::instance().set(std::nullopt, std::nullopt);
  }

  // Can be called for each shot: mkpath() also succeeds when the folder is already there.
  static QString folder() {
    const QString path = test::requiredTestPath("TOVIK_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(path);
    return path;
  }

  // Saves the window and checks that something more than a flat fill was drawn.
  void shoot(QWidget& window, const QString& name) {
    // Lets pending layout, resize and show events run first, so that the children have their final
    // places.
    QCoreApplication::processEvents();
    // Shots show dialogs at rest, not mid-way through their opening or shape change.
    for (auto* surface : window.findChildren<DialogSurface*>()) {
      // A motion that is not running is left alone. For a running one, jumping to its full
      // duration puts the end values in place without waiting for the clock.
      for (QVariantAnimation* motion : {&surface->opening(), &surface->shapeTransition()}) {
        if (motion->state() == QAbstractAnimation::Running) motion->setCurrentTime(motion->duration());
      }
    }
    // The kit's dialogs and toast lay every text out right to left in a Persian window.
    if (QApplication::layoutDirection() == Qt::RightToLeft) {
      QList<QWidget*> kitParts;
      for (auto* surface : window.findChildren<DialogSurface*>()) kitParts << surface;
      // A toaster can exist while hidden, so it is checked only when it is on screen.
      if (auto* toaster = window.findChild<Toaster*>(); toaster && toaster->isVisible()) kitParts << toaster;
      for (QWidget* part : kitParts) EXPECT_EQ(test::rightToLeftFaults(*part), QStringList()) << name.toStdString();
    }
    const QImage image = window.grab().toImage();
    // Looks at every seventh pixel both ways: a 1000 by 720 image gives 143 by 103, or 14729
    // samples. A flat fill yields one colour, while text edges and controls bring in many blends;
    // at least 21 are needed to pass.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
      for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20u) << name.toStdString();
    const QString path = folder() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    // Reached even when a check above failed, because EXPECT macros carry on. The list therefore
    // counts shots taken, not files known to be written.
    saved.append(path);
  }

  QStringList saved;
};

TEST_F(Gallery, EveryControlAndDialogInEveryLook) {
  ZoroColorProfile brand;
  brand.backgroundColors = {QStringLiteral("#3A1060FF")};
  brand.colors[ZoroColorRole::buttonColor] = QStringLiteral("#F4B400FF");
  const std::array<ThemeCase, 3> themes{{
      {"light", Brightness::light, std::nullopt},
      {"dark", Brightness::dark, std::nullopt},
      {"brand", Brightness::light, brand},
  }};
  const std::array<LanguageCase, 2> languages{{{"en", Qt::LeftToRight}, {"fa", Qt::RightToLeft}}};

  for (const auto& language : languages) {
    KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QString::fromLatin1(language.code), {}, {}}));
    QApplication::setLayoutDirection(language.direction);
    // Fetched again in each language round, after setCurrent(), because the widgets copy their
    // texts when they are built.
    const AppLocalizations& l10n = KitLocalizations::current();
    for (const auto& theme : themes) {
      // Resolved for the themes without a brand too. The brand case is marked light, so it uses
      // the light half of the result.
      const BrandPalettes palettes = BrandPalette::resolve(theme.brand);
      const auto palette = theme.brightness == Brightness::light ? palettes.light : palettes.dark;
      AppTheme::apply(AppTheme::material(theme.brightness, false, palette));
      // Also clears what the round before left: the English brand round is followed by the Persian
      // light one, which must start with no brand.
      ZoroAppearance::instance().set(theme.brand, theme.brand ? std::optional<std::int64_t>(1) : std::nullopt);
      // For example "brand_fa_", which makes the narrow confirm shot brand_fa_confirm_narrow.png.
      const QString prefix = QStringLiteral("%1_%2_").arg(QLatin1String(theme.name), QLatin1String(language.code));

      QWidget window;
      window.setLayoutDirection(language.direction);
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(controlsPage(l10n));
      window.resize(1000, 720);
      window.show();
      // QFontInfo reports the font really in use, not the one asked for, so a missing font file
      // shows up here.
      EXPECT_EQ(QFontInfo(window.findChild<QLabel*>()->font()).family(), AppFontFamily::sans);

      shoot(window, prefix + QStringLiteral("controls"));
      // The focus ring around a text input (the window must be active to hold the focus).
      window.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      // Finds the plain input, which was added to the page before the one in the error state.
      auto* input = window.findChild<QLineEdit*>();
      input->setFocus(Qt::TabFocusReason);
      shoot(window, prefix + QStringLiteral("controls_focus"));
      // Takes the ring away again so that it does not show behind the toast and the dialogs.
      input->clearFocus();

      ContextAlert::settingsSaved(&window);
      shoot(window, prefix + QStringLiteral("toast"));
      Toaster::of(&window)->dismiss();

      // A QCoro task starts running when it is called, so the dialog is already open for the shots
      // below although nothing has awaited the task yet.
      auto confirm = ContextAlert::showConfirmDialog(&window, l10n.prototypeReplaceEditorJson(),
                                                     l10n.prototypeCannotUndo(), l10n.prototypeDelete());
      shoot(window, prefix + QStringLiteral("confirm"));
      // The open dialog is resized along with its window, which shows it changing shape instead of
      // being opened narrow.
      window.resize(500, 720);
      shoot(window, prefix + QStringLiteral("confirm_narrow"));
      window.resize(1000, 720);
      // Must come before runTask(), which would otherwise wait for an answer nobody gives. Popping
      // without a value counts as no.
      DialogRoute::stackOf(&window).back()->pop();
      EXPECT_FALSE(test::runTask(std::move(confirm)));

      // A named local, so it outlives the task that show() returns; that task is finished a few
      // lines down.
      AppConfirmationDialog question{l10n.prototypeSaveAndReconnect(),
                                     l10n.prototypeVpnTunnel(),
                                     l10n.prototypeRawJsonShareWarning(),
                                     l10n.prototypeCancel(),
                                     l10n.prototypeSaveAndReconnect(),
                                     true,
                                     true};
      auto answer = question.show(&window);
      shoot(window, prefix + QStringLiteral("confirmation_dialog"));
      DialogRoute::stackOf(&window).back()->pop();
      EXPECT_FALSE(test::runTask(std::move(answer)));

      auto permission = ContextAlert::showPermissionDialog(
          &window, l10n.prototypePermissionNotGranted(), [] { return neverOpened(); },
          l10n.prototypeVpnPermissionRequired());
      shoot(window, prefix + QStringLiteral("permission_dialog"));
      DialogRoute::stackOf(&window).back()->pop();
      test::runTask(std::move(permission));

      auto general = showAppDialog(&window, [&l10n](QWidget*) {
        return new AppDialog(l10n.prototypeShareSubscription(), l10n.prototypeSubscriptionShareWarning(),
                             label(l10n.prototypeServerShareWarning(), "dialogBody", "foreground"),
                             {button(l10n.prototypeExportJson(), "outline"), button(l10n.prototypeShare())});
      });
      shoot(window, prefix + QStringLiteral("app_dialog"));
      window.resize(600, 720);
      shoot(window, prefix + QStringLiteral("app_dialog_compact"));
      window.resize(1000, 720);
      DialogRoute::stackOf(&window).back()->pop();
      // This dialog reports closing without a choice as an empty result, where the confirm dialogs
      // above report false.
      EXPECT_EQ(test::runTask(std::move(general)), std::nullopt);
    }
  }
  // Two languages, three themes and nine shots in each round make 54. A shot added to the loop has
  // to raise the nine.
  EXPECT_EQ(saved.size(), 2 * 3 * 9);
}

}  // namespace
}  // namespace tovik
