#pragma once

// A change log of the core_config table kept in the connection's temporary storage: triggers
// note the id of every inserted, updated or deleted row. A live view of many server rows (the
// server catalogue) loads the rows once and then reads only what changed, instead of reading
// every row again after each write. The log lives as long as the connection; entries that no
// reader still needs are dropped after writes.

#include <QCoroTask>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/db/active_server_condition.h"
#include "core/db/core_config_row.h"
#include "core/db/core_config_slice.h"
#include "core/db/sql_result.h"

namespace tovik {

class AppDatabase;

class ServerRowLog : public QObject {
  Q_OBJECT

 public:
  // The database's log, made on first request (a child of the database).
  static ServerRowLog& of(AppDatabase& db);

  struct Changes {
    std::int64_t position = 0;          // read up to here
    std::vector<CoreConfigData> rows;   // changed rows that are active servers now, by id
    std::vector<std::int64_t> removed;  // changed ids that are no active server any more
  };

  // Creates the log and its triggers once; later calls return at once.
  QCoro::Task<void> install();
  // The newest entry; changes after it are read with changesSince.
  QCoro::Task<std::int64_t> position();
  // Active servers with an id above afterId, by id, at most slices * rowsPerSlice of them, packed
  // as they are stepped into slices of rowsPerSlice rows (the last may be short; none when no row
  // is left): one statement for many rows, whose records a reader makes on workers, a slice each.
  QCoro::Task<std::vector<CoreConfigSlice>> activeServerSlicesAfter(std::int64_t afterId, std::int64_t rowsPerSlice,
                                                                    std::int64_t slices);
  // The same rows, each slice handed to `take` on the database's worker as soon as its last row
  // is stepped, so that a reader makes its records elsewhere while the statement steps on. `take` may wait (to bound
  // the slices a reader holds); it must not wait for this database. Gives how many rows were read and the last id.
  struct SlicesRead {
    std::size_t rows = 0;
    std::int64_t lastId = 0;
  };
  QCoro::Task<SlicesRead> activeServerSlicesAfter(std::int64_t afterId, std::int64_t rowsPerSlice, std::int64_t slices,
                                                  std::function<void(CoreConfigSlice slice)> take);
  // Every row noted after the position, read as it is now, in one statement.
  QCoro::Task<Changes> changesSince(std::int64_t position);

  struct Touch {
    std::int64_t position = 0;  // read up to here (the given one when nothing was noted)
    bool touched = false;
  };
  // Whether a row noted after the position matches `condition` now (it names the row "row") or
  // is one of `ids` (a row that matched before), without reading the rows that did not change.
  QCoro::Task<Touch> touchesSince(std::int64_t position, SqlCondition condition, std::vector<std::int64_t> ids);

  // Readers say up to where they have read; entries every reader has read are dropped.
  void hold(const void* reader, std::int64_t position);
  void release(const void* reader);

 private:
  explicit ServerRowLog(AppDatabase& db);
  QCoro::Task<void> prune_();

  AppDatabase& db_;
  std::shared_ptr<bool> installed_ = std::make_shared<bool>(false);
  bool pruning_ = false;
  std::map<const void*, std::int64_t> readers_;
};

}  // namespace tovik
