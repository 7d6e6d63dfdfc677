#include "pages/servers/browser/browser_groups.h"

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/servers_controller.h"

namespace tovik {

BrowserGroups::BrowserGroups(ServersController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

BrowserGroups::~BrowserGroups() { *alive_ = false; }

bool BrowserGroups::current() const {
  const ServersPageState& s = controller_.state();
  return hasBuilt_ && built_.sameSnapshot(s.catalog) && builtQuery_ == s.serverSearchQuery;
}

const ServerGroup* BrowserGroups::find(const QString& id) const {
  for (const ServerGroup& group : set_->all) {
    if (group.id == id) return &group;
  }
  return nullptr;
}

void BrowserGroups::refresh() {
  if (running_ || current()) return;
  start();
}

void BrowserGroups::start() {
  running_ = true;
  const ServerCatalog catalog = controller_.state().catalog;
  const QString query = controller_.state().serverSearchQuery;
  const AppLocalizations* texts = &controller_.texts();
  std::shared_ptr<bool> alive = alive_;
  auto build = [this, alive, catalog, query, texts]() -> QCoro::Task<void> {
    auto job = [catalog, query, texts] {
      catalog.servers();
      const ServerGroups groups(catalog, query);
      auto set = std::make_shared<BrowserGroupSet>();
      set->filtered = groups.groups(*texts, true);
      set->all = groups.groups(*texts, false);
      for (const CoreConfigData& row : catalog.servers()) {
        if (ServerCatalog::isManual(row)) set->manualRows.push_back(row);
      }
      return std::shared_ptr<const BrowserGroupSet>(std::move(set));
    };
    std::shared_ptr<const BrowserGroupSet> built;
    try {
      built = co_await runInPool(std::move(job));
    } catch (...) {
      if (*alive) running_ = false;
      throw;
    }
    if (!*alive) co_return;
    running_ = false;
    set_ = std::move(built);
    built_ = catalog;
    builtQuery_ = query;
    hasBuilt_ = true;
    emit changed();
    // The holder moved on while this build ran.
    if (*alive && !current()) start();
  };
  launch(this, QStringLiteral("Server groups"), build);
}

}  // namespace tovik
