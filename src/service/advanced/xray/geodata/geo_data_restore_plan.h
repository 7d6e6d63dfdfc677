#pragma once

// What a restore of custom routing-data sources will do: the sources to restore, the installed
// rows that stay as they are, and the rows that differ from a source of the same name.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <QCoroTask>

#include "core/db/geo_data_row.h"
#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

namespace tovik {

struct GeoDataRestorePlan {
  std::vector<GeoDataInput> inputs;
  std::map<QString, GeoDataData> ready;  // by source name: identical, published and valid
  std::vector<GeoDataData> conflicts;    // same name ignoring case, other name, type or address
  std::int64_t pendingCount = 0;         // sources that will need a download
};

// Runs the writer on the transaction it receives, together with the caller's own writes.
using GeoDataRestoreCommit =
    std::function<QCoro::Task<void>(Transaction& transaction, GeoDataRowWriter writer, const FilesTurn& turn)>;

}  // namespace tovik
