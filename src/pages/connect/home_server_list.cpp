#include "pages/connect/home_server_list.h"

#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/connect/home_group_card.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

HomeServerList::HomeServerList(ServersController& controller, std::function<QCoro::Task<void>()> connect,
                               AppEventBus* bus, ServerNodeRow::Clock clock, QWidget* parent)
    : QWidget(parent), controller_(controller), connect_(std::move(connect)), bus_(bus), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("home-server-list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  loading_ = new ButtonProgressIndicator(16);
  column->addWidget(loading_, 0, Qt::AlignHCenter | Qt::AlignTop);
  empty_ = new OpenNetworkEmptyState(
      [this] { launch(this, QStringLiteral("Add servers"), controller_.addServers()); }, false);
  empty_->setObjectName(QStringLiteral("home-empty-state"));
  column->addWidget(empty_);
  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(list_);
  column->addStretch();
}

void HomeServerList::render() {
  const ServersPageState& s = controller_.state();
  loading_->setVisible(!s.ready);
  const bool nothing = s.catalog.servers().empty() && s.catalog.manualGroups().empty();
  empty_->setVisible(s.ready && nothing);
  list_->setVisible(s.ready && !nothing);
  if (!s.ready || nothing) return;
  const bool compact = bus_ && bus_->state().compactHomeLayout;
  const bool downloading = bus_ && bus_->state().downloading;
  static const std::map<std::int64_t, PingBatchResult> kNoFailures;
  const auto& failures = bus_ ? bus_->state().pingFailures : kNoFailures;
  listLayout_->setSpacing(compact ? 8 : 12);

  const std::vector<ServerGroup> groups = controller_.groups();
  std::vector<QString> order;
  std::map<QString, HomeGroupCard*> kept;
  for (const ServerGroup& group : groups) {
    order.push_back(group.id);
    auto it = cards_.find(group.id);
    if (it != cards_.end()) {
      kept[group.id] = it->second;
      cards_.erase(it);
    } else {
      ServerNodeRow::Connect onConnect = [this](const CoreConfigData& row) {
        ServersController::Action follow = connect_;
        launch(this, QStringLiteral("Connect server"), controller_.connectRow(row, follow));
      };
      kept[group.id] = new HomeGroupCard(controller_, onConnect, clock_);
    }
  }
  for (auto& [id, stale] : cards_) delete stale;
  cards_ = std::move(kept);
  if (order != order_) {
    while (listLayout_->count() > 0) delete listLayout_->takeAt(0);
    for (const QString& id : order) listLayout_->addWidget(cards_[id]);
    order_ = std::move(order);
  }
  for (const ServerGroup& group : groups) cards_[group.id]->show(group, compact, downloading, failures);
}

std::vector<HomeGroupCard*> HomeServerList::cards() const {
  std::vector<HomeGroupCard*> out;
  for (const QString& id : order_) out.push_back(cards_.at(id));
  return out;
}

HomeGroupCard* HomeServerList::card(const QString& groupId) const {
  const auto it = cards_.find(groupId);
  return it == cards_.end() ? nullptr : it->second;
}

ServerNodeRow* HomeServerList::row(std::int64_t id) const {
  for (const auto& [groupId, card] : cards_) {
    if (ServerNodeRow* r = card->row(id)) return r;
  }
  return nullptr;
}

}  // namespace tovik
