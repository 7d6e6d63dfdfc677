// The smart routing editor page over the real service: what it offers while loading and after a
// failed load, when FakeDNS can be switched, and the preview lines it draws from the draft.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/connect/routing/smart/smart_routing_editor_page.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "smart_routing_fixture.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

// Shows the real page in a window and checks what its widgets offer as the controller's state
// changes. The page starts its own load, so each test waits for the state to say it has ended
// before looking at a widget. Edits go through the controller and not through clicks, and the
// event loop has to settle after each one so that the widgets catch up with the draft. Widgets are
// found by object name or accessible name, which makes those names part of what is tested.
class SmartRoutingEditorPageTest : public test::SmartRoutingPageTest {
 protected:
  SmartRoutingEditorPage* open(SmartRoutingEditorService::Dependencies d) {
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    auto* layout = new QVBoxLayout(window.get());
    page = new SmartRoutingEditorPage(db(), *coordinator, std::move(d));
    layout->addWidget(page);
    window->show();
    return page;
  }
  void TearDown() override {
    // The window owns the page and deletes it here, while the database and coordinator the page
    // was given still exist. The base class takes those down afterwards.
    window.reset();
    test::settle();
    SmartRoutingPageTest::TearDown();
  }

  AppSwitch* fakeDnsSwitch() {
    for (AppSwitch* s : page->findChildren<AppSwitch*>()) {
      // A switch marked gone is still found in the widget tree, so it is passed over. With no
      // match left the result is null.
      if (s->accessibleName() == QStringLiteral("Use FakeDNS") && !s->property("gone").toBool()) return s;
    }
    return nullptr;
  }
  QString labelText(const char* name) { return kitText(page->findChild<QLabel*>(QString::fromLatin1(name))); }

  std::unique_ptr<QWidget> window;
  SmartRoutingEditorPage* page = nullptr;
};

TEST_F(SmartRoutingEditorPageTest, AFailedLoadOffersRetryAndNoSave) {
  SmartRoutingEditorService::Dependencies d = dependencies();
  d.regions = []() -> QCoro::Task<RegionCatalog> { throw std::runtime_error("unreadable"); };
  open(d);
  // Waits for busy to end and not for an original, because a failed load never sets one.
  ASSERT_TRUE(test::waitUntil([this] { return !page->controller().state().busy; }));
  auto* save = page->findChild<QPushButton*>(QStringLiteral("smart-routing-save"));
  auto* retry = page->findChild<QPushButton*>(QStringLiteral("smart-routing-retry"));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(retry->isVisible());
  auto* error = page->findChild<QLabel*>(QStringLiteral("routing-page-error"));
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(kitText(error), QStringLiteral("Temporarily unavailable"));
}

TEST_F(SmartRoutingEditorPageTest, FakeDnsCanBeSwitchedOnOnlyWhileSniffingAndAlwaysOff) {
  open(dependencies());
  // An original proves that the load succeeded, which the end of busy alone would not.
  ASSERT_TRUE(test::waitUntil([this] { return page->controller().state().original.has_value(); }));
  EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("smart-routing-save"))->isEnabled());

  RoutingSniffingSettings off;
  off.enabled = false;
  // Sniffing goes off while FakeDNS is still off, the one combination in which the switch is
  // locked.
  page->controller().updateOption("sniffing", off.toJson());
  test::settle();
  EXPECT_FALSE(fakeDnsSwitch()->isEnabled());

  page->controller().updateOption("fakeDns", true);  // as from a restore: FakeDNS on, sniffing off
  test::settle();
  // The switch is enabled when sniffing is on or FakeDNS is already on. Looking at sniffing alone
  // would leave a user with FakeDNS on and no way to turn it off.
  EXPECT_TRUE(fakeDnsSwitch()->isEnabled());

  // The draft still has its default direct options and the region CN; the sniffing and FakeDNS
  // edits above do not touch this line.
  EXPECT_EQ(labelText("smart-preview-direct"),
            QStringLiteral("Local network and private addresses / Apple services / Windows services / Mainland China"));
  EXPECT_EQ(labelText("smart-preview-block"), QStringLiteral("None"));
  page->controller().updateOption("blockAds", true);
  test::settle();
  EXPECT_EQ(labelText("smart-preview-block"), QStringLiteral("Common ad domains"));
}

}  // namespace
}  // namespace tovik
