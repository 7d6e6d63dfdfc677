#include "service/servers/assets/server_asset_service.h"

#include <QByteArray>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/transaction.h"
#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/ping/ping_service.h"

namespace tovik {

namespace {

const QString kOutbound = QStringLiteral("outbound");
const QString kProvider = QStringLiteral("Remnawave");

}  // namespace

ServerAssetService::ServerAssetService()
    : ServerAssetService(AppDatabase::instance(), [](std::vector<std::int64_t> ids) {
        PingService::instance().schedulePingConfigIds(std::move(ids));
      }) {}

ServerAssetService::ServerAssetService(SqlExecutor& database, SchedulePings schedulePings)
    : db_(database), schedulePings_(std::move(schedulePings)) {}

bool ServerAssetService::healthy(const CoreConfigData& row) {
  return row.type == kOutbound && row.delay >= 0 && row.delay != 9000 && row.delay != 10000 && row.delay != 11000;
}

QCoro::Task<ServerEditDraft> ServerAssetService::load(std::int64_t id) {
  CoreConfigDao dao(db_);
  const std::optional<CoreConfigData> row = co_await dao.searchRow(id);
  if (!row || row->type != kOutbound) throw FormatError("Server no longer exists");
  ServerEditDraft draft{*row, QString()};
  try {
    draft.text = QString::fromStdString(writeJsonIndented(readOutboundFromDbData(row->data, row->name)));
  } catch (const FormatError&) {
    if (!row->data) {
      draft.text = QStringLiteral("{}");
    } else {
      const QByteArray bytes = QByteArray::fromBase64(row->data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      draft.text = QString::fromUtf8(bytes);
    }
  }
  co_return draft;
}

QCoro::Task<std::int64_t> ServerAssetService::copyLocal(CoreConfigData row, QString suffix) {
  const std::int64_t sourceId = row.id;
  auto body = [sourceId, suffix](Transaction& tx) -> QCoro::Task<std::int64_t> {
    CoreConfigDao dao(tx);
    const std::optional<CoreConfigData> current = co_await dao.searchRow(sourceId);
    if (!current || current->type != kOutbound) throw FormatError("Server no longer exists");
    Json outbound = readOutboundFromDbData(current->data, current->name);
    outbound["tag"] = outboundDisplayName(outbound) + " \u00B7 " + suffix.toStdString();
    CoreConfigCompanion companion = outboundCompanion(outbound);
    companion.favorite = false;
    const std::int64_t id = co_await dao.insertAssetRow(std::move(companion));
    co_return id;
  };
  const std::int64_t id = co_await db_.transaction(std::move(body));
  if (schedulePings_) schedulePings_({id});
  co_return id;
}

QCoro::Task<void> ServerAssetService::favorite(std::int64_t id, bool flag) {
  CoreConfigDao dao(db_);
  std::optional<CoreConfigData> row = co_await dao.searchRow(id);
  if (!row || (row->type != kOutbound && row->type != kProvider)) co_return;
  row->favorite = flag;
  co_await dao.updateRow(*row);
}

}  // namespace tovik
