#include "pages/connect/home_server_list.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "core/async/launch.h"
#include "pages/connect/home_group_header.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/worker_texts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/theme/color_manager.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

HomeServerList::HomeServerList(ServersController& controller, std::function<QCoro::Task<void>()> connect,
                               AppEventBus* bus, std::shared_ptr<const ServerDetailActions> detailActions,
                               ServerNodeRow::Clock clock, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      connect_(std::move(connect)),
      bus_(bus),
      detailActions_(std::move(detailActions)),
      clock_(std::move(clock)) {
  setObjectName(QStringLiteral("home-server-list"));
  build_ = std::make_unique<LatestBuild<BuiltHomeRows>>(this, QStringLiteral("List the home servers"),
                                                        [this](BuiltHomeRows built) {
                                                          // Heights laid out for another density than the one shown now
                                                          // are left for the list.
                                                          if (built.compact != compact_) built.offsets.reset();
                                                          // The first groups wait for the rows of their screen
                                                          // still being made ahead (a few more idle turns).
                                                          if (!rows_ && warming_) {
                                                            arrived_ = std::move(built);
                                                            return;
                                                          }
                                                          showRows(std::move(built.rows), std::move(built.offsets));
                                                        });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  loading_ = new ButtonProgressIndicator(16);
  column->addWidget(loading_, 0, Qt::AlignHCenter | Qt::AlignTop);
  list_ = new LazyRowList;
  list_->setObjectName(QStringLiteral("home-rows"));
  // The rows sit inside the cards' one-pixel border.
  list_->setRowInsets(1, 1);
  column->addWidget(list_);
  column->addStretch();
  warmTimer_.setSingleShot(true);
  QObject::connect(&warmTimer_, &QTimer::timeout, this, [this] { warmRows(); });
}

HomeServerList::~HomeServerList() = default;

const std::vector<ServerGroup>& HomeServerList::groups() const {
  static const std::vector<ServerGroup> none;
  return rows_ ? rows_->groups : none;
}

bool HomeServerList::current() const {
  const ServersPageState& s = controller_.state();
  if (!s.ready) return false;
  if (s.catalog.servers().empty() && s.catalog.manualGroups().empty()) return true;
  return rows_ && rows_->catalog.sameSnapshot(s.catalog) && rows_->query == s.serverSearchQuery &&
         rows_->collapsed == s.collapsedGroupIds && rows_->locale == controller_.texts().localeName();
}

void HomeServerList::render() {
  const ServersPageState& s = controller_.state();
  loading_->setVisible(!s.ready);
  const bool nothing = s.catalog.servers().empty() && s.catalog.manualGroups().empty();
  // Made when first needed: a window with servers never shows it, and its styled widgets cost
  // a share of the first frame.
  if (s.ready && nothing && !empty_) {
    empty_ = new OpenNetworkEmptyState(
        [this] { launch(this, QStringLiteral("Add servers"), controller_.addServers()); }, false);
    empty_->setObjectName(QStringLiteral("home-empty-state"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, empty_);  // between the spinner and the rows
  }
  if (empty_) empty_->setVisible(s.ready && nothing);
  list_->setVisible(s.ready && !nothing);
  if (!s.ready || nothing) {
    // Groups built before the last servers went are not shown.
    arrived_.reset();
    if (rows_) {
      rows_.reset();
      requested_.reset();
      list_->setRows({});
    }
    return;
  }
  compact_ = bus_ && bus_->state().compactHomeLayout;
  downloading_ = bus_ && bus_->state().downloading;
  failures_ = bus_ ? bus_->state().pingFailures : PingFailures();

  const QString locale = controller_.texts().localeName();
  if (!requested_ || !requested_->catalog.sameSnapshot(s.catalog) || requested_->query != s.serverSearchQuery ||
      requested_->collapsed != s.collapsedGroupIds || requested_->locale != locale) {
    // The groups themselves changed: made again off the UI thread, shown when ready.
    requested_.emplace();
    requested_->catalog = s.catalog;
    requested_->query = s.serverSearchQuery;
    requested_->collapsed = s.collapsedGroupIds;
    requested_->locale = locale;
    const ServerCatalog catalog = s.catalog;
    const QString query = s.serverSearchQuery;
    const QSet<QString> collapsed = s.collapsedGroupIds;
    const std::shared_ptr<const AppLocalizations> texts = workerTexts(controller_.texts());
    const bool compact = compact_;
    build_->request([catalog, query, collapsed, texts, compact] {
      BuiltHomeRows built;
      auto rows = std::make_shared<const HomeRows>(buildHomeRows(catalog, query, collapsed, *texts));
      built.offsets = homeRowOffsets(*rows, compact);
      built.rows = std::move(rows);
      built.compact = compact;
      return built;
    });
    if (!rows_ && list_->widgetCount() == 0 && !warmTimer_.isActive()) {
      warming_ = true;
      warmTimer_.start(0);
    }
  }
  if (!rows_) return;
  if (laidOutCompact_ != compact_) {
    showRows(rows_);
    return;
  }
  // A choice, a phase, a pending action, a failed probe: the cards' outlines and the rows in
  // sight, nothing that grows with the number of servers.
  if (markHighlights()) list_->update();
  list_->rebindVisible();
}

void HomeServerList::showRows(std::shared_ptr<const HomeRows> rows, std::optional<RowOffsets> offsets) {
  const bool sameShape = rows_ && rows_->sameShape(*rows) && laidOutCompact_ == compact_;
  rows_ = std::move(rows);
  // The cards' outlines are painted again only when one changed.
  if (markHighlights()) list_->update();
  if (sameShape) {
    // The same cards and places with other facts (a latency batch): the rows in sight again.
    list_->rebindVisible();
    return;
  }
  laidOutCompact_ = compact_;
  LazyRows lazy;
  lazy.count = static_cast<int>(rows_->items.size());
  lazy.kind = [this](int index) { return static_cast<int>(rows_->items[static_cast<std::size_t>(index)].kind); };
  lazy.create = [this](int index) { return create(index); };
  lazy.bind = [this](QWidget* widget, int index) { bind(widget, index); };
  lazy.height = [this](int index) { return height(index); };
  lazy.estimatedHeight = homeEstimatedHeight(compact_);
  lazy.offsets = std::move(offsets);
  lazy.paintUnder = [this](QPainter& painter, int first, int last) { paintCards(painter, first, last); };
  // Server rows for a screen and its margins are made ahead in idle turns, so that the first
  // scroll steps bind rows instead of making them. Headers are few and made as they come.
  const int rowCount = lazy.count - 2 * static_cast<int>(rows_->groups.size());
  for (std::size_t g = 0; g < rows_->groups.size(); ++g) {
    if (rows_->gapItem[g] > rows_->headerItem[g] + 1) {
      lazy.spares.push_back({rows_->headerItem[g] + 1, serverRowMinimumHeight(true, compact_), rowCount});
      break;
    }
  }
  list_->setRows(std::move(lazy));
}

bool HomeServerList::markHighlights() {
  std::vector<bool> marked(rows_ ? rows_->groups.size() : 0, false);
  if (rows_) {
    const ServersPageState& s = controller_.state();
    // The groups that hold the chosen server or a running one, found from those few servers.
    QSet<QString> holding;
    const ConnectionSettings& settings = s.configuration.connection;
    std::set<std::int64_t> ids = controller_.runningEntries();
    if (!settings.expert && settings.selection.kind == SelectionKind::server && settings.selection.id)
      ids.insert(*settings.selection.id);
    for (const std::int64_t id : ids) {
      if (const std::optional<CoreConfigData> row = s.catalog.server(id))
        holding.insert(homeGroupIdOf(s.catalog, *row));
    }
    for (std::size_t g = 0; g < rows_->groups.size(); ++g) {
      const ServerGroup& group = rows_->groups[g];
      marked[g] = (group.selection && controller_.selected(*group.selection)) || holding.contains(group.id);
    }
  }
  if (marked == highlighted_) return false;
  highlighted_ = std::move(marked);
  return true;
}

QWidget* HomeServerList::create(int index) {
  const HomeRows::Item& item = rows_->items[static_cast<std::size_t>(index)];
  switch (item.kind) {
    case HomeRows::headerKind:
      if (warmHeader_) return std::exchange(warmHeader_, nullptr);
      return new HomeGroupHeader(controller_, detailActions_, list_);
    case HomeRows::rowKind: {
      // A row made ahead for the first screen, if one is left (the list binds it to its row).
      if (!warm_.empty() && warmDense_ != compact_) {
        for (ServerNodeRow* row : warm_) row->deleteLater();
        warm_.clear();
      }
      if (!warm_.empty()) {
        ServerNodeRow* row = warm_.back();
        warm_.pop_back();
        return row;
      }
      const ServerGroup& group = rows_->groups[static_cast<std::size_t>(item.group)];
      return makeRow(group.visibleRows[static_cast<std::size_t>(item.row)]);
    }
    case HomeRows::gapKind: break;
  }
  auto* gap = new QWidget(list_);
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  return gap;
}

ServerNodeRow* HomeServerList::makeRow(const CoreConfigData& server) {
  ServerRowOptions options;
  options.compact = true;
  options.dense = compact_;
  ServerNodeRow::Connect onConnect = [this](const CoreConfigData& row) {
    ServersController::Action follow = connect_;
    launch(this, QStringLiteral("Connect server"), controller_.connectRow(row, follow));
  };
  // Made in the list: a row moved there after it was styled would be styled again.
  return new ServerNodeRow(controller_, server, options, onConnect, clock_, list_);
}

void HomeServerList::warmRows() {
  warming_ = false;
  // Groups that arrived while the rows were made are shown once they are all made.
  const auto showArrived = [this] {
    if (!arrived_) return;
    BuiltHomeRows built = std::move(*arrived_);
    arrived_.reset();
    if (built.compact != compact_) built.offsets.reset();
    showRows(std::move(built.rows), std::move(built.offsets));
  };
  // Once the groups are shown, the list makes the rows it wants ahead itself; a list that has
  // widgets already (its servers were all removed and came back) reuses them.
  const ServerCatalog& catalog = controller_.state().catalog;
  if (rows_ || list_->widgetCount() > 0 || catalog.servers().empty()) return showArrived();
  // The sight is known once the window is shown; until then, a later turn.
  if (!window()->isVisible()) {
    warmTimer_.start(50);
    return showArrived();
  }
  if (warmDense_ != compact_) {
    for (ServerNodeRow* row : warm_) row->deleteLater();
    warm_.clear();
    warmDense_ = compact_;
  }
  int sight = window()->height();
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
      sight = area->viewport()->height();
      break;
    }
  }
  // As many as the list makes ahead: rows of the least height for the sight and its margins.
  const int least = serverRowMinimumHeight(true, compact_);
  const std::size_t wanted =
      std::min<std::size_t>((sight + 2 * list_->overscan() + least - 1) / least + 1, catalog.servers().size());
  const CoreConfigData first = catalog.servers()[0];
  // A group's header first, then the rows.
  const auto headerWanted = [this] { return !warmHeader_ && warm_.empty(); };
  const auto makeOne = [&] {
    if (headerWanted()) {
      warmHeader_ = new HomeGroupHeader(controller_, detailActions_, list_);
      warmHeader_->ensurePolished();
      return;
    }
    ServerNodeRow* row = makeRow(first);
    // Styled now, not in the turn the groups arrive. A new child is hidden already.
    row->ensurePolished();
    warm_.push_back(row);
  };
  if (makeRowsAheadInTurn([&] { return headerWanted() || warm_.size() < wanted; }, makeOne)) {
    // The rest in the next turn: what the user does in between is not held up.
    warming_ = true;
    warmTimer_.start(0);
    return;
  }
  showArrived();
}

void HomeServerList::bind(QWidget* widget, int index) {
  const HomeRows::Item& item = rows_->items[static_cast<std::size_t>(index)];
  const ServerGroup& group = rows_->groups[static_cast<std::size_t>(item.group)];
  if (item.kind == HomeRows::headerKind) {
    static_cast<HomeGroupHeader*>(widget)->show(group, downloading_, compact_);
  } else if (item.kind == HomeRows::rowKind) {
    const CoreConfigData& row = group.visibleRows[static_cast<std::size_t>(item.row)];
    const auto failure = failures_.find(row.id);
    static_cast<ServerNodeRow*>(widget)->refresh(
        row, failure == failures_.end() ? std::nullopt : std::optional<PingBatchResult>(failure->second));
  }
}

std::optional<int> HomeServerList::height(int index) const { return homeFixedHeight(*rows_, index, compact_); }

void HomeServerList::paintCards(QPainter& painter, int first, int last) const {
  if (!rows_) return;
  const AppPalette& p = ColorManager::instance().palette();
  painter.setRenderHint(QPainter::Antialiasing);
  // The rows being painted, and a corner's room beyond them: a card of a hundred thousand rows
  // is drawn only where it shows, its cut ends falling outside what is painted.
  const int reach = 16;
  const int paintedTop = list_->rowTop(first) - reach;
  const int paintedBottom = list_->rowTop(last) + list_->rowHeight(last) + reach;
  for (std::size_t g = 0; g < rows_->groups.size(); ++g) {
    if (rows_->gapItem[g] < first || rows_->headerItem[g] > last) continue;
    const int top = std::max(list_->rowTop(rows_->headerItem[g]), paintedTop);
    const int bottom = std::min(list_->rowTop(rows_->gapItem[g]) + cardPadding() + 1, paintedBottom);
    const bool highlighted = g < highlighted_.size() && highlighted_[g];
    painter.setPen(QPen(highlighted ? p.activeHomeSourceBorder() : p.border, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(QRectF(0, top, list_->width(), bottom - top).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
}

bool HomeServerList::highlighted(const QString& groupId) const {
  const std::vector<ServerGroup>& shown = groups();
  for (std::size_t g = 0; g < shown.size(); ++g) {
    if (shown[g].id == groupId) return g < highlighted_.size() && highlighted_[g];
  }
  return false;
}

std::size_t HomeServerList::rowsShown(const QString& groupId) const {
  const std::vector<ServerGroup>& shown = groups();
  for (std::size_t g = 0; g < shown.size(); ++g) {
    if (shown[g].id == groupId) return static_cast<std::size_t>(rows_->gapItem[g] - rows_->headerItem[g] - 1);
  }
  return 0;
}

HomeGroupHeader* HomeServerList::header(const QString& groupId) const {
  const std::vector<ServerGroup>& shown = groups();
  for (std::size_t g = 0; g < shown.size(); ++g) {
    if (shown[g].id == groupId) return static_cast<HomeGroupHeader*>(list_->widgetAt(rows_->headerItem[g]));
  }
  return nullptr;
}

ServerNodeRow* HomeServerList::row(std::int64_t id) const {
  if (!rows_) return nullptr;
  for (const int index : list_->boundRows()) {
    if (rows_->items[static_cast<std::size_t>(index)].kind != HomeRows::rowKind) continue;
    auto* widget = static_cast<ServerNodeRow*>(list_->widgetAt(index));
    if (widget->server().id == id) return widget;
  }
  return nullptr;
}

ServerNodeRow* HomeServerList::showRow(std::int64_t id) {
  if (!rows_) return nullptr;
  for (std::size_t index = 0; index < rows_->items.size(); ++index) {
    const HomeRows::Item& item = rows_->items[index];
    if (item.kind != HomeRows::rowKind) continue;
    if (rows_->groups[static_cast<std::size_t>(item.group)].visibleRows.idAt(static_cast<std::size_t>(item.row)) != id)
      continue;
    list_->ensureVisible(static_cast<int>(index));
    return static_cast<ServerNodeRow*>(list_->widgetAt(static_cast<int>(index)));
  }
  return nullptr;
}

}  // namespace tovik
