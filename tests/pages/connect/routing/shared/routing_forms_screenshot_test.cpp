// The three routing option forms drawn in every look: DNS with a fallback resolver, the
// selection form on the lowest latency with its probe settings open, and sniffing with FakeDNS.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_dns_settings_form.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/connect/routing/shared/routing_rows.h"
#include "pages/connect/routing/shared/routing_selection_settings_form.h"
#include "pages/connect/routing/shared/routing_sniffing_settings_form.h"
#include "pages/theme/style_roles.h"
#include "support/screenshots.h"

namespace tovik {
namespace {

// The form on a page-coloured, scrolling surface, as an editor shows it.
void place(QWidget& window, QWidget* form) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  setKitRole(page, KitRole::page);
  // A plain QWidget paints no stylesheet background on its own. Without this attribute the page
  // colour set by the role would not be drawn behind the form.
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(form);
  // The stretch takes the spare height, so a short form stays at the top at its natural height
  // instead of being pulled down the window.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  // The page follows the viewport's width and scrolls only when it is taller than the window.
  // Without this it would keep its own size inside the scroll area.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  layout->addWidget(scroll);
}

TEST(RoutingFormsScreenshots, TheDnsForm) {
  RoutingDnsSettings dns;
  // Two resolvers give the list a first row and a fallback row under it.
  dns.proxyResolvers = {{"tcp://8.8.8.8"}, {"https://1.1.1.1/dns-query"}};
  // The widgets are built inside the callback, on the window it is handed, so no widget is shared
  // between windows. The returned list must be empty, and its entries are printed when it is not.
  const QStringList blank = test::shootScreen(QStringLiteral("routing_dns_form"), [&](QWidget& window) {
    auto* leading = new OptionSwitch(
        KitGlyph::globe, KitLocalizations::current().prototypeDirectDns(), true, true, true, [](bool) {}, {},
        KitLocalizations::current().prototypeDirectDnsHint());
    place(window, new RoutingDnsSettingsForm(
                      dns, [](RoutingDnsSettings) {}, true, true, leading));
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

TEST(RoutingFormsScreenshots, TheSelectionFormWithProbeSettingsOpen) {
  RoutingSelectionSettings selection;
  selection.type = "leastPing";
  // 45s is not one of the intervals the picker offers by itself, so the picture also covers the
  // extra choice made for such a value.
  selection.probeInterval = "45s";
  const QStringList blank = test::shootScreen(QStringLiteral("routing_selection_form"), [&](QWidget& window) {
    auto* card = new RoutingCard;
    card->addWidget(new RoutingEntryCountRow(1, [](int) {}));
    auto* form = new RoutingSelectionSettingsForm(
        selection, [](RoutingSelectionSettings) {}, true, 1);
    // The probe section starts closed even for leastPing, so it is opened here to get its fields
    // into the picture.
    form->probeDetails()->setOpen(true);
    card->addWidget(form);
    card->addWidget(makeRoutingFragmentRow(true, true, [](bool) {}));
    place(window, card);
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

TEST(RoutingFormsScreenshots, TheSniffingFormWithFakeDns) {
  RoutingSniffingSettings sniffing;
  const QStringList blank = test::shootScreen(QStringLiteral("routing_sniffing_form"), [&](QWidget& window) {
    auto* form = new RoutingSniffingSettingsForm(
        sniffing, [](RoutingSniffingSettings) {}, true, true, makeRoutingFakeDnsRow(true, true, [](bool) {}));
    form->moreDetails()->setOpen(true);
    place(window, form);
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik
