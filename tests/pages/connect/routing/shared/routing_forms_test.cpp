// The routing kit's widgets as a user meets them: what each form shows for a record, and which
// record a control hands over.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_dns_settings_form.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/connect/routing/shared/routing_rows.h"
#include "pages/connect/routing/shared/routing_selection_settings_form.h"
#include "pages/connect/routing/shared/routing_sniffing_settings_form.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "support/settle.h"

namespace tovik {
namespace {

// Collects the descendants of one type that would show if root were shown. isVisibleTo is used
// because most forms here are never shown, and isVisible would then be false for all of their
// children. A widget inside a hidden parent is left out as well.
template <typename W>
std::vector<W*> visible(QWidget& root) {
  std::vector<W*> out;
  for (W* w : root.findChildren<W*>()) {
    if (w->isVisibleTo(&root)) out.push_back(w);
  }
  return out;
}

// Finds a button by the name a screen reader gets, hidden buttons included. The first match wins,
// and nullptr means there is none, which the DNS test uses to check that a lone resolver has no
// delete button.
QPushButton* buttonNamed(QWidget& root, const QString& name) {
  for (QPushButton* b : root.findChildren<QPushButton*>()) {
    if (b->accessibleName() == name) return b;
  }
  return nullptr;
}

// Triggers the entry directly, without opening the menu, so no popup has to run. The label must
// match exactly. A missing one is recorded as a failure, but the calling test goes on.
void choose(QMenu* menu, const QString& label) {
  for (QAction* action : menu->actions()) {
    if (action->text() == label) {
      action->trigger();
      return;
    }
  }
  ADD_FAILURE() << "no menu entry " << label.toStdString();
}

QStringList menuLabels(QMenu* menu) {
  QStringList out;
  for (QAction* action : menu->actions()) out << action->text();
  return out;
}

// The default address is only displayed while the lists are empty; it enters the record when the
// user edits that list. Adding on the proxy side therefore hands over two entries, the displayed
// default and a blank one, while the untouched direct list stays empty.
TEST(RoutingDnsFormTest, EmptyListsShowTheDefaultResolverAndAddingStoresIt) {
  RoutingDnsSettings settings;
  settings.proxyResolvers.clear();
  settings.directResolvers.clear();
  std::optional<RoutingDnsSettings> handed;
  RoutingDnsSettingsForm form(
      settings, [&handed](RoutingDnsSettings s) { handed = s; }, true, true);

  const auto fields = visible<QLineEdit>(form);
  ASSERT_EQ(fields.size(), 2u);
  for (QLineEdit* field : fields) EXPECT_EQ(field->text(), QStringLiteral("tcp://8.8.8.8"));
  EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("dns-proxy-0")));
  EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("dns-direct-0")));
  EXPECT_FALSE(buttonNamed(form, QStringLiteral("Delete 2")));

  form.findChild<QPushButton*>(QStringLiteral("dns-proxy-add"))->click();
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->proxyResolvers, (std::vector<RoutingDnsResolver>{{"tcp://8.8.8.8"}, {""}}));
  EXPECT_TRUE(handed->directResolvers.empty());

  // The owner shows the new record: a fallback row with a delete button.
  form.setState(*handed, true, true);
  test::settle();
  EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("dns-proxy-1")));
  QPushButton* remove = buttonNamed(form, QStringLiteral("Delete 2"));
  ASSERT_TRUE(remove);
  remove->click();
  EXPECT_EQ(handed->proxyResolvers, (std::vector<RoutingDnsResolver>{{"tcp://8.8.8.8"}}));
}

// The form's last argument is false here, which turns direct DNS off. The direct row still exists
// and is merely hidden, so it can be looked up by name and asked for its visibility.
TEST(RoutingDnsFormTest, DirectOffHidesTheDirectListAndTheSwitchesHandOverTheirFields) {
  RoutingDnsSettings settings;
  std::optional<RoutingDnsSettings> handed;
  RoutingDnsSettingsForm form(
      settings, [&handed](RoutingDnsSettings s) { handed = s; }, true, false);
  EXPECT_EQ(visible<QLineEdit>(form).size(), 1u);
  EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("dns-direct-0"))->isVisibleTo(&form));

  // Typing replaces the resolver's address.
  QLineEdit* proxy = visible<QLineEdit>(form).front();
  QTest::keyClicks(proxy, QStringLiteral("x"));
  EXPECT_EQ(handed->proxyResolvers.front().address, "tcp://8.8.8.8x");

  // "Cache DNS answers" off means the cache is disabled.
  for (AppSwitch* s : form.findChildren<AppSwitch*>()) {
    if (s->accessibleName() == QStringLiteral("Cache DNS answers")) s->click();
  }
  EXPECT_TRUE(handed->disableCache);

  // The object name belongs to the row, and the picker is looked up inside it. The picker's button
  // names both the title and the current value for a screen reader.
  OptionPicker* policy = form.findChild<QWidget*>(QStringLiteral("dns-non-address-policy"))->findChild<OptionPicker*>();
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->button()->accessibleName(), QStringLiteral("Other DNS queries: Proxy"));
  choose(policy->menu(), QStringLiteral("Empty answer"));
  EXPECT_EQ(handed->nonAddressPolicy, NonAddressDnsPolicy::empty);
}

// The test plays the form's owner: it keeps the record the callback hands over and gives it back
// through setState. The last argument is the entry count, and with a count of 1 the form explains
// that probing needs at least two paths.
TEST(RoutingSelectionFormTest, ProbeSettingsAppearOnlyForTheLowestLatency) {
  RoutingSelectionSettings settings;
  std::optional<RoutingSelectionSettings> handed;
  RoutingSelectionSettingsForm form(
      settings, [&handed](RoutingSelectionSettings s) { handed = s; }, true, 1);
  EXPECT_TRUE(visible<QLineEdit>(form).empty());
  EXPECT_FALSE(form.probeDetails()->isVisibleTo(&form));

  OptionPicker* method = form.findChild<OptionPicker*>(QStringLiteral("routing-selection-method"));
  choose(method->menu(), QStringLiteral("Lowest latency"));
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->type, "leastPing");
  form.setState(*handed, true, 1);
  EXPECT_TRUE(form.probeDetails()->isVisibleTo(&form));
  // Choosing the method makes the section available but leaves it closed.
  EXPECT_FALSE(form.probeDetails()->isOpen());
  bool hint = false;
  for (QLabel* label : visible<QLabel>(form))
    hint |= label->text() == QStringLiteral("Probing requires at least two proxy paths.");
  EXPECT_TRUE(hint);

  // A half-typed probe address survives closing and opening the section.
  form.probeDetails()->setOpen(true);
  // The same pointer is read again after the section is closed and reopened, so the section has to
  // keep its field and not build a new one.
  QLineEdit* url = form.probeDetails()->findChild<QLineEdit*>();
  url->setText(QStringLiteral("https://probe.example/half"));
  form.probeDetails()->setOpen(false);
  form.probeDetails()->setOpen(true);
  EXPECT_EQ(url->text(), QStringLiteral("https://probe.example/half"));

  // An interval other than the three shows itself as a fourth choice.
  RoutingSelectionSettings odd = *handed;
  odd.probeInterval = "45s";
  form.setState(odd, true, 2);
  OptionPicker* interval = nullptr;
  for (OptionPicker* p : form.findChildren<OptionPicker*>()) {
    // The form holds the method picker and the interval picker, so the one that is not the method
    // is the interval.
    if (p != method) interval = p;
  }
  EXPECT_TRUE(interval->button()->text().startsWith(QStringLiteral("45s")));
  EXPECT_EQ(menuLabels(interval->menu()), (QStringList{"30 seconds", "60 seconds", "5 minutes", "45s"}));
  odd.probeInterval = "60s";
  // The extra entry lasts only as long as the record needs it. Going from 45s back to 60s leaves
  // the three standard choices.
  form.setState(odd, true, 2);
  EXPECT_EQ(menuLabels(interval->menu()), (QStringList{"30 seconds", "60 seconds", "5 minutes"}));

  // An unknown method shows its value and no probe settings.
  RoutingSelectionSettings unknown;
  unknown.type = "random";
  form.setState(unknown, true, 2);
  EXPECT_TRUE(method->button()->text().startsWith(QStringLiteral("random")));
  EXPECT_FALSE(form.probeDetails()->isVisibleTo(&form));
}

// The last argument of the form and of setState says whether FakeDNS is on. While it is, the
// sniffing switch is locked and a hint gives the reason.
TEST(RoutingSniffingFormTest, FakeDnsLocksSniffingOnAndSniffingOffLocksItsOptions) {
  RoutingSniffingSettings settings;
  std::optional<RoutingSniffingSettings> handed;
  OptionSwitch* fakeRow = makeRoutingFakeDnsRow(true, true, [](bool) {});
  RoutingSniffingSettingsForm form(
      settings, [&handed](RoutingSniffingSettings s) { handed = s; }, true, true, fakeRow);
  EXPECT_FALSE(form.enabledSwitch()->control()->isEnabled());
  EXPECT_TRUE(form.fakeDnsHint()->isVisibleTo(&form));
  EXPECT_EQ(form.fakeDnsHint()->text(), QStringLiteral("Turn off FakeDNS before disabling sniffing."));

  // FakeDNS has to be off before the click below, because click() on a disabled button does
  // nothing and no record would be handed over.
  form.setState(settings, true, false);
  EXPECT_FALSE(form.fakeDnsHint()->isVisibleTo(&form));
  form.enabledSwitch()->control()->click();
  ASSERT_TRUE(handed);
  EXPECT_FALSE(handed->enabled);
  form.setState(*handed, true, false);
  EXPECT_FALSE(form.routeOnlySwitch()->control()->isEnabled());
  EXPECT_FALSE(form.metadataOnlySwitch()->control()->isEnabled());
  EXPECT_FALSE(form.moreDetails()->isOpen());
}

// The two widths stand on either side of the limit: 720 is still compact and 721 is not. The
// compact row drops its description, while the value and the chevron stay in both.
TEST(RoutingRowsTest, SettingRowValueMovesUnderTheTitleInACompactWindow) {
  for (const int width : {720, 721}) {
    QWidget window;
    window.resize(width, 400);
    int taps = 0;
    auto* row = new RoutingSettingRow(
        RoutingSettingRow::Options{KitGlyph::globe, QStringLiteral("Direct regions"), nullptr,
                                   QStringLiteral("A description"), std::nullopt, QStringLiteral("Germany"), nullptr,
                                   [&taps] { ++taps; }, false, true, QStringLiteral("row")},
        &window);
    // The row has no layout to size it, so it gets the window's width by hand.
    row->resize(width, 60);
    window.show();
    test::settle();
    EXPECT_EQ(row->isCompact(), width == 720);
    EXPECT_EQ(row->descriptionLabel()->isVisibleTo(row), width != 720);
    EXPECT_TRUE(row->valueLabel()->isVisibleTo(row));
    EXPECT_TRUE(row->chevron()->isVisibleTo(row));
    // Disabled: the chevron shows, a tap does nothing.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
  }
}

TEST(RoutingRowsTest, EntryCountRowAndCardHeader) {
  std::optional<int> chosen;
  RoutingEntryCountRow row(2, [&chosen](int n) { chosen = n; });
  EXPECT_TRUE(row.select()->text().startsWith(QStringLiteral("Use 2 entry servers")));
  EXPECT_TRUE(row.select()->isEnabled());
  choose(row.select()->options(), QStringLiteral("Use 3 entry servers"));
  EXPECT_EQ(chosen, 3);

  // Without a callback there is nobody to take a choice, so the select is disabled.
  RoutingEntryCountRow fixed(1, {});
  EXPECT_FALSE(fixed.select()->isEnabled());

  // The help button exists only when there is help text, so an empty list gives nullptr.
  RoutingCardHeader plain(QStringLiteral("Title"), std::nullopt, std::nullopt, {});
  EXPECT_FALSE(plain.helpButton());
  RoutingCardHeader helped(QStringLiteral("Title"), KitGlyph::globe, QStringLiteral("Below"), {QStringLiteral("Help")});
  EXPECT_TRUE(helped.helpButton());
}

// The proxy card's selects stand in one column: the entry count over the selection method, one
// width and one start edge at a narrow and a wide window, in both directions.
TEST(RoutingRowsTest, TheProxyCardsSelectsShareOneWidthAndStartEdge) {
  RoutingSelectionSettings selection;
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    for (const int width : {480, 1200}) {
      SCOPED_TRACE(std::to_string(width) + (direction == Qt::RightToLeft ? " px, right to left" : " px"));
      QWidget window;
      window.setLayoutDirection(direction);
      auto* column = new QVBoxLayout(&window);
      auto* card = new RoutingCard;
      auto* count = new RoutingEntryCountRow(1, [](int) {});
      card->addWidget(count);
      card->addWidget(new RoutingSelectionSettingsForm(
          selection, [](RoutingSelectionSettings) {}, true, 1));
      column->addWidget(card);
      column->addStretch(1);
      window.resize(width, 800);
      window.show();
      test::settle();
      QWidget* method = window.findChild<OptionPicker*>(QStringLiteral("routing-selection-method"))->button();
      // The two selects sit at different depths in the card, so their own positions cannot be
      // compared. Both are mapped into the window's coordinates first.
      const QRect above(count->select()->mapTo(&window, QPoint(0, 0)), count->select()->size());
      const QRect below(method->mapTo(&window, QPoint(0, 0)), method->size());
      EXPECT_EQ(above.width(), below.width());
      // With equal widths, equal left edges mean equal right edges too, so this one check covers
      // the start edge in both directions.
      EXPECT_EQ(above.left(), below.left());
    }
  }
}

}  // namespace
}  // namespace tovik
