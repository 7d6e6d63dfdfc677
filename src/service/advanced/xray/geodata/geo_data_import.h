#pragma once

// A draft of custom routing-data sources: downloaded and indexed in a private stage, then
// published together with rows that the holder writes in its own transaction.

#include <QCoroTask>
#include <functional>

#include "service/advanced/xray/geodata/geo_data_file_queue.h"

namespace tovik {

class Transaction;

// Writes the draft's source rows; run it on the transaction that holds the caller's own writes.
using GeoDataRowWriter = std::function<QCoro::Task<void>(Transaction&)>;
// Opens a transaction of its own, runs the writer in it with its own writes, and returns once
// that transaction has committed. Routing-data reads it makes go through the turn it receives.
using GeoDataImportCommit = std::function<QCoro::Task<void>(GeoDataRowWriter writer, const FilesTurn& turn)>;

class GeoDataImport {
 public:
  virtual ~GeoDataImport() = default;

  // Publishes the files, runs `commit`, and checks that the rows are there. When anything fails
  // the published files are taken back and the draft can be saved again.
  virtual QCoro::Task<void> save(GeoDataImportCommit commit) = 0;
  // Drops the draft; its holder calls it once done, saved or not.
  virtual QCoro::Task<void> dispose() = 0;
};

}  // namespace tovik
