#include "service/connect/raw_editor/raw_editor_service.h"

#include <QString>
#include <algorithm>
#include <memory>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/coordinator/connection_asset_editing.h"
#include "service/connect/raw_editor/raw_editor_exception.h"
#include "service/connect/raw_editor/xray_raw_db.h"

namespace tovik {

namespace {

const QString kRawType = QStringLiteral("raw");

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool runsRaw(const ConnectionConfiguration& configuration, std::int64_t id) {
  return configuration.connection.expert && configuration.connection.rawId == id;
}

std::optional<int> portOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const int port = QString::fromStdString(*text).trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return port;
}

// The options under which the stored and the edited configuration are compared: the running
// core's ports where it has them, spare ports that differ from them otherwise.
RuntimeOptions comparisonOptions(const ConnectionConfiguration& stored,
                                 const std::optional<ConnectionRuntime>& runtime) {
  std::optional<int> metrics;
  std::optional<int> socks;
  if (runtime) {
    metrics = portOf(runtime->request().metricsPort);
    socks = portOf(runtime->request().socksPort);
  }
  std::vector<int> spare{65534, 65535, 65533};
  const auto take = [&](std::optional<int>& port) {
    if (port) return;
    for (auto it = spare.begin(); it != spare.end(); ++it) {
      if (*it != metrics.value_or(0) && *it != socks.value_or(0)) {
        port = *it;
        spare.erase(it);
        return;
      }
    }
  };
  take(metrics);
  take(socks);
  const PlatformPolicy& policy = stored.policy;
  RuntimeOptions::Fields f;
  f.platform = runtime ? runtime->platform() : ConnectionPlatform::windows;
  f.sessionDirectory = AppHostApi::instance().vpnConstants().runDir().toStdString();
  f.metricsPort = *metrics;
  f.socksPort = *socks;
  f.ipv6 = policy.ipv6Enabled();
  f.tunDnsIpv4Address = policy.dnsIpv4Address();
  f.tunDnsIpv6Address = policy.dnsIpv6Address();
  f.interfaceName = policy.xrayOutboundInterfaceName();
  // A blank choice follows the default route at each start; both sides of the comparison only
  // need the same name, and a blank one would make every edit look like a change.
  if (QString::fromStdString(f.interfaceName).trimmed().isEmpty()) f.interfaceName = "default-route";
  f.logEnabled = policy.logEnabled();
  f.logLevel = policy.logLevel();
  f.dnsLog = policy.recordDns();
  f.maskAddress = policy.maskAddress();
  f.lanProxyEnabled = false;
  f.logFilesSupported = true;
  f.windowsMode = WindowsMode::exe;
  return RuntimeOptions(f);
}

}  // namespace

RawEditorService::RawEditorService() : RawEditorService(Dependencies{}) {}

RawEditorService::RawEditorService(Dependencies dependencies)
    : db_(dependencies.database ? *dependencies.database : AppDatabase::instance()),
      coordinator_(dependencies.coordinator ? *dependencies.coordinator : ConnectionCoordinator::instance()),
      validate_(std::move(dependencies.validate)),
      preparation_(std::move(dependencies.preparation)) {}

const std::string& RawEditorService::templateText() {
  static const std::string text = "{\n  \"outbounds\": []\n}";
  return text;
}

ParsedRawConfiguration RawEditorService::namedConfiguration(const std::string& name, const std::string& text) {
  const std::string trimmedName = trimmed(name);
  const std::u32string points = QString::fromStdString(trimmedName).toStdU32String();
  if (points.empty() || points.size() > std::size_t(kMaxNameLength)) throw RawEditorException("name");
  return XrayRawValidator::normalize(text, trimmedName);
}

QCoro::Task<RawEditorDraft> RawEditorService::load(std::optional<std::int64_t> id) {
  if (!id) co_return RawEditorDraft{std::nullopt, "", templateText()};
  const std::optional<CoreConfigData> row = co_await CoreConfigDao(db_).searchRow(*id);
  if (!row || row->type != kRawType) throw RawEditorException("missing");
  co_return RawEditorDraft{row, row->name.toStdString(), XrayRawDb::readFromDbData(*row)};
}

QCoro::Task<std::optional<std::int64_t>> RawEditorService::save(
    RawEditorDraft draft, std::function<QCoro::Task<bool>()> confirmReconnect,
    std::function<QCoro::Task<void>(GeoDataImportCommit)> imported) {
  const ParsedRawConfiguration configuration = namedConfiguration(draft.name, draft.text);
  const std::string text = configuration.source.text;
  const std::string name = trimmed(draft.name);

  if (!draft.row) {
    const std::vector<CoreConfigData> raws = co_await CoreConfigDao(db_).allRawRowsWithData();
    if (raws.size() > 2) throw RawEditorException("limit");
  }

  const ConnectionConfiguration stored = co_await ConnectionAssetEditing::readForEditing(coordinator_);
  const ConnectionView view = coordinator_.view();
  const std::optional<ConnectionRuntime> runtime = view.runtime;

  if (draft.row && runtime && runsRaw(runtime->configuration(), draft.row->id) && !runsRaw(stored, draft.row->id)) {
    throw RawEditorException("changed");
  }
  bool affectsRuntime = draft.row && runsRaw(stored, draft.row->id);
  if (affectsRuntime && view.phase == ConnectionPhase::connected) {
    try {
      const RuntimeOptions options = comparisonOptions(stored, runtime);
      const Json before = ConnectionCompiler::rawSemanticJson(
          ConnectionCompiler::parseRawJson(XrayRawDb::readFromDbData(*draft.row)), options);
      const Json after = ConnectionCompiler::rawSemanticJson(configuration.source.parsed, options);
      affectsRuntime = before != after;
    } catch (const FormatError&) {
      affectsRuntime = true;
    }
  }

  ConnectionAssetEditing::Edit edit;
  edit.configuration = stored;
  edit.affectsRuntime = affectsRuntime;
  edit.confirmReconnect = std::move(confirmReconnect);
  edit.imported = std::move(imported);

  ConnectionCoordinator* coordinator = &coordinator_;
  if (affectsRuntime) {
    SqlExecutor* db = &db_;
    const auto dependencies = preparation_;
    edit.prepare = [db, coordinator, dependencies, text](
                       ConnectionConfiguration next,
                       std::optional<CancellationSignal> cancelled) -> QCoro::Task<ConnectionRuntime> {
      ConnectionPreparation::Dependencies d = dependencies ? dependencies() : ConnectionPreparation::Dependencies{};
      // The routing-data check joins the file-queue turn the command holds.
      auto preparation = std::make_shared<ConnectionPreparation>(*db, coordinator->filesTurn(), std::move(d));
      auto report = [coordinator](const QSet<std::int64_t>& ids) { coordinator->reportResolvedNodes(ids); };
      ConnectionPreparation::Drafts drafts;
      drafts.raw = text;
      co_return co_await preparation->prepare(std::move(next), std::move(cancelled), std::move(report),
                                              std::move(drafts));
    };
  }

  const Validate validate = validate_;
  edit.validateAssets = [validate, configuration, text, coordinator]() -> QCoro::Task<void> {
    if (validate) {
      co_await validate(text);
      co_return;
    }
    co_await XrayRawValidator::validateParsed(configuration, {}, coordinator->filesTurn());
  };

  auto result = std::make_shared<std::optional<std::int64_t>>();
  const std::optional<CoreConfigData> original = draft.row;
  edit.write = [original, name, text, result](Transaction& tx) -> QCoro::Task<void> {
    CoreConfigDao rows(tx);
    if (!original) {
      *result = co_await rows.insertAssetRow(XrayRawDb::configCompanion(name, text));
      co_return;
    }
    const std::optional<CoreConfigData> now = co_await rows.searchRow(original->id);
    if (!now || now->type != kRawType || now->data != original->data || now->name != original->name) {
      throw RawEditorException("changed");
    }
    CoreConfigData updated = *now;
    updated.data = XrayRawDb::encodeData(text);
    updated.name = QString::fromStdString(name);
    if (!co_await rows.updateRow(updated)) throw RawEditorException("missing");
    *result = original->id;
  };

  const bool saved = co_await ConnectionAssetEditing::saveEditedAsset(coordinator_, std::move(edit));
  if (!saved) co_return std::nullopt;
  const std::optional<std::int64_t> id = *result;
  co_return id;
}

}  // namespace tovik
