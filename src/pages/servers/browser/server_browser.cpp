/*
 * Shows either an empty state or the search bar, group list and active group, with render() as the
 * one path that brings them up to date. It asks for fresh groups, fits the layout to the window,
 * and hands the same published set to the list and the group view. The current selection is read
 * in the pool: readSelection() returns at once, the values of the last read are drawn, and the
 * finished read calls render() again.
 */
#include "pages/servers/browser/server_browser.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/selection_facts.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_search_bar.h"
#include "pages/servers/browser/server_subscription_list.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/theme/style_roles.h"

namespace tovik {

ServerBrowser::ServerBrowser(ServersController& controller, BrowserGroups& groups, AppEventBus* bus, QWidget* parent)
    : QWidget(parent), controller_(controller), groups_(groups), bus_(bus) {
  setObjectName(QStringLiteral("server-browser"));
  stack_ = new QStackedLayout(this);

  // Every part is made in its place, containers first: a widget moved to another parent is
  // styled again with everything inside it, so building from the inside out styled the group
  // list once for each container around it.
  content_ = new QWidget(this);
  contentColumn_ = new QVBoxLayout(content_);
  contentColumn_->setContentsMargins(16, 12, 16, 0);
  contentColumn_->setSpacing(15);
  stack_->addWidget(content_);
  search_ = new ServerSearchBar(controller_, content_);
  scroll_ = new QScrollArea(content_);
  scroll_->setObjectName(QStringLiteral("server-browser-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  scrollColumn_ = new QVBoxLayout(inner);
  scrollColumn_->setContentsMargins(0, 0, 0, 16);
  scrollColumn_->setSpacing(12);
  scroll_->setWidget(inner);
  // Must follow setWidget(), which turns the inner widget's background filling on.
  scroll_->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  list_ = new ServerSubscriptionList(controller_, bus_, inner);
  scrollColumn_->addWidget(list_);
  scrollColumn_->addStretch();
  view_ = new ServerGroupView(controller_, false, true, bus_, content_);
  parts_ = new QBoxLayout(QBoxLayout::LeftToRight);
  parts_->setSpacing(16);
  parts_->addWidget(scroll_, 1);
  parts_->addWidget(view_, 1);
  contentColumn_->addWidget(search_);
  contentColumn_->addLayout(parts_, 1);

  connect(list_, &ServerSubscriptionList::clearSearch, search_, &ServerSearchBar::clear);
}

// The layout limits are for the whole window, so the browser's own width must not be used.
int ServerBrowser::windowWidth() const { return window()->width(); }

void ServerBrowser::arrange(BrowserLayout layout) {
  // `arranged_` lets the first call through even when `layout_` already holds the wanted value.
  if (arranged_ && layout == layout_) return;
  arranged_ = true;
  layout_ = layout;
  if (layout == BrowserLayout::narrow) {
    // One scrolling list with the search bar at its top; the group opens its own page.
    contentColumn_->removeWidget(search_);
    scrollColumn_->insertWidget(0, search_);
    contentColumn_->setContentsMargins(0, 0, 0, 0);
    scrollColumn_->setContentsMargins(16, 12, 16, 16);
  } else {
    scrollColumn_->removeWidget(search_);
    contentColumn_->insertWidget(0, search_);
    contentColumn_->setContentsMargins(16, 12, 16, 16);
    scrollColumn_->setContentsMargins(0, 0, 0, 0);
    // The list was added first, so it comes to the left of the group when wide and above it when
    // split.
    parts_->setDirection(layout == BrowserLayout::wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  }
}

// Builds the view for a state once and keeps it while the state stays. For `none` the view is
// null, so render() must not make it current then.
void ServerBrowser::showEmpty(BrowserEmptyState state) {
  if (emptyShown_ == state) return;
  emptyShown_ = state;
  if (emptyView_) {
    stack_->removeWidget(emptyView_);
    // Deferred deletion keeps the old view alive until control is back in the event loop, so a
    // render started from one of its buttons does not destroy that button during its own signal.
    emptyView_->deleteLater();
    emptyView_ = nullptr;
  }
  const AppLocalizations& texts = controller_.texts();
  auto add = [this] { launch(this, QStringLiteral("Add servers"), controller_.addServers()); };
  if (state == BrowserEmptyState::noCache) {
    emptyView_ = new PageEmptyState(
        texts.subscriptionModeNoCacheTitle(), texts.subscriptionModeNeedsRefresh(), texts.prototypeUpdatesAndSources(),
        texts.prototypeAddServer(),
        [this] { launch(this, QStringLiteral("Updates and sources"), openSources(controller_)); }, add);
  } else if (state == BrowserEmptyState::openNetwork) {
    emptyView_ = new OpenNetworkEmptyState(add, true);
  }
  if (emptyView_) stack_->addWidget(emptyView_);
}

void ServerBrowser::render() {
  const ServersPageState& s = controller_.state();
  // The build runs in the background, so the set read below may still be the previous one.
  groups_.refresh();
  arrange(browserLayoutFor(windowWidth()));
  empty_ =
      browserEmptyState(!s.catalog.servers().empty(), !s.catalog.manualGroups().empty(), !s.catalog.sources().empty());
  showEmpty(empty_);
  if (empty_ != BrowserEmptyState::none) {
    stack_->setCurrentWidget(emptyView_);
    return;
  }
  stack_->setCurrentWidget(content_);
  search_->render();
  // Holding the set keeps `groups` and the pointer to the active group valid through this call,
  // even if a new build is published.
  const std::shared_ptr<const BrowserGroupSet> set = groups_.set();
  const std::vector<ServerGroup>& groups = set->filtered();
  readSelection();
  // The index counts within the filtered groups and fits only this set. It goes to the list
  // together with the set for that reason.
  const std::optional<std::size_t> active = activeGroupIndex(groups, s.activeServerGroupId, currentGroupId_);
  const bool narrow = layout_ == BrowserLayout::narrow;
  list_->show(set, active, narrow, currentSummary_);
  const bool showView = !narrow && active.has_value();
  view_->setVisible(showView);
  if (showView) {
    view_->show(set, &groups[*active], false, set->factsOf(groups[*active].id));
  } else {
    // The hidden view gets the new set too, with no active group.
    view_->show(set, nullptr, false);
  }
}

void ServerBrowser::readSelection() {
  const ServersPageState& s = controller_.state();
  const ConnectionView& view = s.connectionView;
  // Covers everything but the catalogue that the result depends on: the settings, the phase and
  // the running connection. The catalogue is compared by snapshot instead.
  const std::string key = s.configuration.connection.toJson().dump() + '/' +
                          std::to_string(static_cast<int>(view.phase)) + '/' +
                          (view.runtime ? view.runtime->identity() : std::string());
  // One read runs at a time. A change during it is picked up when the read ends, because the
  // closing render() comes back here and finds another key or snapshot. If nothing changed, both
  // match and the cycle of render and read stops.
  if (readingSelection_ || (selectionCatalog_ && selectionCatalog_->sameSnapshot(s.catalog) && key == selectionKey_)) {
    return;
  }
  readingSelection_ = true;
  // Recorded before the read starts, so they describe the inputs copied below and not the state at
  // its end.
  selectionCatalog_ = s.catalog;
  selectionKey_ = key;
  const SelectionInputs inputs = selectionInputs(controller_);
  launch(this, QStringLiteral("Current selection"), [this, inputs]() -> QCoro::Task<void> {
    auto job = [inputs] { return readSelectionFacts(inputs); };
    SelectionFacts facts;
    // The wait ends with a cancellation when the browser is destroyed meanwhile: nothing of it
    // may be touched then.
    QPointer<ServerBrowser> alive(this);
    try {
      facts = co_await runInPool(this, std::move(job));
    } catch (...) {
      if (alive) readingSelection_ = false;
      throw;
    }
    readingSelection_ = false;
    // Both are stored before render(), so the active group and the summary come from the same
    // read.
    currentGroupId_ = facts.groupId;
    currentSummary_ = facts.summary;
    render();
  });
}

void ServerBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizing within one layout needs no new render: 800 to 850 stays split, while 900 to 901
  // becomes wide.
  if (!arranged_ || browserLayoutFor(windowWidth()) != layout_) render();
}

void ServerBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up with changes of state or width from the time the browser was hidden.
  render();
}

}  // namespace tovik
