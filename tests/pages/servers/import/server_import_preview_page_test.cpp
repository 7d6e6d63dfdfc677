// The import preview's item rows in Persian: each row's name and detail are drawn whole inside
// their labels, a Latin detail at the row's end side included.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "core/async/launch.h"
#include "import_fixture.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/servers/import/server_import_preview_page.h"
#include "pages/servers/import/servers_import_page.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "support/drawn_text.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class PersianImportPreview : public ImportServicesFixture {
 public:
  void SetUp() override {
    ImportServicesFixture::SetUp();
    if (IsSkipped()) return;
    registerAppFonts();
    AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
    KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}}));
    QApplication::setLayoutDirection(Qt::RightToLeft);
  }
  void TearDown() override {
    QApplication::setLayoutDirection(Qt::LeftToRight);
    KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
    ImportServicesFixture::TearDown();
  }

  // The preview of a pasted raw document and a share link, in a right-to-left window.
  ServersImportPage* openPreview(QWidget& window) {
    window.setLayoutDirection(Qt::RightToLeft);
    ServersImportPage* page = placeImportPage(window);
    launch(page, QStringLiteral("open"), page->holder().open(ServerImportAction::paste));
    settle();
    page->holder().setInputText(
        QStringLiteral("{\"name\": \"Office\", \"inbounds\": [], \"outbounds\": [{\"protocol\": \"freedom\"}]}"));
    launch(page, QStringLiteral("detect"), page->holder().detect(ServerImportAction::paste));
    EXPECT_TRUE(waitUntil([page] { return page->holder().state().steps.size() == 2; }));
    settle();
    return page;
  }
};

// A label's drawn runs that stand outside its contents (where the label cuts them off).
QStringList runsOutside(QLabel& label) {
  const QRectF box = label.contentsRect();
  QStringList outside;
  for (const DrawnRun& run : drawnText(label).runs()) {
    if (withoutDirectionControls(run.text).trimmed().isEmpty()) continue;
    if (run.left() < box.left() - 0.5 || run.right() > box.left() + box.width() + 0.5) {
      outside << QStringLiteral("\"%1\" at %2..%3 in %4..%5")
                     .arg(withoutDirectionControls(run.text))
                     .arg(run.left())
                     .arg(run.right())
                     .arg(box.left())
                     .arg(box.left() + box.width());
    }
  }
  return outside;
}

TEST_F(PersianImportPreview, EachRowShowsItsNameAndItsLatinDetailWhole) {
  for (const QSize size : {kNarrowWindow, kWideWindow}) {
    SCOPED_TRACE(std::to_string(size.width()) + " px");
    QWidget window;
    window.resize(size);
    ServersImportPage* page = openPreview(window);
    ASSERT_NE(qobject_cast<ServerImportPreviewPage*>(page->currentScreen()), nullptr);
    auto* items = page->currentScreen()->findChild<QWidget*>(QStringLiteral("server-import-items"));
    ASSERT_NE(items, nullptr);
    QStringList shown;
    for (QLabel* label : items->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().isEmpty()) continue;
      shown << kitText(label);
      EXPECT_EQ(runsOutside(*label), QStringList()) << kitText(label).toStdString();
    }
    // The raw document's row: its name and its detail, which is Latin in Persian too.
    EXPECT_TRUE(shown.contains(QStringLiteral("Office"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(KitLocalizations::current().xrayRawPageTitle()))
        << shown.join(QLatin1Char('|')).toStdString();
  }
}

}  // namespace
}  // namespace tovik::test
