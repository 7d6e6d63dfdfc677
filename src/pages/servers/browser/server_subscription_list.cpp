/*
 * Shows the current selection, the manual additions and two lists of group rows, one for manual
 * groups and one for subscriptions. Each `show` takes a shared, already built group set, splits
 * its filtered groups between the lists and lets them bind their visible rows. Before the first
 * `show`, `makeRowsAhead` may be called to prepare a few hidden rows in turns of the event loop,
 * which the lists use up before making new ones. The set is kept in `built_`, since rows are bound
 * later, as they come into view.
 */
#include "pages/servers/browser/server_subscription_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/browser/server_group_row.h"
#include "pages/servers/browser/server_use_button.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/start_end_margins.h"
#include "pages/theme/color_manager.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

// Moves each channel from `from` towards `to` by `share`, meant to lie between 0 and 1: a channel
// of 0.2 mixed with 1.0 at 0.45 gives 0.2 + 0.8 * 0.45 = 0.56. The alpha of both colours is
// dropped and the result is opaque.
QColor mix(const QColor& from, const QColor& to, double share) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                          from.greenF() + (to.greenF() - from.greenF()) * share,
                          from.blueF() + (to.blueF() - from.blueF()) * share);
}

// A block with a background of its own and a top border.
class Band : public QWidget {
 public:
  // Without a colour the band paints nothing, not even its top border, and what lies behind it
  // shows through.
  std::optional<QColor> fill;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!fill) return;
    QPainter painter(this);
    painter.fillRect(rect(), *fill);
    painter.setPen(ColorManager::instance().palette().border);
    painter.drawLine(rect().topLeft(), rect().topRight());
  }
};

QLabel* heading() {
  QLabel* label = kitLabel(QString(), TextToken::metadata, ColorRole::mutedForeground);
  label->setContentsMargins(16, 14, 16, 6);
  return label;
}

}  // namespace

ServerSubscriptionList::ServerSubscriptionList(ServersController& controller, AppEventBus* bus, QWidget* parent)
    : QFrame(parent), controller_(controller), bus_(bus) {
  setObjectName(QStringLiteral("server-subscription-list"));
  setKitRole(this, KitRole::card);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  // A band fills its whole rectangle, so this 1-px margin keeps it from painting over the card's
  // edge.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  auto* current = new Band;
  // The member is a plain widget pointer, as `Band` is known only in this file. `show` casts it
  // back to set the fill, so nothing but a `Band` may be stored in it.
  current_ = current;
  current_->setObjectName(QStringLiteral("server-current-selection"));
  auto* currentLine = new QHBoxLayout(current_);
  currentLine->setContentsMargins(16, 12, 16, 12);
  currentLine->setSpacing(12);
  auto* check = new QLabel;
  check->setFixedSize(20, 20);
  check->setPixmap(kitGlyph(KitGlyph::check, 18, ColorManager::instance().palette().running, devicePixelRatioF()));
  currentLine->addWidget(check, 0, Qt::AlignTop);
  auto* currentText = new QVBoxLayout;
  currentText->setSpacing(2);
  currentLabel_ = kitLabel(QString(), TextToken::metadata, ColorRole::mutedForeground);
  currentTitle_ = kitLabel(QString(), TextToken::serverTitle, ColorRole::foreground);
  currentTitle_->setObjectName(QStringLiteral("server-current-selection-title"));
  currentDetail_ = kitLabel(QString(), TextToken::metadata, ColorRole::mutedForeground);
  currentText->addWidget(currentLabel_);
  currentText->addWidget(currentTitle_);
  currentText->addWidget(currentDetail_);
  currentLine->addLayout(currentText, 1);
  column->addWidget(current_);

  auto* manual = new Band;
  manual_ = manual;
  manual_->setObjectName(QStringLiteral("server-manual-additions"));
  auto* manualLine = new QHBoxLayout(manual_);
  setStartEndMargins(manualLine, 16, 10, 12, 10);
  manualLine->setSpacing(12);
  auto* serverIcon = new KitGlyphView(KitGlyph::server, 18, &AppPalette::mutedForeground);
  manualTitle_ = kitLabel(QString(), TextToken::serverTitle, ColorRole::foreground);
  manualUse_ = new QPushButton;
  manualUse_->setObjectName(QStringLiteral("server-manual-additions-use"));
  setVariant(manualUse_, ButtonVariant::outline);
  manualLine->addWidget(serverIcon);
  manualLine->addWidget(manualTitle_, 1);
  manualLine->addWidget(manualUse_);
  column->addWidget(manual_);

  manualHeading_ = heading();
  manualHeading_->setObjectName(QStringLiteral("server-manual-groups-heading"));
  column->addWidget(manualHeading_);
  manualRows_ = new LazyRowList;
  manualRows_->setObjectName(QStringLiteral("server-manual-group-rows"));
  column->addWidget(manualRows_);
  subscriptionHeading_ = heading();
  subscriptionHeading_->setObjectName(QStringLiteral("server-subscriptions-heading"));
  column->addWidget(subscriptionHeading_);
  subscriptionRows_ = new LazyRowList;
  subscriptionRows_->setObjectName(QStringLiteral("server-subscription-rows"));
  column->addWidget(subscriptionRows_);

  noMatch_ = new QWidget;
  auto* noMatchColumn = new QVBoxLayout(noMatch_);
  noMatchColumn->setContentsMargins(16, 24, 16, 16);
  noMatchText_ = kitLabel(QString(), TextToken::serverGroupDetail, ColorRole::mutedForeground);
  noMatchText_->setAlignment(Qt::AlignCenter);
  reset_ = new QPushButton;
  reset_->setObjectName(QStringLiteral("server-search-reset"));
  setVariant(reset_, ButtonVariant::text);
  noMatchColumn->addWidget(noMatchText_);
  noMatchColumn->addWidget(reset_, 0, Qt::AlignCenter);
  column->addWidget(noMatch_);

  sources_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), QString());
  sources_->setObjectName(QStringLiteral("server-sources-row"));
  setVariant(sources_, ButtonVariant::text);
  sources_->setMinimumHeight(52);
  column->addWidget(sources_);

  // Each timeout makes one turn of rows; `makeAheadTurn` starts the timer again if more are
  // wanted.
  aheadTimer_.setSingleShot(true);
  connect(&aheadTimer_, &QTimer::timeout, this, [this] { makeAheadTurn(); });
  connect(manualUse_, &QPushButton::clicked, this, [this] {
    launch(this, QStringLiteral("Use manual additions"), controller_.choose(ServerSelection::source(0)));
  });
  connect(reset_, &QPushButton::clicked, this, [this] { emit clearSearch(); });
  connect(sources_, &QPushButton::clicked, this,
          [this] { launch(this, QStringLiteral("Updates and sources"), openSources(controller_)); });
}

// `built` must not be null, and `active` is a position in its filtered groups, not in the full
// list. May be called again and again: each call sets every part's visibility anew, so nothing is
// left over from the call before.
void ServerSubscriptionList::show(const std::shared_ptr<const BrowserGroupSet>& built,
                                  std::optional<std::size_t> active, bool narrow,
                                  const std::optional<SelectionSummary>& current) {
  const BrowserGroupSet& set = *built;
  const std::vector<ServerGroup>& groups = set.filtered();
  const ServerList& manualRows = set.manualRows();
  const AppLocalizations& texts = controller_.texts();
  const AppPalette& colors = ColorManager::instance().palette();

  const std::optional<SelectionSummary>& summary = current;
  current_->setVisible(summary.has_value());
  static_cast<Band*>(current_)->fill = mix(colors.card, colors.selectedRow, 0.45);
  setKitText(currentLabel_, texts.prototypeCurrentSelection());
  if (summary) {
    // The title is a server's or a subscription's name, or a message standing in for one.
    setKitValue(currentTitle_, summary->title);
    setKitText(currentDetail_, summary->detail);
    currentDetail_->setVisible(!summary->detail.isEmpty());
  }

  // "Manual additions" stands for every manual server of the catalogue.
  const ServerSelection manualSelection = ServerSelection::source(0);
  const bool anyManual = !manualRows.empty();
  manual_->setVisible(anyManual);
  if (anyManual) {
    const bool selected = controller_.selected(manualSelection);
    setKitText(manualTitle_, texts.prototypeManualAdditions());
    manualUse_->setIcon(selected ? kitThemeIcon(KitGlyph::check, &AppPalette::primary)
                                 : kitThemeIcon(KitGlyph::unchosen, &AppPalette::foreground));
    setKitText(manualUse_, texts.prototypeUse());
    manualUse_->setAccessibleName(texts.prototypeUse() + QStringLiteral(": ") + texts.prototypeManualAdditions());
    // Needs both: no other work running in the controller, and manual servers that can be used as
    // a selection.
    manualUse_->setEnabled(!controller_.busy() &&
                           selectionUsable(controller_, manualSelection, manualRows, set.manualFacts()));
    // The band is coloured only while the manual additions are the selection; otherwise it loses
    // its fill and its top border together.
    static_cast<Band*>(manual_)->fill = selected ? std::optional<QColor>(colors.selectedRow) : std::nullopt;
    // `fill` is a plain field, so changing it does not schedule a repaint by itself.
    manual_->update();
  }

  // The group rows: each list shows its groups in the rows it has (taking those made ahead first).
  groupsGiven_ = true;
  aheadTimer_.stop();
  // These three are set before `showRows`, because its bind callback reads them, both now and when
  // rows scroll into view later.
  built_ = built;
  active_ = active;
  narrow_ = narrow;
  std::vector<std::size_t> manualGroups;
  std::vector<std::size_t> subscriptionGroups;
  // Splits by kind but keeps positions in the filtered groups: [manual, subscription, manual,
  // subscription] gives {0, 2} and {1, 3}. With `active` = 3 the second subscription row is then
  // the active one.
  for (std::size_t i = 0; i < groups.size(); ++i) (groups[i].manual() ? manualGroups : subscriptionGroups).push_back(i);
  // Both flags are taken before the vectors are moved into `showRows`, after which their contents
  // can no longer be relied on.
  const bool anyManualGroup = !manualGroups.empty();
  const bool anySubscription = !subscriptionGroups.empty();
  showRows(manualRows_, manualShown_, std::move(manualGroups));
  showRows(subscriptionRows_, subscriptionShown_, std::move(subscriptionGroups));
  setKitText(manualHeading_, texts.manualGroupsTitle().toUpper());
  manualHeading_->setVisible(anyManualGroup);
  setKitText(subscriptionHeading_, texts.prototypeBySubscription().toUpper());
  subscriptionHeading_->setVisible(anySubscription);

  // An empty result gets this note only while there is search text; with no groups and no search
  // there is nothing to clear.
  noMatch_->setVisible(groups.empty() && !controller_.state().serverSearchQuery.isEmpty());
  setKitText(noMatchText_, texts.prototypeNoMatchingSubscriptions());
  setKitText(reset_, texts.prototypeClear());
  reset_->setAccessibleName(texts.prototypeClear());

  sources_->setVisible(narrow);
  // The bus may be null, and then nothing counts as downloading.
  const bool downloading = bus_ && bus_->state().downloading;
  sources_->setLabel(texts.prototypeUpdatesAndSources());
  sources_->setBusy(downloading);
  sources_->setAccessibleName(texts.prototypeUpdatesAndSources());
}

QPushButton* ServerSubscriptionList::sourcesRow() const { return sources_; }

// `shown` must be a member that lives as long as the list's callbacks, because the bind callback
// keeps a reference to it. A local vector passed here would dangle once the rows are bound on a
// later scroll.
void ServerSubscriptionList::showRows(LazyRowList* list, std::vector<std::size_t>& shown,
                                      std::vector<std::size_t> groups) {
  // Replaced before `setRows`, so the count and the binding work with the same positions.
  shown = std::move(groups);
  LazyRows rows;
  rows.count = static_cast<int>(shown.size());
  rows.create = [this, list](int) -> QWidget* {
    // The first access to a list without prepared rows makes an empty entry, which leads to
    // `newRow`. Otherwise the last prepared row is handed over and removed, so it cannot be given
    // out twice.
    std::vector<ServerGroupRow*>& made = ahead_[list];
    if (made.empty()) return newRow(list);
    ServerGroupRow* row = made.back();
    made.pop_back();
    return row;
  };
  rows.bind = [this, &shown](QWidget* widget, int index) {
    const std::size_t at = shown[static_cast<std::size_t>(index)];
    const ServerGroup& group = built_->filtered()[at];
    // The row gets the shared set together with a pointer into it, so the set can be kept alive
    // for as long as the pointer is used. `active_` is compared with the position in the filtered
    // groups, not with the row's index in this list.
    static_cast<ServerGroupRow*>(widget)->show(built_, &group, active_ && *active_ == at, narrow_,
                                               built_->factsOf(group.id));
  };
  rows.estimatedHeight = 66;
  list->setRows(std::move(rows));
}

ServerGroupRow* ServerSubscriptionList::newRow(LazyRowList* list) {
  // Made in the row list: a row moved there after it was made would be styled again.
  return new ServerGroupRow(controller_, bus_, list);
}

void ServerSubscriptionList::makeRowsAhead() {
  // Does nothing once groups were given or while a turn is waiting, so repeated calls are
  // harmless. A delay of 0 runs the turn from the event loop, not inside this call.
  if (!groupsGiven_ && !aheadTimer_.isActive()) aheadTimer_.start(0);
}

void ServerSubscriptionList::makeAheadTurn() {
  if (groupsGiven_) return;
  // The first rows of each list: the manual servers' own group and a couple of subscriptions,
  // which is what most users have. A group row costs a few milliseconds to make, so no more are
  // made for groups that may not exist; a list with more groups makes the rest when they come.
  const auto wanted = [this](LazyRowList* list) { return list == manualRows_ ? 1u : 2u; };
  // Picks the first list still short of prepared rows, or null when both have enough. Starting
  // with nothing prepared, the rows are made in the order manual, subscription, subscription,
  // three in all.
  const auto wanting = [&]() -> LazyRowList* {
    for (LazyRowList* list : {manualRows_, subscriptionRows_}) {
      if (ahead_[list].size() < wanted(list)) return list;
    }
    return nullptr;
  };
  // Expects `wanting` to find a list, as the result is used without a check; the condition passed
  // along with it below tests just that.
  const auto makeOne = [&] {
    LazyRowList* list = wanting();
    ServerGroupRow* row = newRow(list);
    // Hidden until its list binds it (made in a list not shown yet, it would be shown with the
    // list, unbound), and styled now, not in the turn the groups arrive.
    row->hide();
    row->ensurePolished();
    ahead_[list].push_back(row);
  };
  // The rest in the next turn: what the user does in between is not held up.
  if (makeRowsAheadInTurn([&] { return wanting() != nullptr; }, makeOne)) aheadTimer_.start(0);
}

// Returns only the rows bound at this moment, manual groups first, not one for each group.
// Prepared rows still waiting in `ahead_` are not among them.
std::vector<ServerGroupRow*> ServerSubscriptionList::rows() const {
  std::vector<ServerGroupRow*> out;
  for (const LazyRowList* list : {manualRows_, subscriptionRows_}) {
    for (const int index : list->boundRows()) out.push_back(static_cast<ServerGroupRow*>(list->widgetAt(index)));
  }
  return out;
}

// Gives null for an unknown id, but also for a group whose row is not bound now, for instance
// because it is scrolled out of view. Null therefore does not mean that the group is gone.
ServerGroupRow* ServerSubscriptionList::row(const QString& groupId) const {
  for (ServerGroupRow* shown : rows()) {
    if (shown->group().id == groupId) return shown;
  }
  return nullptr;
}

}  // namespace tovik
