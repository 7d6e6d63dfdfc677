/*
 * Shows the routing choices and turns presses into calls on the controller. The constructor builds
 * the page once and then hands the controller to the host; from then on render copies the
 * controller's state onto the widgets, and renderCards matches the cards to the choices. The
 * buttons do not change the page themselves but launch controller tasks. A stack holds a waiting
 * view at index 0, with progress or a load failure, and the choices at index 1, shown once there
 * is a configuration. Asks that need a window reach the controller as functions filled in by
 * withWindow.
 */
#include "pages/connect/routing/page/routing_page.h"

#include <algorithm>

#include <QBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>

#include "pages/connect/routing/page/custom_routing_mode_dialog.h"
#include "pages/connect/routing/page/routing_choice_card.h"
#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/connect/routing/shared/routing_setting_row.h"
#include "pages/main/app_navigation.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

constexpr int kBodyWidth = 1120;

// The page's side of the holder's asks that need a dialog or the router.
QCoro::Task<std::optional<bool>> askRouteKind(QPointer<QWidget> page) {
  // The page may be gone by the time the ask runs; none then reads the same as a closed dialog.
  if (!page) co_return std::nullopt;
  co_return co_await showCustomRoutingModeDialog(page);
}
QCoro::Task<void> openAdvancedEditor(QPointer<QWidget> page) {
  if (!page) co_return;
  co_await AppNavigation::pushScoped(page, AppPageDestination::advancedRouting);
}

// The page's side of the holder's asks that need a dialog or the router. The asks may outlive
// the holder: each passes its page to a coroutine function by value.
RoutingPageController::Dependencies withWindow(QWidget* page, RoutingPageController::Dependencies dependencies) {
  QPointer<QWidget> self(page);
  // Functions the caller passed in stay; only empty ones are filled. The QPointer turns null once
  // the page is destroyed, where a plain pointer would dangle.
  if (!dependencies.chooseRouteKind) dependencies.chooseRouteKind = [self] { return askRouteKind(self); };
  if (!dependencies.openNewAdvancedRoute)
    dependencies.openNewAdvancedRoute = [self] { return openAdvancedEditor(self); };
  return dependencies;
}

}  // namespace

RoutingPage::RoutingPage(SqlExecutor& database, ConnectionCoordinator& coordinator,
                         RoutingPageController::Dependencies dependencies, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("routing-page"));
  const AppLocalizations& t = texts();
  auto made =
      std::make_unique<RoutingPageController>(database, coordinator, ui(), withWindow(this, std::move(dependencies)));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  add_ = new QToolButton;
  add_->setObjectName(QStringLiteral("routing-new-custom-route"));
  add_->setIcon(kitThemeIcon(KitGlyph::plus, &AppPalette::foreground));
  setKitToolTip(add_, t.prototypeNewCustomRoute());
  add_->setAccessibleName(t.prototypeNewCustomRoute());
  add_->setAutoRaise(true);
  connect(add_, &QToolButton::clicked, this, [this] { launch(QStringLiteral("New custom route"), holder().edit()); });
  page->addWidget(new PageAppBar(t.navigationRouting(), {add_}));

  auto* stackHost = new QWidget;
  stack_ = new QStackedLayout(stackHost);
  auto* waiting = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting);
  // One part of the spare height goes above the group and two below, so it sits higher than the
  // middle: of 300 spare pixels, 100 are over it and 200 under.
  waitingColumn->addStretch(1);
  progress_ = new ButtonProgressIndicator(24);
  waitingColumn->addWidget(progress_, 0, Qt::AlignCenter);
  loadFailure_ = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::foreground);
  loadFailure_->setObjectName(QStringLiteral("routing-load-failure"));
  loadFailure_->setWordWrap(true);
  loadFailure_->setAlignment(Qt::AlignCenter);
  loadFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  waitingColumn->addWidget(loadFailure_);
  loadRetry_ = newKitButton(t.prototypeRetry());
  loadRetry_->setObjectName(QStringLiteral("routing-load-retry"));
  loadRetry_->setAccessibleName(t.prototypeRetry());
  setVariant(loadRetry_, ButtonVariant::text);
  connect(loadRetry_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load routing"), holder().load()); });
  waitingColumn->addWidget(loadRetry_, 0, Qt::AlignCenter);
  waitingColumn->addStretch(2);
  // This is index 0 of the stack, and the scroll area added later is index 1. render picks by
  // these numbers, so the order must stay.
  stack_->addWidget(waiting);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* outer = new QWidget;
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget;
  // Past this width the body stops growing and the layout centres it: in a 1400-pixel viewport it
  // is 1120 wide, with 140 left on each side.
  content_->setMaximumWidth(kBodyWidth);
  centre->addWidget(content_, 1);
  scroll->setWidget(outer);
  scroll->viewport()->setAutoFillBackground(false);
  // setWidget turns the body's background fill on, so it is switched off after that call; the
  // page's own background then shows through.
  outer->setAutoFillBackground(false);
  stack_->addWidget(scroll);
  page->addWidget(stackHost, 1);

  column_ = new QVBoxLayout(content_);
  column_->setSpacing(14);
  notice_ = kitLabel(t.routingStoredPreferenceNotice(), TextToken::routingRowDescription, ColorRole::foreground);
  notice_->setObjectName(QStringLiteral("routing-complete-notice"));
  notice_->setWordWrap(true);
  setKitRole(notice_, KitRole::callout);
  column_->addWidget(notice_);
  fixedCards_ = new QVBoxLayout;
  fixedCards_->setSpacing(12);
  column_->addLayout(fixedCards_);
  auto* heading = kitLabel(t.prototypeCustomRouting(), TextToken::sectionTitle, ColorRole::foreground);
  column_->addSpacing(8);
  column_->addWidget(heading);
  column_->addWidget(
      kitLabel(t.prototypeCustomRouteLimit(), TextToken::routingRowDescription, ColorRole::mutedForeground));
  routeCards_ = new QVBoxLayout;
  routeCards_->setSpacing(12);
  column_->addLayout(routeCards_);

  // The empty state offers the first route where the user reads that there is none, besides the
  // app bar's plus.
  auto* emptyBody = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyBody);
  emptyColumn->setContentsMargins(16, 12, 16, 14);
  emptyColumn->setSpacing(12);
  auto* emptyText =
      kitLabel(t.prototypeCustomRoutingDescription(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  emptyText->setWordWrap(true);
  emptyColumn->addWidget(emptyText);
  emptyAdd_ = newKitButton(kitThemeIcon(KitGlyph::plus, &AppPalette::foreground), t.prototypeNewCustomRoute());
  emptyAdd_->setObjectName(QStringLiteral("routing-empty-new-custom-route"));
  emptyAdd_->setAccessibleName(t.prototypeNewCustomRoute());
  setVariant(emptyAdd_, ButtonVariant::outline);
  connect(emptyAdd_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("New custom route"), holder().edit()); });
  emptyColumn->addWidget(emptyAdd_, 0, Qt::AlignLeading);
  SectionView::Options emptyOptions;
  emptyOptions.title = t.prototypeNoCustomRoutes();
  empty_ = new SectionView(emptyOptions, emptyBody);
  empty_->setObjectName(QStringLiteral("routing-no-custom-routes"));
  column_->addWidget(empty_);

  RoutingSettingRow::Options data;
  data.icon = KitGlyph::folder;
  data.title = t.prototypeRoutingDataSummary();
  data.description = t.prototypeRoutingDataHint();
  data.onTap = [this] { launch(QStringLiteral("Open routing data"), holder().openRoutingData()); };
  data.divider = false;
  data.key = QStringLiteral("routing-data-row");
  SectionView::Options dataOptions;
  dataOptions.title = t.prototypeRoutingData();
  column_->addWidget(new SectionView(dataOptions, new RoutingSettingRow(data)));

  // Used for failures while the choices are on screen; a failure before there is a configuration
  // goes to loadFailure_ in the waiting view.
  error_ = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::destructive);
  error_->setObjectName(QStringLiteral("routing-error"));
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setKitRole(error_, KitRole::errorCallout);
  column_->addWidget(error_);
  retry_ = newKitButton(t.prototypeRetry());
  retry_->setObjectName(QStringLiteral("routing-retry"));
  retry_->setAccessibleName(t.prototypeRetry());
  setVariant(retry_, ButtonVariant::outline);
  connect(retry_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load routing"), holder().load()); });
  column_->addWidget(retry_, 0, Qt::AlignLeading);
  column_->addStretch(1);
  relayoutMargins();
  // Comes last: render writes to the widgets and layouts made above, so they have to exist before
  // the controller is hosted.
  host(std::move(made));
}

void RoutingPage::relayoutMargins() {
  // Measured on the window, not on the page, which may be narrower. At exactly
  // kRoutingCompactWidth the narrow margin of 14 applies; one pixel more gives 28.
  const int side = window()->width() > kRoutingCompactWidth ? 28 : 14;
  column_->setContentsMargins(side, 16, side, 28);
}

void RoutingPage::resizeEvent(QResizeEvent* event) {
  PageHost::resizeEvent(event);
  relayoutMargins();
}

void RoutingPage::render() {
  const RoutingPageState& s = holder().state();
  const AppLocalizations& t = texts();
  // Set before the early return below, so that the app bar's button is also right while the
  // waiting view shows.
  add_->setEnabled(holder().canAddRoute());
  emptyAdd_->setEnabled(holder().canAddRoute());
  const bool loaded = s.configuration.has_value();
  stack_->setCurrentIndex(loaded ? 1 : 0);
  // Nothing below may run without a configuration, as renderCards reads s.configuration unchecked.
  // In the waiting view the progress and the failure with its Retry take turns.
  if (!loaded) {
    progress_->setVisible(!s.failed);
    loadFailure_->setVisible(s.failed);
    loadRetry_->setVisible(s.failed);
    setKitText(loadFailure_, s.failed ? appFailureMessage(t, s.failure) : QString());
    return;
  }
  notice_->setVisible(s.completeConfiguration);
  renderCards();
  empty_->setVisible(s.profiles.empty());
  // Both kinds of trouble share one label. The text in s.error wins when both are set; Retry
  // depends on s.failed, so an error alone shows without it.
  const bool showError = s.failed || s.error.has_value();
  error_->setVisible(showError);
  setKitText(error_, s.error ? *s.error : (s.failed ? appFailureMessage(t, s.failure) : QString()));
  retry_->setVisible(s.failed);
  retry_->setEnabled(!s.busy);
}

// Needs a configuration, which render checks first. Cards move one by one from cards_ to kept as
// their choices are met, so what remains in cards_ at the end has lost its choice. With cards for
// routes 3 and 5 and a state that lists just 5, card 5 is updated and card 3 is left over.
void RoutingPage::renderCards() {
  const RoutingPageState& s = holder().state();
  const AppLocalizations& t = texts();
  const ConnectionSettings& settings = s.configuration->connection;
  // A card that exists shows its choice again in place (a pressed button keeps the focus); a new
  // choice gets a card, and cards of choices that went go.
  std::map<QString, RoutingChoiceCard*> kept;
  const auto add = [this, &kept](QVBoxLayout* into, RoutingChoiceCard::Content content, const QString& key) {
    RoutingChoiceCard* card = nullptr;
    if (const auto found = cards_.find(key); found != cards_.end()) {
      card = found->second;
      cards_.erase(found);
      card->setContent(std::move(content));
    } else {
      card = new RoutingChoiceCard(std::move(content));
      card->setObjectName(key);
    }
    // In the choices' order; a card already in its place is not moved.
    const int wanted = static_cast<int>(std::count_if(
        kept.begin(), kept.end(), [into](const auto& entry) { return into->indexOf(entry.second) >= 0; }));
    // wanted is the number of cards placed in this layout so far. A new card has index -1, so it
    // is always inserted, which also gives it a parent. If routes 7, 9 become 9, 7, card 9 is at 1
    // but wanted at 0 and is moved; card 7 has then slid to 1, where it belongs, and stays.
    if (into->indexOf(card) != wanted) {
      into->removeWidget(card);
      into->insertWidget(wanted, card);
    }
    kept[key] = card;
  };

  RoutingChoiceCard::Content smart;
  smart.icon = KitGlyph::globe;
  smart.name = t.prototypeSmartRouting();
  smart.description = t.prototypeSmartRoutingDescription();
  smart.selected = settings.trafficMode == TrafficMode::smart;
  smart.busy = s.busy;
  smart.useKey = QStringLiteral("routing-use-smart");
  smart.use = [this] { launch(QStringLiteral("Use smart routing"), holder().select(TrafficMode::smart)); };
  smart.edit = [this] { launch(QStringLiteral("Open smart routing"), holder().openSmartRouting()); };
  add(fixedCards_, smart, QStringLiteral("routing-smart"));

  // With neither edit nor remove set, this card has just its Use button.
  RoutingChoiceCard::Content all;
  all.icon = KitGlyph::shield;
  all.name = t.prototypeAllViaVpn();
  all.description = t.prototypeAllViaVpnDescription();
  all.selected = settings.trafficMode == TrafficMode::allVpn;
  all.busy = s.busy;
  all.useKey = QStringLiteral("routing-use-all");
  all.use = [this] { launch(QStringLiteral("Use all via VPN"), holder().select(TrafficMode::allVpn)); };
  add(fixedCards_, all, QStringLiteral("routing-all"));

  for (const RoutingProfileData& row : s.profiles) {
    RoutingChoiceCard::Content route;
    route.icon = row.advanced ? KitGlyph::document : KitGlyph::network;
    route.name = row.name;
    const auto error = s.profileErrors.find(row.id);
    // An error comes before the kind of route: an advanced route that cannot be read is also shown
    // as unavailable.
    if (error != s.profileErrors.end()) {
      route.description = t.prototypeTemporarilyUnavailable();
      // Said as a route that cannot be read, not as a bare failure.
      route.diagnostic = appFailureMessage(t, error->second, t.prototypeCannotReadCustomRoute());
    } else if (row.advanced) {
      route.description = t.routingAdvancedJson();
    } else {
      const auto parsed = s.profileConfigurations.find(row.id);
      // A standard route with neither an error nor a parsed configuration counts as 0 rules.
      const qint64 rules = parsed != s.profileConfigurations.end() ? parsed->second->ruleCount() : 0;
      route.description = t.routingNormalConfiguration() + QStringLiteral(" \u00b7 ") + t.prototypeRuleCount(rules);
    }
    // Both parts are needed: customId alone could also mark a route while another traffic mode is
    // in use.
    route.selected = settings.trafficMode == TrafficMode::custom && settings.customId == row.id;
    route.usable = holder().canUseProfile(row.id);
    route.busy = s.busy;
    route.useKey = QStringLiteral("routing-use-profile-%1").arg(row.id);
    // row refers into the controller's state, which may change before a press, so the actions hold
    // copies: the id for use, the whole row for edit and remove.
    const std::int64_t id = row.id;
    route.use = [this, id] { launch(QStringLiteral("Use custom route"), holder().select(TrafficMode::custom, id)); };
    route.edit = [this, row] { launch(QStringLiteral("Edit custom route"), holder().edit(row)); };
    route.remove = [this, row] { launch(QStringLiteral("Delete custom route"), holder().remove(row)); };
    add(routeCards_, route, QStringLiteral("routing-profile-%1").arg(row.id));
  }
  // A leftover card is hidden at once but freed only when control is back in the event loop, so a
  // click handler of its own that is still running keeps its button.
  for (const auto& [key, card] : cards_) {
    card->hide();
    card->deleteLater();
  }
  cards_ = std::move(kept);
}

}  // namespace tovik
