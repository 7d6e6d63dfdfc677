#include "pages/connect/home_server_list.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/connect/home_group_header.h"
#include "pages/servers/servers_controller.h"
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
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  loading_ = new ButtonProgressIndicator(16);
  column->addWidget(loading_, 0, Qt::AlignHCenter | Qt::AlignTop);
  empty_ = new OpenNetworkEmptyState([this] { launch(this, QStringLiteral("Add servers"), controller_.addServers()); },
                                     false);
  empty_->setObjectName(QStringLiteral("home-empty-state"));
  column->addWidget(empty_);
  list_ = new LazyRowList;
  list_->setObjectName(QStringLiteral("home-rows"));
  // The rows sit inside the cards' one-pixel border.
  list_->setRowInsets(1, 1);
  column->addWidget(list_);
  column->addStretch();
}

void HomeServerList::render() {
  const ServersPageState& s = controller_.state();
  loading_->setVisible(!s.ready);
  const bool nothing = s.catalog.servers().empty() && s.catalog.manualGroups().empty();
  empty_->setVisible(s.ready && nothing);
  list_->setVisible(s.ready && !nothing);
  if (!s.ready || nothing) {
    groups_.clear();
    items_.clear();
    list_->setRows({});
    return;
  }
  compact_ = bus_ && bus_->state().compactHomeLayout;
  downloading_ = bus_ && bus_->state().downloading;
  failures_ = bus_ ? bus_->state().pingFailures : PingFailures();

  groups_ = controller_.groups();
  const std::set<std::int64_t> running = controller_.runningEntries();
  highlighted_.assign(groups_.size(), false);
  headerItem_.assign(groups_.size(), 0);
  gapItem_.assign(groups_.size(), 0);
  items_.clear();
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const ServerGroup& group = groups_[g];
    bool highlighted = group.selection && controller_.selected(*group.selection);
    for (const CoreConfigData& row : group.rows) {
      if (highlighted) break;
      highlighted = controller_.chosen(row) || running.contains(row.id);
    }
    highlighted_[g] = highlighted;
    headerItem_[g] = static_cast<int>(items_.size());
    items_.push_back({headerKind, static_cast<int>(g), 0});
    if (!controller_.groupCollapsed(group)) {
      for (std::size_t r = 0; r < group.visibleRows.size(); ++r)
        items_.push_back({rowKind, static_cast<int>(g), static_cast<int>(r)});
    }
    gapItem_[g] = static_cast<int>(items_.size());
    items_.push_back({gapKind, static_cast<int>(g), 0});
  }

  LazyRows rows;
  rows.count = static_cast<int>(items_.size());
  rows.kind = [this](int index) { return static_cast<int>(items_[static_cast<std::size_t>(index)].kind); };
  rows.create = [this](int index) { return create(index); };
  rows.bind = [this](QWidget* widget, int index) { bind(widget, index); };
  rows.height = [this](int index) { return height(index); };
  rows.estimatedHeight = serverRowMinimumHeight(true, compact_);
  rows.paintUnder = [this](QPainter& painter, int first, int last) { paintCards(painter, first, last); };
  list_->setRows(std::move(rows));
}

QWidget* HomeServerList::create(int index) {
  const Item& item = items_[static_cast<std::size_t>(index)];
  switch (item.kind) {
    case headerKind: return new HomeGroupHeader(controller_, detailActions_);
    case rowKind: {
      ServerRowOptions options;
      options.compact = true;
      options.dense = compact_;
      ServerNodeRow::Connect onConnect = [this](const CoreConfigData& row) {
        ServersController::Action follow = connect_;
        launch(this, QStringLiteral("Connect server"), controller_.connectRow(row, follow));
      };
      const ServerGroup& group = groups_[static_cast<std::size_t>(item.group)];
      return new ServerNodeRow(controller_, group.visibleRows[static_cast<std::size_t>(item.row)], options, onConnect,
                               clock_);
    }
    case gapKind: break;
  }
  auto* gap = new QWidget;
  gap->setAttribute(Qt::WA_TransparentForMouseEvents);
  return gap;
}

void HomeServerList::bind(QWidget* widget, int index) {
  const Item& item = items_[static_cast<std::size_t>(index)];
  const ServerGroup& group = groups_[static_cast<std::size_t>(item.group)];
  if (item.kind == headerKind) {
    static_cast<HomeGroupHeader*>(widget)->show(group, downloading_, compact_);
  } else if (item.kind == rowKind) {
    const CoreConfigData& row = group.visibleRows[static_cast<std::size_t>(item.row)];
    const auto failure = failures_.find(row.id);
    static_cast<ServerNodeRow*>(widget)->refresh(
        row, failure == failures_.end() ? std::nullopt : std::optional<PingBatchResult>(failure->second));
  }
}

std::optional<int> HomeServerList::height(int index) const {
  const Item& item = items_[static_cast<std::size_t>(index)];
  if (item.kind != gapKind) return std::nullopt;  // headers and rows are measured
  // The card's bottom padding and border, then the room to the next card.
  const bool lastGroup = item.group + 1 == static_cast<int>(groups_.size());
  return cardPadding() + 1 + (lastGroup ? 0 : cardSpacing());
}

void HomeServerList::paintCards(QPainter& painter, int first, int last) const {
  const AppPalette& p = ColorManager::instance().palette();
  painter.setRenderHint(QPainter::Antialiasing);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (gapItem_[g] < first || headerItem_[g] > last) continue;
    const int top = list_->rowTop(headerItem_[g]);
    const int bottom = list_->rowTop(gapItem_[g]) + cardPadding() + 1;
    painter.setPen(QPen(highlighted_[g] ? p.activeHomeSourceBorder() : p.border, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(QRectF(0, top, list_->width(), bottom - top).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
}

bool HomeServerList::highlighted(const QString& groupId) const {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].id == groupId) return highlighted_[g];
  }
  return false;
}

std::size_t HomeServerList::rowsShown(const QString& groupId) const {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].id == groupId) return static_cast<std::size_t>(gapItem_[g] - headerItem_[g] - 1);
  }
  return 0;
}

HomeGroupHeader* HomeServerList::header(const QString& groupId) const {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].id == groupId) return static_cast<HomeGroupHeader*>(list_->widgetAt(headerItem_[g]));
  }
  return nullptr;
}

ServerNodeRow* HomeServerList::row(std::int64_t id) const {
  for (const int index : list_->boundRows()) {
    if (items_[static_cast<std::size_t>(index)].kind != rowKind) continue;
    auto* widget = static_cast<ServerNodeRow*>(list_->widgetAt(index));
    if (widget->server().id == id) return widget;
  }
  return nullptr;
}

ServerNodeRow* HomeServerList::showRow(std::int64_t id) {
  for (std::size_t index = 0; index < items_.size(); ++index) {
    const Item& item = items_[index];
    if (item.kind != rowKind) continue;
    if (groups_[static_cast<std::size_t>(item.group)].visibleRows[static_cast<std::size_t>(item.row)].id != id)
      continue;
    list_->ensureVisible(static_cast<int>(index));
    return static_cast<ServerNodeRow*>(list_->widgetAt(static_cast<int>(index)));
  }
  return nullptr;
}

}  // namespace tovik
