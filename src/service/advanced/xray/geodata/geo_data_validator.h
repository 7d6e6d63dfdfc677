#pragma once

// The check of the form that adds a custom routing-data source: the first rule the name or
// address breaks, as a message of the catalogue.

#include <QCoroTask>
#include <QString>
#include <utility>

#include "core/db/app_database.h"
#include "l10n/app_localizations.h"

namespace tovik {

class GeoDataValidator {
 public:
  // (true, "") when the source may be added, else (false, message). Only a failure to read the
  // source rows is raised.
  static QCoro::Task<std::pair<bool, QString>> validate(const AppLocalizations& messages, AppDatabase& database,
                                                        QString name, QString url);
};

}  // namespace tovik
