#pragma once

// A readable JSON document of one subscription and all its configuration rows, for a user to
// hand to a provider or a developer. It holds the subscription address and the servers'
// credentials, so it is only made after the user confirmed a warning that says so. The age
// secret key never appears: only whether one is stored.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "core/db/sql_executor.h"
#include "core/db/subscription_row.h"
#include "l10n/app_localizations.h"

namespace tovik {

class SubscriptionDebugExport {
 public:
  // Shown the question and the warning; true lets the export go ahead.
  using Confirm = std::function<QCoro::Task<bool>(QString question, QString warning)>;

  // deviceId: the application's device id, read or created (PreferencesKey::readOrCreateHwid).
  SubscriptionDebugExport(SqlExecutor& db, std::function<QCoro::Task<QString>()> deviceId);

  // Asks first; the document (UTF-8 JSON, two-space indentation) only when confirmed, none when
  // declined. Database and device-id failures pass on.
  QCoro::Task<std::optional<QString>> exportConfirmed(SubscriptionData row, const AppLocalizations& l10n,
                                                      Confirm confirm);

 private:
  QCoro::Task<QString> document_(SubscriptionData row);

  SqlExecutor& db_;
  std::function<QCoro::Task<QString>()> deviceId_;
};

}  // namespace tovik
