/*
 * Shows one group as a card: a lazy list of rows under a header block that scrolls with them.
 * show() is the way in for new data: it takes the owner that keeps the group alive, swaps the
 * scroll position when the group differs, makes the header parts still missing and refills them
 * from the controller, the bus and the provider's brand. The header is made at once or in steps
 * through prepareStep(). The test, arrange and menu handlers work on the group last shown and do
 * nothing while there is none.
 */
#include "pages/servers/browser/server_group_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include "core/async/launch.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_use_button.h"
#include "pages/servers/menus/source_menu_button.h"
#include "pages/servers/rows/brand_inks.h"
#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/usage/subscription_package_details.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widget_page_ui.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "service/servers/subscription/subscription_user_info.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

// cancelling counts only while testing: (false, true) still gives test, so a cancel flag that
// outlasts its run does not leave the button on wait.
GroupTestState groupTestState(bool testing, bool cancelling) {
  if (!testing) return GroupTestState::test;
  return cancelling ? GroupTestState::wait : GroupTestState::cancel;
}

// One row has no order to change. This counts all rows, not the visible ones, so a search that
// leaves one match keeps the button, which show() then disables.
bool groupArrangeShown(const ServerGroup& group) { return group.manual() && group.rows.size() >= 2; }

namespace {

// No row of the group is busy; a quick answer while nothing at all runs.
bool anyRowBusy(const ServersController& controller, const ServerGroup& group) {
  // False means that no row is busy. With nothing pending the walk over the rows is skipped, which
  // keeps show() quick for large groups.
  if (controller.state().pending.empty()) return false;
  for (const CoreConfigData& row : group.rows) {
    if (controller.serverBusy(row)) return true;
  }
  return false;
}

bool groupBusy(const ServersController& controller, const ServerGroup& group) {
  return !controller.state().pending.empty() && controller.manualGroupBusy(group);
}

// The card's header: the provider's header colour when it sets one, and a border under it.
class GroupCardHeader : public QWidget {
 public:
  void setPanel(std::optional<QColor> panel) {
    // show() sets the panel on each call, so an unchanged colour must not cost a repaint.
    if (panel == panel_) return;
    panel_ = panel;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (panel_) painter.fillRect(rect(), *panel_);
    painter.setPen(QPen(ColorManager::instance().palette().border, 1));
    // The line's centre lies half a pixel above the edge so that it fills the last pixel row: at a
    // height of 88 it is drawn at 87.5, the middle of row 87.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }

 private:
  std::optional<QColor> panel_;
};

}  // namespace

// With headerLater only the card and its list exist at first. The header's widgets come from
// prepareStep() or from the first show() with a group, so nothing else may use them before that.
ServerGroupView::ServerGroupView(ServersController& controller, bool closeAfterDeletion, bool embedded,
                                 AppEventBus* bus, QWidget* parent, bool headerLater)
    : QFrame(parent), controller_(controller), closeAfterDeletion_(closeAfterDeletion), embedded_(embedded), bus_(bus) {
  setObjectName(QStringLiteral("server-group-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(embedded ? 0 : 16, embedded ? 0 : 12, embedded ? 0 : 16, embedded ? 0 : 16);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("server-group-card"));
  setKitRole(card, KitRole::card);
  card->setAttribute(Qt::WA_StyledBackground, true);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(card);

  ServerRowOptions options;
  options.showDivider = true;
  options.showMenu = true;
  list_ = new LazyServerList(controller_, options);
  list_->setObjectName(QStringLiteral("server-group-rows"));
  cardColumn->addWidget(list_);
  // The list holds a share of the group set too, and gives it up through the same function as this
  // view does.
  list_->releaseOwner = releaseGroupSet;

  // Has to come after list_ is made, because makeHeading() hands the header block to it.
  if (!headerLater) makeHeader();

  // The offset of the group shown is kept under its key; a user's scroll ends any restore still
  // waiting for the rows to be measured.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { restoreOffset(); });
  // Setting the bar's value from code does not emit actionTriggered, so restoreOffset() does not
  // trip this handler; wheel, drag and key scrolling do.
  connect(list_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { pendingOffset_.reset(); });
}

ServerGroupView::~ServerGroupView() {
  // The list goes with its children; the rows it shows are let go of off the UI thread.
  if (list_->releaseOwner) list_->setRows(nullptr, {}, {});
  releaseGroupSet(std::move(owner_));
}

// Makes the steps still left. After two earlier calls of prepareStep() only the notes are made;
// with all three done the loop ends at once, so show() can call this each time.
void ServerGroupView::makeHeader() {
  while (prepareStep()) {
  }
}

// Returns true when it made a part and false when none was left: three calls give true, the fourth
// false. The order is fixed for another reason too: makeActions() fills headerLine_ and
// makeNotes() fills topColumn_, and both are made in makeHeading().
bool ServerGroupView::prepareStep() {
  // Each step's widgets join the card at its end, after those of the steps before: the
  // keyboard's order is the order they join in.
  switch (headerSteps_) {
    case 0: makeHeading(); break;
    case 1: makeActions(); break;
    case 2: makeNotes(); break;
    default: return false;
  }
  ++headerSteps_;
  return true;
}

void ServerGroupView::makeHeading() {
  auto* cardHeader = new GroupCardHeader;
  header_ = cardHeader;
  header_->setObjectName(QStringLiteral("server-group-header"));
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(16, 14, 16, 14);
  headerColumn->setSpacing(12);
  // show() turns this line's direction: the actions stand beside the heading, or below it on a
  // narrow window.
  headerLine_ = new QBoxLayout(QBoxLayout::LeftToRight);
  headerLine_->setSpacing(12);
  headerColumn->addLayout(headerLine_);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  auto* tile = new QLabel;
  tile->setFixedSize(48, 48);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(kitGlyph(KitGlyph::folder, 22, ColorManager::instance().palette().primary, devicePixelRatioF()));
  setKitRole(tile, KitRole::controlFrame);
  heading->addWidget(tile, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = kitLabel(QString(), TextToken::serverGroupTitle, ColorRole::foreground);
  name_->setObjectName(QStringLiteral("server-group-name"));
  summary_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  summary_->setObjectName(QStringLiteral("server-group-summary"));
  hint_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  hint_->setWordWrap(true);
  texts->addWidget(name_);
  texts->addWidget(summary_);
  texts->addWidget(hint_);
  heading->addLayout(texts, 1);
  headerLine_->addLayout(heading, 1);

  // The header, the plan and the empty note scroll above the rows as one block.
  auto* top = new QWidget;
  topColumn_ = new QVBoxLayout(top);
  topColumn_->setContentsMargins(0, 0, 0, 0);
  topColumn_->setSpacing(0);
  topColumn_->addWidget(header_);
  list_->setHeader(top);
}

void ServerGroupView::makeActions() {
  auto* actionsBox = new QWidget;
  auto* actions = new EndFlowLayout(8, actionsBox);
  test_ = new IconProgressButton(kitTextIcon(KitGlyph::bolt), QString());
  test_->setObjectName(QStringLiteral("server-group-test"));
  setVariant(test_, ButtonVariant::outline);
  arrange_ = new IconProgressButton(kitTextIcon(KitGlyph::reorder), QString());
  arrange_->setObjectName(QStringLiteral("server-group-arrange"));
  setVariant(arrange_, ButtonVariant::outline);
  use_ = new ServerUseButton(controller_, false);
  more_ = new QToolButton;
  more_->setObjectName(QStringLiteral("server-group-more"));
  more_->setAutoRaise(true);
  more_->setFixedSize(36, 36);
  more_->setIconSize(QSize(18, 18));
  more_->setIcon(kitThemeIcon(KitGlyph::more, &AppPalette::mutedForeground));
  sourceMenu_ = new SourceMenuButton(controller_);
  sourceMenu_->setObjectName(QStringLiteral("server-group-source-menu"));
  actions->addWidget(test_);
  actions->addWidget(arrange_);
  actions->addWidget(use_);
  actions->addWidget(more_);
  actions->addWidget(sourceMenu_);
  headerLine_->addWidget(actionsBox, 1);

  connect(test_, &QPushButton::clicked, this, [this] { pressTest(); });
  connect(arrange_, &QPushButton::clicked, this, [this] {
    if (group_) launch(this, QStringLiteral("Arrange servers"), arrangeServers(controller_, *group_));
  });
  connect(more_, &QToolButton::clicked, this, [this] {
    if (!group_) return;
    // The group is copied into the coroutine, because show() may replace group_ and let go of its
    // set while the menu is still awaited.
    launch(this, QStringLiteral("Group actions"), [this, group = *group_]() -> QCoro::Task<void> {
      if (co_await openGroupMenu(controller_, group, closeAfterDeletion_)) emit groupClosed();
    });
  });
}

void ServerGroupView::makeNotes() {
  // The plan panel of a subscription group lies under the header, above the rows.
  package_ = new QWidget;
  package_->setObjectName(QStringLiteral("server-group-package"));
  // Left empty here: show() adds the details widget the first time a group has usage info and
  // reuses it from then on.
  packageColumn_ = new QVBoxLayout(package_);
  packageColumn_->setContentsMargins(0, 0, 0, 0);
  emptyBox_ = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyBox_);
  emptyColumn->setContentsMargins(16, 12, 16, 16);
  empty_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  empty_->setObjectName(QStringLiteral("server-group-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  emptyAdd_ = new QPushButton;
  emptyAdd_->setObjectName(QStringLiteral("server-group-add"));
  setVariant(emptyAdd_, ButtonVariant::text);
  emptyColumn->addWidget(empty_);
  emptyColumn->addWidget(emptyAdd_, 0, Qt::AlignCenter);
  topColumn_->addWidget(package_);
  topColumn_->addWidget(emptyBox_);
  connect(emptyAdd_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("Add servers"), controller_.addServers()); });
}

// The state is asked for anew, as the label dates from the last show(). If the run has ended
// since, a press on "cancel" starts a new test; while a cancel is under way a press does nothing.
void ServerGroupView::pressTest() {
  if (!group_) return;
  switch (groupTestState(controller_.testingGroup(group_->id), controller_.cancellingGroup(group_->id))) {
    case GroupTestState::test:
      // Every row of the group, also those the search hides.
      launch(this, QStringLiteral("Test servers"),
             controller_.test(std::vector<CoreConfigData>(group_->rows.begin(), group_->rows.end()), group_->id,
                              screenShownCheck(this)));
      break;
    case GroupTestState::cancel: controller_.cancelTest(group_->id); break;
    case GroupTestState::wait: break;
  }
}

// group may be null, which empties the list and leaves the header's texts as they were. Otherwise
// it points into what owner holds, so the two are replaced together.
void ServerGroupView::show(std::shared_ptr<const void> owner, const ServerGroup* group, bool narrow,
                           const GroupFacts* facts) {
  releaseGroupSet(std::exchange(owner_, owner));
  group_ = group;
  narrow_ = narrow;
  const QString shownId = group_ ? group_->id : QString();
  if (shownId != groupId_) {
    // Another group: the one leaving keeps its place, the one coming back finds its own.
    if (!groupId_.isEmpty()) offsets_[offsetKey(groupId_)] = list_->verticalScrollBar()->value();
    const auto kept = offsets_.find(offsetKey(shownId));
    // A group left at 300 gets 300 back when it returns; one not shown before starts at 0. The
    // value is only noted here, as the new rows are not in the list yet.
    pendingOffset_ = kept == offsets_.end() ? 0 : kept->second;
  }
  // Returns before makeHeader(), so a card still waiting for its group can have its header made in
  // steps instead of all at once.
  if (!group_) {
    // With the id cleared, the next group counts as another one, so even the same group coming
    // back finds its kept offset.
    groupId_.clear();
    list_->setRows(owner_, {}, {});
    return;
  }
  // The lines below use the header's widgets without checks, so whatever the steps have not made
  // yet is made now.
  makeHeader();
  const ServerGroup& g = *group_;
  groupId_ = g.id;
  const AppPalette& palette = ColorManager::instance().palette();
  const ZoroColors brand = ZoroAppearance::instance().forSource(g.source ? std::optional(g.source->id) : std::nullopt);
  const GroupCardInks inks = groupCardInks(brand, palette);
  // The ink is handed on even when it is empty, so that a plain group shown after a branded one
  // does not keep the brand's colours.
  const auto branded = [&brand](const QColor& ink) { return brand.active() ? std::optional(ink) : std::nullopt; };
  // The cast holds because makeHeading() makes header_ as a GroupCardHeader.
  static_cast<GroupCardHeader*>(header_)->setPanel(inks.panel);
  const AppLocalizations& texts = controller_.texts();
  const ServersPageState& s = controller_.state();
  const bool provider = controller_.providerGroup(g);
  // The bus may be null; the button then shows no progress and the list gets no ping failures.
  const bool pinging = bus_ && bus_->state().pinging;

  headerLine_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  header_->setMinimumHeight(narrow ? 0 : 88);
  setKitValue(name_, g.name);
  // On a narrow window the page's bar already carries the group's name.
  name_->setVisible(!narrow);
  setKitText(summary_, facts ? groupSummary(controller_, g, *facts) : controller_.summary(g));
  setKitText(hint_, texts.providerChooseConfigurationHint());
  hint_->setVisible(provider);
  setInk(name_, branded(inks.name));
  setInk(summary_, branded(inks.detail));
  setInk(hint_, branded(inks.detail));

  test_->setVisible(!provider);
  test_->setFixedHeight(narrow ? 42 : 40);
  // The same decision as in pressTest(), so the label and the effect of a press follow one rule.
  const GroupTestState testState = groupTestState(controller_.testingGroup(g.id), controller_.cancellingGroup(g.id));
  switch (testState) {
    case GroupTestState::test:
      test_->setLabel(texts.prototypeTestServers());
      // Looks at all rows, as the test covers those the search hides; a search without matches
      // does not disable it.
      test_->setEnabled(!g.rows.empty() && !anyRowBusy(controller_, g));
      break;
    case GroupTestState::cancel:
      test_->setLabel(texts.prototypeCancel());
      // Enabled without the busy check: rows under test may count as busy, and the run must still
      // be stoppable.
      test_->setEnabled(true);
      break;
    case GroupTestState::wait:
      test_->setLabel(texts.prototypePleaseWait());
      test_->setEnabled(false);
      break;
  }
  // The leading: a progress indicator while any latency test runs, else the test glyph (in the
  // provider's button colour when it sets one).
  test_->setBusy(pinging);
  // The icon is made again only when the ink changes, for instance from a brand's colour to none,
  // which brings back the glyph in the text colour.
  if (inks.testIcon != testIconInk_) {
    testIconInk_ = inks.testIcon;
    test_->setButtonIcon(inks.testIcon ? kitIcon(KitGlyph::bolt, 16, *inks.testIcon) : kitTextIcon(KitGlyph::bolt));
  }

  // A query of spaces only counts as no search.
  const bool searching = !s.serverSearchQuery.trimmed().isEmpty();
  arrange_->setVisible(groupArrangeShown(g));
  arrange_->setLabel(texts.manualServerOrder());
  setKitToolTip(arrange_, searching ? texts.manualOrderClearSearch() : texts.manualServerOrder());
  // A search disables the button rather than hiding it, and its tooltip switches to the text about
  // clearing the search.
  arrange_->setEnabled(!searching && !groupBusy(controller_, g));

  use_->show(g, narrow, facts);
  use_->setVisible(!provider && g.selection.has_value());

  more_->setVisible(g.manualGroupId.has_value());
  const QString moreTip = texts.prototypeMoreActions() + QStringLiteral(": ") + g.name;
  setKitToolTip(more_, texts.prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(g.name));
  more_->setAccessibleName(moreTip);
  more_->setEnabled(!groupBusy(controller_, g));

  sourceMenu_->setVisible(g.source.has_value());
  if (g.source) sourceMenu_->show(*g.source, inks.background);

  // The subscription's plan, where its provider reported one.
  const std::optional<SubscriptionUserInfo> info =
      g.source ? SubscriptionUserInfo::fromSubscription(*g.source) : std::nullopt;
  if (info) {
    if (!packageDetails_) {
      packageDetails_ = new SubscriptionPackageDetails(texts, *info, g.source->id, controller_.clockNow());
      packageColumn_->addWidget(packageDetails_);
    } else {
      packageDetails_->setUsage(texts, *info, g.source->id, controller_.clockNow());
    }
  }
  // Without info the details widget keeps its last figures, but they are hidden along with this
  // box.
  package_->setVisible(info.has_value());

  emptyBox_->setVisible(g.visibleRows.empty());
  setKitText(empty_, texts.manualGroupEmpty());
  setKitText(emptyAdd_, texts.prototypeAddServer());
  emptyAdd_->setAccessibleName(texts.prototypeAddServer());

  list_->setRows(owner_, g.visibleRows, bus_ ? bus_->state().pingFailures : PingFailures());
  header_->updateGeometry();
  // Tried at once, because no rangeChanged comes when the range is already right; if the list is
  // still too short, that signal tries again.
  restoreOffset();
}

QString ServerGroupView::offsetKey(const QString& groupId) { return QStringLiteral("servers:") + groupId; }

// With 300 pending and a maximum of 120 nothing moves; once the maximum reaches 400 the bar jumps
// to 300 and the wish is cleared, so later range changes do not pull the user back. In a list that
// stays shorter it waits until the user scrolls or another group is shown.
void ServerGroupView::restoreOffset() {
  if (!pendingOffset_) return;
  QScrollBar* bar = list_->verticalScrollBar();
  // The rows are measured as they come into view: wait until the list reaches the offset.
  if (bar->maximum() < *pendingOffset_) return;
  bar->setValue(*pendingOffset_);
  pendingOffset_.reset();
}

}  // namespace tovik
