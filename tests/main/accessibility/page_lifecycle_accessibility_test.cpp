// The window read by a screen reader while every page opens and closes: the accessibility layer
// is on from the start, and every update the window sends is read as the desktop's bridge reads
// it. Under the sanitizers, a read of a freed widget or of an accessible that outlived its
// widget fails the run.

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QMenu>

#include "pages/shared/kit_text.h"
#include "accessibility_window_fixture.h"
#include "pages/settings/language/language_page.h"
#include "pages/settings/settings_rules.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/rows/settings_rows.h"
#include "support/accessible_controls.h"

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
    closeDialogs();
    open(location, extraFor(*matchLocation(location).destination, server));
    readWindow();
    closeDialogs();
    go(root);
    readWindow();
  });
  EXPECT_GT(AccessibilityReader::updatesRead(), 0);
}

// The language is chosen as a screen reader chooses it: the select's menu opened through its
// accessible, the option pressed through the menu's, and the option read again after its press
// (the page draws the select anew for the new choice while the press is still running).
TEST_F(PageLifecycleAccessibility, ChoosingALanguageThroughTheAccessiblesWhileTheWindowIsRead) {
  ASSERT_TRUE(accessibilityActive());
  for (const LanguageCode code : {LanguageCode::fa, LanguageCode::ru, LanguageCode::en}) {
    SCOPED_TRACE(int(code));
    go(QStringLiteral("/settings/language"));
    auto* page = qobject_cast<LanguagePage*>(router().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->select(), nullptr);
    QAccessibleInterface* select = QAccessible::queryAccessibleInterface(page->select());
    select->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(waitUntil([&] { return page->select()->options()->isVisible(); }));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(page->select()->options());
    QAccessibleInterface* option = nullptr;
    for (int i = 0; i < menu->childCount(); ++i) {
      // The entry's text carries the mark that sets its direction; a reader says the words.
      if (withoutDirectionMarks(menu->child(i)->text(QAccessible::Name)) == languageNativeLabel(texts(), code))
        option = menu->child(i);
    }
    ASSERT_NE(option, nullptr);
    option->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    AccessibilityReader::read(option);
    settle();
    readWindow();
    QAccessibleInterface* save = accessibleControl(page, texts().prototypeSave());
    ASSERT_NE(save, nullptr);
    save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    AccessibilityReader::read(save);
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
