// The servers holder's manual groups: creating, renaming, dissolving and deleting them, the
// order pages for a group's servers and for the groups, and the sources dialog.

#include <algorithm>

#include "core/db/core_config_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "pages/servers/order/manual_order_params.h"
#include "pages/servers/servers_controller.h"
#include "service/servers/groups/manual_server_group_service.h"

namespace tovik {

namespace {

// The items of a group's order page: its manually added servers in the default order.
std::vector<ManualOrderItem> serverOrderItems(const ServerCatalog& catalog, std::optional<std::int64_t> group) {
  // The order page starts from the default order whatever order the lists show, so a catalogue
  // sorted otherwise is first copied with the default one. The holder's own catalogue keeps its
  // order.
  const ServerCatalog ordered =
      catalog.sortOrder() == ServerSortOrder::defaultOrder
          ? catalog
          : catalog.copyWith(std::nullopt, std::nullopt, std::nullopt, ServerSortOrder::defaultOrder);
  const ServerLabels labels(ordered);
  std::vector<ManualOrderItem> items;
  for (const CoreConfigData& row : ordered.servers()) {
    // Both sides are optionals: a group id of nullopt matches exactly the manual rows that belong
    // to no group, which is how the ungrouped servers get their order page.
    if (ServerCatalog::isManual(row) && row.manualGroupId == group) items.push_back({row.id, labels.serverName(row)});
  }
  return items;
}

// Nothing is sorted here; the items keep the order of the vector passed in, so the caller decides
// it.
std::vector<ManualOrderItem> groupOrderItems(const std::vector<ManualServerGroupData>& groups) {
  std::vector<ManualOrderItem> items;
  for (const ManualServerGroupData& group : groups) items.push_back({group.id, group.name});
  return items;
}

}  // namespace

// The name is asked before perform starts, and perform gets no row or subscription ids, since a
// group that does not exist yet has nothing to lock.
QCoro::Task<void> ServersController::createManualGroup() {
  if (!services_.dialogs.askManualGroupName) co_return;
  const std::optional<QString> name = co_await guard(services_.dialogs.askManualGroupName(std::nullopt));
  // No name means the dialog was cancelled, and the page may have gone while it was open.
  if (!name || !isPageActive()) co_return;
  AppDatabase* database = &db_;
  const QString chosen = *name;
  // A coroutine lambda reads its captures from the closure object, so the closure must outlive the
  // run; perform takes the action by value and is awaited here.
  Action work = [this, database, chosen]() -> QCoro::Task<void> {
    ManualServerGroupService groups(*database);
    const std::int64_t id = co_await guard(groups.create(chosen));
    // This is the id the screens browse by, not the pending key of the group, which
    // manualGroupPendingKey builds.
    update([id](ServersPageState& s) { s.activeServerGroupId = manualGroupKey(id); });
    pageUi()->toast(texts().prototypeSettingsSaved());
  };
  co_await perform(work);
}

// Runs the action under the group's own key and those of its rows. The answer says that the action
// ran to its end without throwing, not that it changed something: an action whose confirmation the
// user declines also counts as done.
QCoro::Task<bool> ServersController::manualGroupAction(ServerGroup group, Action action) {
  if (!group.manualGroupId || manualGroupBusy(group)) co_return false;
  const QString key = manualGroupPendingKey(*group.manualGroupId);
  // For group 4 with servers 7 and 9 the pending keys are "manual-group:4", set here, and
  // "server:7" and "server:9", taken by perform.
  std::set<std::int64_t> ids;
  for (const CoreConfigData& row : group.rows) ids.insert(row.id);
  update([&key](ServersPageState& s) { s.pending.insert(key); });
  bool done = false;
  // perform returns nothing: it skips the action when a row is pending and shows a failure as a
  // toast. The flag tells these cases from a finished run, as it is set only after the action
  // returns. Its reference stays valid because this frame waits for perform.
  Action tracked = [action, &done]() -> QCoro::Task<void> {
    co_await action();
    done = true;
  };
  co_await perform(tracked, ids);
  // Reached after success, failure and skipping alike, because perform reports failures itself. An
  // exception let through above would leave the key pending.
  update([&key](ServersPageState& s) { s.pending.remove(key); });
  co_return done;
}

// Called by both dissolving and deleting once the group is gone. Only when that group was the
// active one does the selection fall back to the ungrouped servers; another active group stays.
void ServersController::manualGroupRemoved(const ServerGroup& group) {
  if (state().activeServerGroupId == group.id) {
    update([](ServersPageState& s) { s.activeServerGroupId = kUngroupedGroupId; });
  }
  pageUi()->toast(texts().prototypeNameRemoved(group.name));
}

// The menu is asked without holding any key. Dissolving and deleting then ask their confirmation
// inside the action, so the group stays locked while that question is open, whereas renaming asks
// for the name first and locks only for the write.
QCoro::Task<bool> ServersController::openManualGroupMenu(ServerGroup group, bool closeAfterDeletion) {
  if (!group.manual() || !group.manualGroupId || manualGroupBusy(group)) co_return false;
  if (!services_.dialogs.askManualGroupAction) co_return false;
  const std::optional<ManualGroupAction> choice = co_await guard(services_.dialogs.askManualGroupAction(group.name));
  // Checked again after each dialog, as the page can close while the user decides. Whether the
  // group became busy meanwhile is checked by manualGroupAction.
  if (!choice || !isPageActive()) co_return false;
  const std::int64_t id = *group.manualGroupId;
  AppDatabase* database = &db_;
  bool removed = false;

  switch (*choice) {
    case ManualGroupAction::rename: {
      if (!services_.dialogs.askManualGroupName) co_return false;
      const std::optional<QString> name = co_await guard(services_.dialogs.askManualGroupName(group.name));
      // An unchanged name ends here without a write or a toast.
      if (!name || *name == group.name || !isPageActive()) co_return false;
      const QString chosen = *name;
      Action work = [this, database, id, chosen]() -> QCoro::Task<void> {
        ManualServerGroupService groups(*database);
        co_await guard(groups.rename(id, chosen));
        pageUi()->toast(texts().prototypeSettingsSaved());
      };
      co_await manualGroupAction(group, work);
      // A renamed group still exists, so the page opened for it has no reason to close.
      co_return false;
    }
    case ManualGroupAction::dissolve: {
      Action work = [this, database, id, group, &removed]() -> QCoro::Task<void> {
        const AppLocalizations& t = texts();
        const DestructiveConfirmation question{t.manualGroupDissolve(), group.name,
                                               t.manualGroupDissolveWarning(static_cast<int>(group.rows.size())),
                                               t.manualGroupDissolve()};
        // Declining ends the action normally with `removed` still false. That is why the switch
        // ignores the result of manualGroupAction and the answer below rests on `removed`.
        if (!co_await confirmDestructive(question)) co_return;
        ManualServerGroupService groups(*database);
        co_await guard(groups.dissolve(id));
        removed = true;
        manualGroupRemoved(group);
      };
      co_await manualGroupAction(group, work);
      break;
    }
    case ManualGroupAction::remove: {
      ServerAssetService* assets = assets_.get();
      Action work = [this, assets, id, group, &removed]() -> QCoro::Task<void> {
        // The preview is taken first because it supplies the server count and the connection
        // notices, and the same preview is then handed to remove, so question and deletion work
        // from one set of ids.
        const ServerRemoval preview = co_await guard(assets->previewRemoval({}, std::nullopt, id));
        const AppLocalizations& t = texts();
        const int count = static_cast<int>(preview.ids.size());
        const RemovalLabels labels = removalLabels(t, preview.affectsRunning, preview.disconnect, t.prototypeDelete());
        QString warning = t.manualGroupDeleteWarning(count);
        // An empty group gets no notice about deleted servers. With three servers and a reconnect
        // notice the warning has three paragraphs: the count, the selection notice and the
        // reconnect notice.
        if (count != 0) warning += QStringLiteral("\n\n") + t.prototypeDeletedServerSelectionNotice();
        if (labels.reconnectNotice) warning += QStringLiteral("\n\n") + t.prototypeReconnectNotice();
        const DestructiveConfirmation question{t.manualGroupDelete(), group.name, warning, labels.confirmLabel};
        if (!co_await confirmDestructive(question)) co_return;
        co_await guard(assets->remove(preview));
        removed = true;
        manualGroupRemoved(group);
      };
      co_await manualGroupAction(group, work);
      break;
    }
  }
  // A group that went is reported as true only if the caller asked for it and the page is still
  // active; otherwise the answer is false although the group is gone.
  co_return removed&& closeAfterDeletion&& isPageActive();
}

QCoro::Task<void> ServersController::openServerOrder(ServerGroup group) {
  // Ordering is refused while a search is active, with fewer than two rows, or while an action
  // holds the group.
  if (!group.manual() || !state().serverSearchQuery.trimmed().isEmpty() || group.rows.size() < 2 ||
      manualGroupBusy(group)) {
    co_return;
  }
  const std::optional<std::int64_t> groupId = group.manualGroupId;
  AppDatabase* database = &db_;
  ManualOrderParams params;
  params.title = texts().manualServerOrder() + QStringLiteral(" · ") + group.name;
  params.items = serverOrderItems(state().catalog, groupId);
  // The callbacks capture the database pointer and the group id, not the holder or the group.
  // Saving passes on the order the page showed together with the new one.
  params.save = [database, groupId](std::vector<std::int64_t> shown,
                                    std::vector<std::int64_t> order) -> QCoro::Task<void> {
    ManualServerGroupService groups(*database);
    co_await groups.reorderServers(std::move(shown), groupId, std::move(order));
  };
  // Reloading reads the rows and groups from the database instead of the holder's catalogue, but
  // goes through the same filter as the first list, so both contain the same kind of items.
  params.load = [database, groupId]() -> QCoro::Task<std::vector<ManualOrderItem>> {
    std::vector<CoreConfigData> rows = co_await CoreConfigDao(*database).allActiveServerRows();
    std::vector<ManualServerGroupData> groups = co_await ManualServerGroupDao(*database).allRows();
    co_return serverOrderItems(ServerCatalog(std::move(rows), {}, std::move(groups)), groupId);
  };
  co_await guard(pageUi()->push(manualOrderRoute(), std::move(params)));
}

QCoro::Task<void> ServersController::openGroupOrder() {
  if (!state().serverSearchQuery.trimmed().isEmpty()) co_return;
  // The first list comes from the catalogue's ordered groups, while a reload below takes the rows
  // in the order the query returns them.
  const std::vector<ManualServerGroupData> groups = state().catalog.orderedManualGroups();
  if (groups.size() < 2) co_return;
  AppDatabase* database = &db_;
  ManualOrderParams params;
  params.title = texts().manualGroupOrder();
  params.items = groupOrderItems(groups);
  params.save = [database](std::vector<std::int64_t> shown, std::vector<std::int64_t> order) -> QCoro::Task<void> {
    ManualServerGroupService service(*database);
    co_await service.reorderGroups(std::move(shown), std::move(order));
  };
  params.load = [database]() -> QCoro::Task<std::vector<ManualOrderItem>> {
    co_return groupOrderItems(co_await ManualServerGroupDao(*database).allRows());
  };
  co_await guard(pageUi()->push(manualOrderRoute(), std::move(params)));
}

// The dialog gets this holder by reference, so its actions share the pending keys and the state of
// the screen that opened it.
QCoro::Task<void> ServersController::openSources() {
  if (!services_.dialogs.showSources) co_return;
  co_await guard(services_.dialogs.showSources(*this));
}

}  // namespace tovik
