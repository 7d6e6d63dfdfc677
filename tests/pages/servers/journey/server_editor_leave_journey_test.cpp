// A journey through the application's real window: a server edited and not saved, then another
// branch chosen through the router. The editor asks first; "Keep editing" stays with the text,
// "Discard changes" leaves and stores nothing.

#include <gtest/gtest.h>

#include <QPushButton>

#include <Qsci/qsciscintilla.h>

#include "core/db/core_config_dao.h"
#include "pages/main/app_navigation.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/servers/editor/server_editor_page.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

class ServerEditorLeaveJourney : public AppWindowFixture {
 protected:
  std::int64_t storeServer(const QString& name) {
    CoreConfigCompanion row =
        CoreConfigCompanion::insert(name, QStringLiteral("outbound"), QStringLiteral("vless"), 100, 0);
    const std::string document = encodeSingleOutbound(
        {{"protocol", "vless"},
         {"tag", name.toStdString()},
         {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}});
    row.data = std::optional<QString>(QString::fromLatin1(QByteArray::fromStdString(document).toBase64()));
    return runTask(CoreConfigDao(services().database()).insertRow(row));
  }

  ServerEditorPage* shownEditor() {
    for (ServerEditorPage* page : window().findChildren<ServerEditorPage*>()) {
      if (page->isVisible()) return page;
    }
    return nullptr;
  }
};

TEST_F(ServerEditorLeaveJourney, LeavingThroughTheRouterAsksAndKeepsOrDiscardsTheEdit) {
  const std::int64_t id = storeServer(QStringLiteral("Alpha"));
  go(QStringLiteral("/connect/server-editor"), ServerEditorParams{id});
  ServerEditorPage* editor = shownEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(waitUntil([editor] { return !editor->holder().state().loading; }));
  auto* code = editor->findChild<QsciScintilla*>();
  ASSERT_NE(code, nullptr);

  // Unchanged: the router leaves at once.
  AppNavigation::goPrimaryRoot(editor, AppPrimaryDestination::servers);
  EXPECT_EQ(router().location(), QStringLiteral("/servers"));
  go(QStringLiteral("/connect/server-editor"), ServerEditorParams{id});
  editor = shownEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(waitUntil([editor] { return !editor->holder().state().loading; }));
  code = editor->findChild<QsciScintilla*>();

  // Rename "Alpha" inside its quotes: the editor is dirty.
  const QString before = code->text();
  const int at = before.indexOf(QStringLiteral("\"Alpha\"")) + 1;
  ASSERT_GT(at, 0);
  code->setFocus();
  code->SendScintilla(QsciScintilla::SCI_SETSEL, at, at + 5);
  QTest::keyClicks(code, QStringLiteral("Omega"));
  ASSERT_TRUE(waitUntil([editor] { return editor->holder().state().dirty(); }));
  const QString edited = code->text();

  // Another branch through the router: the question, answered "Keep editing".
  AppNavigation::goPrimaryRoot(editor, AppPrimaryDestination::servers);
  click(waitForNamed<QPushButton>(QStringLiteral("Keep editing")));
  ASSERT_TRUE(waitUntil([editor] { return !editor->holder().state().confirmingClose; }));
  settle();
  EXPECT_EQ(router().location(), QStringLiteral("/connect/server-editor"));
  EXPECT_EQ(shownEditor(), editor);
  EXPECT_EQ(code->text(), edited);

  // Asked again, answered "Discard changes": the servers branch, the editor gone, nothing stored.
  AppNavigation::goPrimaryRoot(editor, AppPrimaryDestination::servers);
  click(waitForNamed<QPushButton>(QStringLiteral("Discard changes")));
  ASSERT_TRUE(waitUntil([this] { return router().location() == QStringLiteral("/servers"); }));
  settle();
  EXPECT_EQ(shownEditor(), nullptr);
  EXPECT_EQ(router().stack(AppPrimaryDestination::connect).size(), 1);
  const auto stored = runTask(CoreConfigDao(services().database()).searchRow(id));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, QStringLiteral("Alpha"));
}

}  // namespace
}  // namespace tovik::test
