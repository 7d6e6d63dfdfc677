// The final-exit picker drawn in every look: the entry server shown but not choosable, another
// server chosen.

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "pages/connect/routing/exit_picker/server_exit_picker_page.h"
#include "support/coordinator/coordinator_host_fixture.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

class ServerExitPickerScreenshots : public test::CoordinatorTest {};

TEST_F(ServerExitPickerScreenshots, ThePickerDrawsInEveryVariant) {
  // Lives outside the drawing callback because each page made there keeps using it.
  auto coordinator = make();
  const std::int64_t exit = addServer("Frankfurt");
  addServer("Tokyo", 0, 9000);
  const QStringList blank = test::shootScreen(QStringLiteral("server_exit_picker"), [&](QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page =
        new ServerExitPickerPage(db(), *coordinator, {exit, {serverId}}, nullptr, std::chrono::milliseconds(0));
    // The layout places the page under the window, which then owns it.
    layout->addWidget(page);
    // Three servers are the fixture's own, Frankfurt and Tokyo; drawing before the list is current
    // could catch it half filled.
    EXPECT_TRUE(test::waitUntil([page] { return page->controller().servers().size() == 3u && page->listCurrent(); }));
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
  // Lets work left by the pages run before the local coordinator is destroyed.
  settle();
}

}  // namespace
}  // namespace tovik
