/*
 * Wraps the servers holder in callbacks that take ids instead of rows. Each one checks that the
 * holder still lives, looks the id up in the catalog of that moment, and launches the holder's
 * coroutine with the entry it found. The details enums are first mapped to the holder's own. The
 * two deletions pass through a small coroutine that runs the page's leave callback after the
 * holder reports success.
 */
#include "pages/servers/details/server_detail_actions.h"

#include <QPointer>

#include "core/async/launch.h"
#include "pages/servers/servers_controller.h"

namespace tovik {

namespace {

SourceAction sourceActionOf(SourceDetailAction action) {
  switch (action) {
    case SourceDetailAction::update: return SourceAction::update;
    case SourceDetailAction::edit: return SourceAction::edit;
    case SourceDetailAction::reinstall: return SourceAction::reinstall;
    case SourceDetailAction::remove: return SourceAction::remove;
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new enumerator lacks a case.
  return SourceAction::update;
}

ServerAction serverActionOf(ServerDetailAction action) {
  switch (action) {
    case ServerDetailAction::edit: return ServerAction::edit;
    case ServerDetailAction::copy: return ServerAction::copy;
    case ServerDetailAction::move: return ServerAction::move;
    case ServerDetailAction::share: return ServerAction::share;
    case ServerDetailAction::remove: return ServerAction::remove;
  }
  return ServerAction::edit;
}

std::optional<CoreConfigData> serverOf(const ServersController& servers, std::int64_t id) {
  return servers.state().catalog.server(id);
}

// The name and ids are taken by value because the coroutine's frame must own them across the wait;
// the holder is a reference and has to outlive the task. When remove gives false, leave is not
// called and the page stays open.
QCoro::Task<void> removeThenLeave(ServersController& holder, QString name, std::set<std::int64_t> ids,
                                  std::optional<std::int64_t> sourceId, std::function<void()> leave) {
  if (co_await holder.remove(std::move(name), std::move(ids), sourceId)) leave();
}

}  // namespace

std::shared_ptr<const ServerDetailActions> serverDetailActions(ServersController& servers) {
  // The pages may outlive the holder (a page left open while its screen goes): then nothing runs.
  QPointer<ServersController> holder(&servers);
  auto actions = std::make_shared<ServerDetailActions>();
  actions->source = [holder](SourceDetailAction action, std::int64_t subscriptionId) {
    if (!holder) return;
    const auto& sources = holder->state().catalog.sourcesById();
    const auto found = sources.constFind(subscriptionId);
    // The subscription may have gone since the page was drawn; the end iterator must not be
    // dereferenced.
    if (found == sources.constEnd()) return;
    launch(holder, QStringLiteral("Subscription action"), holder->sourceAction(*found, sourceActionOf(action)));
  };
  actions->server = [holder](ServerDetailAction action, std::int64_t rowId) {
    if (!holder) return;
    if (const std::optional<CoreConfigData> row = serverOf(*holder, rowId)) {
      launch(holder, QStringLiteral("Server action"), holder->serverAction(*row, serverActionOf(action)));
    }
  };
  actions->test = [holder](std::int64_t rowId, std::function<bool()> screenShown) {
    if (!holder) return;
    if (const std::optional<CoreConfigData> row = serverOf(*holder, rowId)) {
      launch(holder, QStringLiteral("Test server"), holder->test({*row}, std::nullopt, std::move(screenShown)));
    }
  };
  actions->toggleFavorite = [holder](std::int64_t rowId) {
    if (!holder) return;
    if (const std::optional<CoreConfigData> row = serverOf(*holder, rowId)) {
      launch(holder, QStringLiteral("Favourite"), holder->toggleFavorite(*row));
    }
  };
  actions->setAppearanceEnabled = [holder](std::int64_t subscriptionId, bool enabled) {
    if (!holder) return;
    const auto& sources = holder->state().catalog.sourcesById();
    const auto found = sources.constFind(subscriptionId);
    if (found == sources.constEnd()) return;
    launch(holder, QStringLiteral("Provider appearance"), holder->setAppearanceEnabled(*found, enabled));
  };
  actions->removeServer = [holder](std::int64_t rowId, std::function<void()> leave) {
    if (!holder) return;
    if (const std::optional<CoreConfigData> row = serverOf(*holder, rowId)) {
      // A press on a busy server is dropped, and its leave callback is never run.
      if (holder->serverBusy(*row)) return;
      // One id and no source asks for a single server: row 7 gives {7} and nullopt. The
      // subscription deletion below passes the reverse, an empty set and the source's id.
      launch(holder, QStringLiteral("Delete server"),
             removeThenLeave(*holder, holder->labels().serverName(*row), {row->id}, std::nullopt, std::move(leave)));
    }
  };
  actions->removeSource = [holder](std::int64_t subscriptionId, std::function<void()> leave) {
    if (!holder) return;
    const auto& sources = holder->state().catalog.sourcesById();
    const auto found = sources.constFind(subscriptionId);
    if (found == sources.constEnd() || holder->sourceBusy(subscriptionId)) return;
    launch(holder, QStringLiteral("Delete subscription"),
           removeThenLeave(*holder, found->name, {}, subscriptionId, std::move(leave)));
  };
  return actions;
}

}  // namespace tovik
