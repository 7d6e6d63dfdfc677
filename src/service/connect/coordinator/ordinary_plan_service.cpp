#include "service/connect/coordinator/ordinary_plan_service.h"

#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/errors/errors.h"
#include "service/connect/resolver/resolved_server.h"

namespace tovik {

namespace {
const QString kPlanProviderType = QStringLiteral("Remnawave");
}

QCoro::Task<bool> OrdinaryPlanService::provider(ServerSelection selection) {
  if (selection.kind != SelectionKind::server || !selection.id) co_return false;
  CoreConfigDao dao(db_);
  const auto row = co_await dao.searchRow(*selection.id);
  const bool result = row.has_value() && row->type == kPlanProviderType;
  co_return result;
}

QCoro::Task<bool> OrdinaryPlanService::ordinary(ServerSelection selection) {
  switch (selection.kind) {
    case SelectionKind::automatic: co_return true;
    case SelectionKind::source: {
      const std::int64_t id = selection.id.value_or(0);
      if (id == 0) co_return true;
      SubscriptionDao dao(db_);
      const auto row = co_await dao.searchRow(id);
      const bool result = row.has_value() && row->mode == QStringLiteral("appManaged");
      co_return result;
    }
    case SelectionKind::server: {
      if (!selection.id) co_return false;
      CoreConfigDao dao(db_);
      const auto row = co_await dao.searchActiveOutboundRow(*selection.id);
      if (!row) co_return false;
      try {
        (void)ResolvedServer::fromRow(*row);
      } catch (const FormatError&) {
        co_return false;
      }
      co_return true;
    }
  }
  co_return false;
}

QCoro::Task<ConnectionConfiguration> OrdinaryPlanService::retain(ConnectionConfiguration stored,
                                                                 ConnectionConfiguration next) {
  std::optional<ServerSelection> remembered = stored.connection.rememberedOrdinarySelection;
  if (!next.connection.expert) {
    const ServerSelection nextSelection = next.connection.selection;
    const ServerSelection storedSelection = stored.connection.selection;
    const bool nextIsProvider = co_await provider(nextSelection);
    if (!nextIsProvider) {
      if (nextSelection != storedSelection) {
        const bool nextIsOrdinary = co_await ordinary(nextSelection);
        if (nextIsOrdinary) remembered = nextSelection;
      }
    } else {
      const bool storedIsProvider = co_await provider(storedSelection);
      if (!storedIsProvider) {
        const bool storedIsOrdinary = co_await ordinary(storedSelection);
        if (storedIsOrdinary) remembered = storedSelection;
      }
    }
  }
  Json json = next.connection.toJson();
  if (remembered) {
    json["rememberedOrdinarySelection"] = remembered->toJson();
  } else {
    json.erase("rememberedOrdinarySelection");
  }
  ConnectionConfiguration result;
  result.connection = ConnectionSettings::fromJson(json);
  result.policy = next.policy;
  co_return result;
}

QCoro::Task<bool> OrdinaryPlanService::usesProviderConfiguration(SqlExecutor& database, ConnectionSettings settings,
                                                                 std::optional<ConnectionRuntime> runtime) {
  if (runtime && runtime->profile()) co_return true;
  if (settings.expert || settings.selection.kind != SelectionKind::server || !settings.selection.id) co_return false;
  CoreConfigDao dao(database);
  const auto row = co_await dao.searchActiveServerRow(*settings.selection.id);
  const bool result = row.has_value() && row->type == kPlanProviderType;
  co_return result;
}

}  // namespace tovik
