// The direct regions picker drawn in every look over a few installed regions, Germany chosen.

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "pages/connect/routing/direct_regions/direct_regions_page.h"
#include "support/screenshots.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

// Draws the picker from a fixed list of seven regions, supplied by a coroutine in place of
// installed data, and expects the list of blank pictures to come back empty; a failure prints the
// entries of that list.
TEST(DirectRegionsScreenshots, ThePickerDrawsInEveryVariant) {
  const DirectRegionsController::RegionCodes codes = []() -> QCoro::Task<QStringList> {
    co_return QStringList{"CN", "DE", "FR", "IR", "RU", "TR", "US"};
  };
  const QStringList blank = test::shootScreen(QStringLiteral("direct_regions"), [&](QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new DirectRegionsPage({QStringLiteral("DE")}, codes);
    layout->addWidget(page);
    // Waiting inside the builder lets the load finish first, so the pictures show the regions, not
    // the busy state.
    EXPECT_TRUE(test::waitUntil([page] { return !page->controller().state().busy; }));
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik
