// The server editor in every look, with a syntax error marked at its position.

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "core/tools/json.h"
#include "pages/servers/editor/server_editor_page.h"
#include "service/servers/assets/server_asset_fixture.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Puts the real editor page into the screenshot helper's window, saves JSON that cannot be parsed
// so the diagnostic is on display, and fails if the helper reports blank shots.
class ServerEditorScreenshots : public ServerAssetTest {};

TEST_F(ServerEditorScreenshots, TheEditorWithASyntaxError) {
  const std::int64_t id = addValid("Frankfurt 1", 120);
  const QStringList blank = shootScreen(QStringLiteral("server_editor_error"), [&](QWidget& window) {
    ServerAssetService::Dependencies d;
    d.database = &db();
    d.coordinator = coordinator.get();
    d.subscriptions = subscriptions.get();
    d.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      std::string answer = core.testXray(text);
      co_return answer;
    };
    d.schedulePings = [](std::vector<std::int64_t>) {};
    d.preparation = [this] { return prepDeps(); };
    auto* page = new ServerEditorPage(id, d);
    // Constructing the layout on the window installs it there, and adding the page makes the
    // window its parent, so the page needs no delete here.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    // A failed ASSERT returns from this lambda only, so the blank check after shootScreen still
    // runs.
    ASSERT_TRUE(waitUntil([page] { return !page->holder().state().loading; }));
    // The comma between the address value and "port" is missing, which puts the error on the sixth
    // line, inside nested objects, rather than at the start or end of the text.
    page->holder().jsonField().setText(QStringLiteral(
        "{\n  \"protocol\": \"vless\",\n  \"tag\": \"Frankfurt 1\",\n  \"settings\": {\n    \"vnext\": [\n      "
        "{\"address\": \"127.0.0.1\" \"port\": 443}\n    ]\n  }\n}"));
    run(page->holder().save());
    ASSERT_TRUE(page->holder().state().diagnostic.has_value());
    settle();
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
