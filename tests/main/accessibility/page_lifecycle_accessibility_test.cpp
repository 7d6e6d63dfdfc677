// The window read by a screen reader while every page opens and closes: the accessibility layer
// is on from the start, and every update the window sends is read as the desktop's bridge reads
// it. Under the sanitizers, a read of a freed widget or of an accessible that outlived its
// widget fails the run.

#include <gtest/gtest.h>

#include "accessibility_window_fixture.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_rules.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/rows/settings_rows.h"

namespace tovik::test {
namespace {

using PageLifecycleAccessibility = AccessibilityWindowFixture;

TEST_F(PageLifecycleAccessibility, EveryPageOpensAndClosesWhileTheWindowIsRead) {
  ASSERT_TRUE(accessibilityActive());
  const std::int64_t server = storeVlessServer(services().database(), QStringLiteral("Alpha"));
  readWindow();
  forEachPage(server, [&](const QString& location) {
    readWindow();
    // Opened again over itself: the new page takes the old one's place.
    const QString root = primaryRootPath(primaryDestinationFromPath(location));
    go(root);
    readWindow();
    go(location, extraFor(*matchLocation(location).destination, server));
    readWindow();
    go(root);
    readWindow();
  });
  EXPECT_GT(AccessibilityReader::updatesRead(), 0);
}

TEST_F(PageLifecycleAccessibility, ChoosingALanguageWhileTheWindowIsReadRelabelsEveryPage) {
  ASSERT_TRUE(accessibilityActive());
  for (const LanguageCode code : {LanguageCode::fa, LanguageCode::ru, LanguageCode::en}) {
    go(QStringLiteral("/settings/language"));
    auto* page = qobject_cast<LanguagePage*>(router().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->select(), nullptr);
    ASSERT_NE(page->select()->options(), nullptr);
    const QString wanted = languageNativeLabel(texts(), code);
    for (QAction* option : page->select()->options()->actions()) {
      if (option->text() == wanted) option->trigger();
    }
    settle();
    readWindow();
    click(page->findChild<QPushButton*>(QStringLiteral("language-save")));
    ASSERT_TRUE(waitUntil([&] { return root().bus().state().languageCode == code; }));
    settle();
    readWindow();
    go(QStringLiteral("/settings"));
    readWindow();
    go(QStringLiteral("/connect"));
    readWindow();
  }
}

}  // namespace
}  // namespace tovik::test
