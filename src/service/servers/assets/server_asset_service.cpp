/*
 * Loads, edits, copies, marks and deletes server rows while keeping the connection configuration
 * and the running connection in step with them. Editing goes through load() and then save(),
 * deleting through previewRemoval() and then remove(); the second call compares the database with
 * what the first one saw and throws if it has moved on. Both hand their row writes to the
 * coordinator's side as a function that receives the transaction, whereas copyLocal() and
 * favorite() open a transaction of their own. Checks against the runtime are repeated inside the
 * write, since the connection can change while a coroutine is suspended.
 */
#include "service/servers/assets/server_asset_service.h"

#include <QByteArray>
#include <QObject>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <utility>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/tools/json.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/vpn_config_adapter.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/connect/coordinator/connection_asset_editing.h"
#include "service/connect/raw_editor/raw_editor_exception.h"
#include "service/connect/raw_editor/xray_raw_validator.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/connect/resolver/server_row_stream.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/servers/catalog/server_display.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/ping/ping_service.h"

namespace tovik {

namespace {

const QString kOutbound = QStringLiteral("outbound");
const QString kProvider = QStringLiteral("Remnawave");
constexpr std::int64_t kUntestedDelay = 9000;

// The tag carries the server's name, so two outbounds that differ in nothing else count as the
// same connection data. The argument is a copy; the caller's object keeps its tag.
Json withoutTag(Json outbound) {
  if (outbound.is_object()) outbound.erase("tag");
  return outbound;
}

// The row's data as the text it stores, for an outbound that cannot be read; data that is not
// Base64 of UTF-8 text fails as it would when read as an outbound.
QString storedText(const QString& data) {
  // Without the abort option Qt skips characters outside the alphabet and returns whatever is
  // left, so damaged data would pass as text.
  const auto decoded = QByteArray::fromBase64Encoding(
      data.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw FormatError("Invalid Base64 data");
  // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold the
  // loose bytes back for a next call that never comes.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(*decoded);
  if (decoder.hasError()) throw FormatError("Invalid UTF-8 data");
  return text;
}

// The edited text as an object. A syntax error passes as the parser's format error, which
// keeps its position so that the editor can point at it.
Json editedObject(const QByteArray& utf8) {
  const Json value = parseJson(utf8.toStdString());
  // Valid JSON such as [] or 3 gets through the parser and is refused here.
  if (!value.is_object()) throw FormatError("An outbound object is required");
  return value;
}

// True when the runtime contains at least one of the ids; without a runtime nothing is in use.
bool usesAny(const std::optional<ConnectionRuntime>& runtime, const std::set<std::int64_t>& ids) {
  if (!runtime) return false;
  const std::set<std::int64_t> used = runtime->nodeIds();
  return std::any_of(ids.begin(), ids.end(), [&used](std::int64_t id) { return used.count(id) > 0; });
}

std::set<std::int64_t> idsOf(const std::vector<CoreConfigData>& rows) {
  std::set<std::int64_t> ids;
  for (const CoreConfigData& row : rows) ids.insert(row.id);
  return ids;
}

std::set<std::int64_t> manualIdsOfGroup(const std::vector<CoreConfigData>& rows, std::int64_t group) {
  std::set<std::int64_t> ids;
  for (const CoreConfigData& row : rows) {
    if (ServerCatalog::isManual(row) && row.manualGroupId == group) ids.insert(row.id);
  }
  return ids;
}

std::set<std::int64_t> idsOfSource(const std::vector<CoreConfigData>& rows, std::int64_t source) {
  std::set<std::int64_t> ids;
  for (const CoreConfigData& row : rows) {
    if (row.subId == source) ids.insert(row.id);
  }
  return ids;
}

// The active server rows as the resolver listens to them, without the rows about to go.
ServerRowSource activeRowsWithout(SqlExecutor* db, std::set<std::int64_t> excluded) {
  return [db, excluded]() -> std::unique_ptr<ServerRowStream> {
    std::unique_ptr<ServerRowStream> rows = ServerRowStream::ofWatch(CoreConfigDao(*db).watchServers());
    if (excluded.empty()) return rows;
    // Ownership leaves the unique_ptr here because the start function needs the plain pointer;
    // setParent() below gives the source to the filtered stream, so both are destroyed together.
    ServerRowStream* source = rows.release();
    auto filtered = std::make_unique<ServerRowStream>([source, excluded](ServerRowStream& self) {
      ServerRowStream* target = &self;
      QObject::connect(source, &ServerRowStream::delivered, target,
                       [target, excluded](const std::vector<CoreConfigData>& list) {
                         std::vector<CoreConfigData> kept;
                         for (const CoreConfigData& row : list) {
                           if (excluded.count(row.id) == 0) kept.push_back(row);
                         }
                         // Delivered even when no row is kept, so the listener learns that the
                         // list is empty instead of waiting.
                         target->deliver(kept);
                       });
      QObject::connect(source, &ServerRowStream::failed, target,
                       [target](std::exception_ptr error) { target->fail(std::move(error)); });
      QObject::connect(source, &ServerRowStream::ended, target, [target] { target->end(); });
      // Started after the three connections are made: a signal emitted during start() would
      // otherwise reach nobody.
      source->start();
    });
    source->setParent(filtered.get());
    return filtered;
  };
}

// The preview facts that remove() compares with a fresh preview.
bool samePreview(const ServerRemoval& a, const ServerRemoval& b) {
  // The source and group ids are left out because remove() passes them into the fresh preview, so
  // they are equal by construction. The configurations are compared in their encoded form.
  return a.ids == b.ids && a.configuration.encode() == b.configuration.encode() &&
         a.expectedConfiguration == b.expectedConfiguration && a.affectsRunning == b.affectsRunning &&
         a.disconnect == b.disconnect;
}

}  // namespace

ServerAssetService::ServerAssetService() : ServerAssetService(Dependencies{}) {}

ServerAssetService::ServerAssetService(Dependencies dependencies)
    : db_(dependencies.database ? *dependencies.database : AppDatabase::instance()), deps_(std::move(dependencies)) {
  // Keeps the stored dependencies pointing at the same database as db_, also when the caller gave
  // none.
  deps_.database = &db_;
  if (!deps_.testXray) {
    deps_.testXray = [](std::string text) -> QCoro::Task<std::string> {
      co_return co_await AppHostApi::instance().testXray(std::move(text));
    };
  }
  if (!deps_.schedulePings) {
    deps_.schedulePings = [](std::vector<std::int64_t> ids) {
      PingService::instance().schedulePingConfigIds(std::move(ids));
    };
  }
}

// Looked up at each use and not in the constructor, so building this service does not call for a
// coordinator yet.
ConnectionCoordinator& ServerAssetService::coordinator() {
  return deps_.coordinator ? *deps_.coordinator : ConnectionCoordinator::instance();
}

SubscriptionService& ServerAssetService::subscriptions() {
  return deps_.subscriptions ? *deps_.subscriptions : SubscriptionService::instance();
}

bool ServerAssetService::healthy(const CoreConfigData& row) {
  // The three excluded values are not treated as measured delays. 9000 is what save() stores after
  // a change, so an edited server is not healthy until another delay is written.
  return row.type == kOutbound && row.delay >= 0 && row.delay != 9000 && row.delay != 10000 && row.delay != 11000;
}

// A provider row is judged by its display data; an outbound row counts as selectable when it can
// be resolved. Only a format error means "no": any other exception passes to the caller.
bool ServerAssetService::selectable(const CoreConfigData& row) {
  try {
    if (row.type == kProvider) return ServerDisplay::fromRow(row).selectable;
    if (row.type != kOutbound) return false;
    (void)ResolvedServer::fromRow(row);
    return true;
  } catch (const FormatError&) {
    return false;
  }
}

// Builds the preparation step the coordinator runs for a change that is not stored yet. The given
// servers go in as drafts, and the excluded ids are hidden from the resolver, so the runtime is
// built as if the write had already happened. The function holds plain pointers to the database
// and the coordinator, which must both outlive it.
ConnectionCoordinator::PrepareOperation ServerAssetService::prepareWith(std::map<std::int64_t, ResolvedServer> servers,
                                                                        std::set<std::int64_t> excluded) {
  SqlExecutor* db = &db_;
  ConnectionCoordinator* owner = &coordinator();
  const auto dependencies = deps_.preparation;
  return
      [db, owner, dependencies, servers, excluded](
          ConnectionConfiguration next, std::optional<CancellationSignal> cancelled) -> QCoro::Task<ConnectionRuntime> {
        // The factory is called on each run because the result is altered and moved away below. A
        // resolver it may have set is replaced, otherwise rows about to be deleted could come
        // back.
        ConnectionPreparation::Dependencies d = dependencies ? dependencies() : ConnectionPreparation::Dependencies{};
        d.resolver = ConnectionResolver(activeRowsWithout(db, excluded));
        // The routing-data check joins the file-queue turn the command holds.
        auto preparation = std::make_shared<ConnectionPreparation>(*db, owner->filesTurn(), std::move(d));
        auto report = [owner](const QSet<std::int64_t>& ids) { owner->reportResolvedNodes(ids); };
        ConnectionPreparation::Drafts drafts;
        drafts.servers = servers;
        co_return co_await preparation->prepare(std::move(next), std::move(cancelled), std::move(report),
                                                std::move(drafts));
      };
}

// Gives the row together with its text for the editor. The row travels in the draft because save()
// compares its data with the database later, so it must be passed back unaltered.
QCoro::Task<ServerEditDraft> ServerAssetService::load(std::int64_t id) {
  CoreConfigDao dao(db_);
  const std::optional<CoreConfigData> row = co_await dao.searchRow(id);
  if (!row || row->type != kOutbound) throw FormatError("Server no longer exists");
  ServerEditDraft draft{*row, QString()};
  try {
    draft.text = QString::fromStdString(writeJsonIndented(readOutboundFromDbData(row->data, row->name)));
  } catch (const FormatError&) {
    // An outbound that cannot be read is still shown as its raw text, so the user can repair it; a
    // row without data opens as an empty object.
    draft.text = row->data ? storedText(*row->data) : QStringLiteral("{}");
  }
  co_return draft;
}

// Checks run from cheap to costly: type, size, syntax, then the Xray test, all before the
// coordinator is asked for anything. Returns the answer of saveEditedAsset(), and false means the
// edit was not stored.
QCoro::Task<bool> ServerAssetService::save(ServerEditDraft draft, Confirm confirmReconnect) {
  if (draft.row.type != kOutbound) throw FormatError("A provider configuration is read-only");
  const QByteArray utf8 = draft.text.toUtf8();
  // Counted in UTF-8 bytes, not characters: "é" takes two. Checking before parsing keeps an
  // oversized text away from the parser.
  if (static_cast<std::size_t>(utf8.size()) > kMaxEditBytes) throw FormatError("Server configuration is too large");
  const Json edited = editedObject(utf8);

  const std::vector<Json> outbounds{edited};
  const std::string answer = co_await deps_.testXray(XrayValidation::nodes(outbounds));
  // An empty answer means the test passed; any other text becomes the cause of the failure.
  if (!answer.empty()) throw AppFailure(FailureCategory::configuration, "xrayValidation", FailureCause(answer));

  ConnectionCoordinator& owner = coordinator();
  const ConnectionConfiguration stored = co_await ConnectionAssetEditing::readForEditing(owner);

  bool changed = true;
  try {
    const Json before = readOutboundFromDbData(draft.row.data, draft.row.name);
    changed = withoutTag(before) != withoutTag(edited);
  } catch (const FormatError&) {
    // Stored data that cannot be read gives nothing to compare with, so the edit counts as a
    // change.
    changed = true;
  }
  const std::int64_t id = draft.row.id;
  const std::set<std::int64_t> row{id};
  // A new name alone does not touch the running connection. If server 7 is in the runtime and only
  // its tag differs, changed is false, so no new runtime is prepared and the stored delay stays.
  const bool affects = changed && usesAny(owner.view().runtime, row);
  const CoreConfigCompanion companion = outboundCompanion(edited);

  ConnectionAssetEditing::Edit edit;
  edit.configuration = stored;
  edit.affectsRuntime = affects;
  edit.confirmReconnect = std::move(confirmReconnect);
  if (affects) {
    std::map<std::int64_t, ResolvedServer> servers;
    // The edited outbound goes in as a draft because the row still holds the old data while the
    // new runtime is being prepared.
    servers.emplace(id, ResolvedServer(id, edited, draft.row.subId));
    edit.prepare = prepareWith(std::move(servers), {});
  }
  ConnectionCoordinator* ownerPtr = &owner;
  const std::optional<QString> loadedData = draft.row.data;
  edit.write = [ownerPtr, id, row, changed, affects, loadedData, companion](Transaction& tx) -> QCoro::Task<void> {
    // The runtime was last looked at before several suspensions. If the server came into use since
    // then, writing now would change a running server without the preparation and the confirmation
    // set up for that case.
    if (changed && !affects && usesAny(ownerPtr->view().runtime, row)) {
      throw StateError("Server became active while editing");
    }
    CoreConfigDao dao(tx);
    const std::optional<CoreConfigData> now = co_await dao.searchRow(id);
    // The data must still be exactly what load() saw; otherwise a refresh or another edit made
    // meanwhile would be overwritten.
    if (!now || now->type != kOutbound || now->data != loadedData) throw StateError("Server changed while editing");
    // Starts from the row as it is now, not from the draft, so a favourite mark or delay written
    // since load() survives.
    CoreConfigData updated = *now;
    updated.data = *companion.data;
    updated.name = *companion.name;
    updated.tags = *companion.tags;
    // The old delay was measured with the old data and says nothing about the new.
    if (changed) updated.delay = kUntestedDelay;
    if (!co_await dao.updateRow(updated)) throw StateError("Server changed while editing");
  };

  const bool saved = co_await ConnectionAssetEditing::saveEditedAsset(owner, std::move(edit));
  // Scheduled only once the save has gone through, so that the measurement reads the new data.
  if (saved && changed) deps_.schedulePings({id});
  co_return saved;
}

// Only the id of the given row is used. The row is read again inside the transaction, so the copy
// takes the current data, and a server deleted meanwhile fails instead of being revived.
QCoro::Task<std::int64_t> ServerAssetService::copyLocal(CoreConfigData row, QString suffix) {
  const std::int64_t sourceId = row.id;
  auto body = [sourceId, suffix](Transaction& tx) -> QCoro::Task<std::int64_t> {
    CoreConfigDao dao(tx);
    const std::optional<CoreConfigData> current = co_await dao.searchRow(sourceId);
    if (!current || current->type != kOutbound) throw FormatError("Server no longer exists");
    Json outbound = readOutboundFromDbData(current->data, current->name);
    // The tag is rewritten before the row is built so that the copy gets its own name: display
    // name "Tokyo" with suffix "copy" gives "Tokyo · copy".
    outbound["tag"] = outboundDisplayName(outbound) + " \u00B7 " + suffix.toStdString();
    CoreConfigCompanion companion = outboundCompanion(outbound);
    companion.favorite = false;
    const std::int64_t id = co_await dao.insertAssetRow(std::move(companion));
    co_return id;
  };
  const std::int64_t id = co_await db_.transaction(std::move(body));
  deps_.schedulePings({id});
  co_return id;
}

// The provider counterpart of load(): the row and its subscription must both exist, and the row
// must resolve as a profile. The result of that last check is dropped; it is there for the
// exception it may throw.
QCoro::Task<ServerEditDraft> ServerAssetService::loadComplete(std::int64_t id) {
  const std::optional<CoreConfigData> row = co_await CoreConfigDao(db_).searchRow(id);
  std::optional<SubscriptionData> source;
  if (row && row->type == kProvider) source = co_await SubscriptionDao(db_).searchRow(row->subId);
  if (!row || row->type != kProvider || !source) throw FormatError("Provider configuration no longer exists");
  (void)ResolvedProfile::fromRow(*row);
  const QByteArray bytes = QByteArray::fromBase64(row->data.value_or(QString()).toLatin1());
  ServerEditDraft draft{*row, QString::fromUtf8(bytes)};
  co_return draft;
}

// Turns a provider profile into an independent raw configuration: the profile is adapted and then
// saved through the raw editor, which gets this service's database and coordinator. The provider
// row itself is not altered.
QCoro::Task<std::int64_t> ServerAssetService::copyAsRaw(std::int64_t id, QString name) {
  const ServerEditDraft complete = co_await loadComplete(id);
  const Json profile = parseJson(complete.text.toStdString());
  if (!profile.is_object()) throw FormatError("Invalid provider profile");
  const Json adapted = RemnawaveAdapter::adapt(profile);

  RawEditorService::Dependencies editor;
  editor.database = &db_;
  editor.coordinator = &coordinator();
  editor.validate = deps_.validateRaw;
  editor.preparation = deps_.preparation;
  RawEditorService raws(editor);
  RawEditorDraft draft{std::nullopt, name.toStdString(), writeJsonCompact(adapted)};
  // A new configuration is never the running one: no reconnect is ever agreed to here.
  auto decline = []() -> QCoro::Task<bool> { co_return false; };
  const std::optional<std::int64_t> saved = co_await raws.save(std::move(draft), decline);
  // The editor returns no id when nothing was stored; the caller is promised one, so this becomes
  // an exception.
  if (!saved) throw RawEditorException("changed");
  const std::int64_t newId = *saved;
  co_return newId;
}

QCoro::Task<void> ServerAssetService::favorite(std::int64_t id, bool flag) {
  // The row is written back whole: read and written in one transaction, so a latency result or
  // a refresh written meanwhile is not replaced by the values read before it.
  auto body = [id, flag](Transaction& tx) -> QCoro::Task<void> {
    CoreConfigDao dao(tx);
    std::optional<CoreConfigData> row = co_await dao.searchRow(id);
    // A row that has gone or is of another type is passed over without an error.
    if (!row || (row->type != kOutbound && row->type != kProvider)) co_return;
    row->favorite = flag;
    co_await dao.updateRow(*row);
  };
  co_await db_.transaction(std::move(body));
}

// Returns quietly when the selection can be used and throws a format error otherwise. Automatic
// needs no check.
QCoro::Task<void> ServerAssetService::validateSelection(ServerSelection selection) {
  switch (selection.kind) {
    case SelectionKind::automatic: co_return;
    case SelectionKind::source: {
      // Source 0 is the manual servers: there is no subscription to look for.
      if (!selection.id || *selection.id == 0) co_return;
      const std::optional<SubscriptionData> subscription = co_await SubscriptionDao(db_).searchRow(*selection.id);
      if (!subscription) throw FormatError("Subscription no longer exists");
      co_return;
    }
    case SelectionKind::server: {
      std::optional<CoreConfigData> row;
      if (selection.id) row = co_await CoreConfigDao(db_).searchActiveServerRow(*selection.id);
      // A selection without an id leaves the row empty and fails here as well, like a server that
      // is not among the active rows.
      if (!row || !ServerDisplay::fromRow(*row).selectable) {
        throw FormatError("The selected configuration is unavailable in the subscription mode");
      }
      co_return;
    }
  }
}

// Works out what a deletion would do without writing anything. A source or a group replaces the
// given ids with the rows it holds now, so passing both is refused. The encoded stored
// configuration goes along, so that remove() can tell whether it has changed.
QCoro::Task<ServerRemoval> ServerAssetService::previewRemoval(std::set<std::int64_t> ids,
                                                              std::optional<std::int64_t> sourceId,
                                                              std::optional<std::int64_t> manualGroupId) {
  if (sourceId && manualGroupId) throw ArgumentError(std::string("Choose a subscription or a manual group"));
  if (manualGroupId) {
    const std::optional<ManualServerGroupData> group = co_await ManualServerGroupDao(db_).searchRow(*manualGroupId);
    if (!group) throw FormatError("Manual group no longer exists");
  }
  ConnectionCoordinator& owner = coordinator();
  const ConnectionConfiguration stored = co_await ConnectionAssetEditing::readForEditing(owner);
  CoreConfigDao dao(db_);
  const std::vector<CoreConfigData> rows = co_await dao.allServerAndProviderRows();
  if (manualGroupId) {
    ids = manualIdsOfGroup(rows, *manualGroupId);
  } else if (sourceId) {
    ids = idsOfSource(rows, *sourceId);
  }
  std::vector<CoreConfigData> remaining;
  for (const CoreConfigData& row : rows) {
    if (ids.count(row.id) == 0) remaining.push_back(row);
  }
  // Not every stored row is active. Only active ones count below when deciding whether a selection
  // or a connection still has something to use.
  const std::set<std::int64_t> active = idsOf(co_await dao.allActiveServerRows());

  const ServerSelection& selection = stored.connection.selection;
  bool fallsBack = false;
  if (selection.kind == SelectionKind::server && selection.id) {
    fallsBack = ids.count(*selection.id) > 0;
  } else if (selection.kind == SelectionKind::source && selection.id) {
    const std::int64_t source = *selection.id;
    if (sourceId && *sourceId == source) {
      // Deleting the selected subscription itself ends the selection, even if it has no rows.
      fallsBack = true;
    } else {
      bool loses = false;
      bool keeps = false;
      for (const CoreConfigData& row : rows) {
        if (row.subId != source || active.count(row.id) == 0) continue;
        if (ids.count(row.id) > 0) {
          loses = true;
        } else {
          keeps = true;
        }
      }
      // Falls back only when the deletion takes the last active rows of the selected source. With
      // active rows 1 and 2, deleting 1 keeps the selection, and deleting both makes it automatic.
      // A source that had no active rows before loses nothing and stays selected.
      fallsBack = loses && !keeps;
    }
  }

  ConnectionConfiguration configuration = stored;
  if (fallsBack) configuration.connection.selection = ServerSelection::automatic();
  // A final exit about to be deleted is cleared too, so the configuration does not refer to a
  // missing row.
  const std::optional<std::int64_t> finalExit = configuration.connection.smart.finalExitId();
  if (finalExit && ids.count(*finalExit) > 0) {
    SmartRoutingSettings::Fields fields = configuration.connection.smart.fields();
    fields.finalExitId = std::nullopt;
    configuration.connection.smart = SmartRoutingSettings(fields);
  }

  const ConnectionView& view = owner.view();
  const bool affectsRunning = view.phase == ConnectionPhase::connected && usesAny(view.runtime, ids);
  // The final exit carries traffic only behind entry servers: it cannot be the only one left.
  std::optional<std::int64_t> exitLeft;
  if (configuration.connection.trafficMode == TrafficMode::smart && !configuration.connection.expert) {
    exitLeft = configuration.connection.smart.finalExitId();
  }
  // When exitLeft is empty the comparison holds for each id, so no row is left out on its account.
  const bool usableLeft = std::any_of(remaining.begin(), remaining.end(), [&](const CoreConfigData& row) {
    return active.count(row.id) > 0 && selectable(row) && row.id != exitLeft;
  });

  ServerRemoval removal;
  removal.ids = std::move(ids);
  removal.sourceId = sourceId;
  removal.manualGroupId = manualGroupId;
  removal.configuration = std::move(configuration);
  removal.expectedConfiguration = stored.encode();
  removal.affectsRunning = affectsRunning;
  // Disconnecting is needed only when the running connection loses a server and nothing can
  // replace it. Example: server 4 is running and deleted, and the only other active row, 9, is the
  // final exit in smart mode; 9 does not count, so disconnect is true.
  removal.disconnect = affectsRunning && !usableLeft;
  co_return removal;
}

// Carries out a preview the user has agreed to. The preview is computed again first: if
// subscription 3 was shown with rows 10 and 11 and a refresh has added 12, the ids differ and
// nothing is deleted.
QCoro::Task<void> ServerAssetService::remove(ServerRemoval removal) {
  const ServerRemoval fresh = co_await previewRemoval(removal.ids, removal.sourceId, removal.manualGroupId);
  if (!samePreview(fresh, removal)) throw StateError("Deletion preview changed");

  ConnectionApplyOptions options;
  options.expectedConfiguration = removal.expectedConfiguration;
  options.disconnect = removal.disconnect;
  options.allowReconnect = removal.affectsRunning;
  // Disconnecting and rebuilding the runtime exclude each other: a new runtime is prepared only
  // when servers are left to carry it.
  options.affectsRuntime = removal.affectsRunning && !removal.disconnect;
  // The rows still exist while the new runtime is prepared, so their ids have to be hidden from
  // the resolver.
  if (options.affectsRuntime) options.prepare = prepareWith({}, removal.ids);

  ConnectionCoordinator* owner = &coordinator();
  SubscriptionService* sources = &subscriptions();
  const std::set<std::int64_t> ids = removal.ids;
  const std::optional<std::int64_t> sourceId = removal.sourceId;
  const std::optional<std::int64_t> groupId = removal.manualGroupId;
  const bool affectsRunning = removal.affectsRunning;
  options.writeAssets = [owner, sources, ids, sourceId, groupId, affectsRunning](Transaction& tx) -> QCoro::Task<void> {
    // A preview that found the servers idle does not cover one that has come into use since;
    // throwing stops the deletion before any row is touched.
    if (!affectsRunning && usesAny(owner->view().runtime, ids)) {
      throw StateError("Server became active before deletion");
    }
    CoreConfigDao dao(tx);
    const std::vector<CoreConfigData> rows = co_await dao.allServerAndProviderRows();
    if (sourceId) {
      // The preview check ran outside this transaction, so the rows are compared once more with
      // the ids the user agreed to.
      if (idsOfSource(rows, *sourceId) != ids) throw StateError("Subscription changed before deletion");
      // Consent was given with the preview, so the subscription service gets a ready yes. It also
      // gets this transaction, so its deletion belongs to the same unit of work.
      auto agree = [](SubscriptionData) -> QCoro::Task<bool> { co_return true; };
      const std::int64_t deleted = co_await sources->deleteSubscription(*sourceId, agree, &tx);
      // Nothing deleted means the subscription went or changed meanwhile: the user's request
      // was not carried out, so the configuration is not stored either.
      if (deleted == 0) throw StateError("Subscription changed before deletion");
      co_return;
    }
    if (groupId) {
      ManualServerGroupDao groups(tx);
      const std::optional<ManualServerGroupData> group = co_await groups.searchRow(*groupId);
      if (!group || manualIdsOfGroup(rows, *groupId) != ids) throw StateError("Manual group changed before deletion");
      co_await groups.deleteRow(*groupId);
    }
    // Built from the rows just read, so ids that have gone meanwhile are left out, and an empty
    // set skips the delete call. For a group this also removes its member rows after the group
    // itself.
    QSet<std::int64_t> doomed;
    for (const CoreConfigData& row : rows) {
      if (ids.count(row.id) > 0) doomed.insert(row.id);
    }
    if (!doomed.isEmpty()) co_await dao.deleteRowsByIds(doomed);
  };
  const ConnectionConfiguration configuration = removal.configuration;
  // The adjusted configuration and the row deletions are handed over together, so the selection
  // and the final exit change along with the rows they refer to.
  co_await owner->apply(configuration, std::move(options));
}

}  // namespace tovik
