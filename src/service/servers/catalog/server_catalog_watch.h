#pragma once

// The live server catalogue of one listener: a new snapshot whenever the server rows, the
// manual groups, the subscriptions or the sort order change, with server-row changes throttled
// to one snapshot per window (the first at once, the rest at the window's end). Each listener
// has its own feed; destroying the watch ends it.
//
// Server rows are loaded once, in slices, and afterwards only the rows that a write changed are
// read again (through the database's server row log). Snapshots are built off the UI thread,
// so a list of many thousands of servers never holds it up; they are delivered in order.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>

#include "service/servers/catalog/server_catalog.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class QueryWatchBase;

class ServerCatalogWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kServerRowWindow{250};
  // Rows of one worker's job while the server rows are loaded (whole chunks of rows), and the
  // slices read by one statement: each statement is a round trip through the UI thread, so
  // fewer of them keep a busy machine from stretching the load.
  static constexpr std::int64_t kLoadSlice = 2 * ServerRows::kChunkRows;
  static constexpr std::int64_t kSlicesPerRead = 4;

  // bus: the source of the sort order (none: the default order, never changed).
  ServerCatalogWatch(AppDatabase& db, AppEventBus* bus, QObject* parent = nullptr,
                     std::chrono::milliseconds window = kServerRowWindow);
  ~ServerCatalogWatch() override;

  // The last delivered snapshot.
  const std::optional<ServerCatalog>& latest() const { return latest_; }

 signals:
  void snapshot(const tovik::ServerCatalog& catalog);
  void failed(std::exception_ptr error);

 private:
  using Step = std::function<ServerCatalog(const ServerCatalog&)>;
  enum class Cause { serverRows, other };

  void apply_(Step step, Cause cause);
  QCoro::Task<void> build_();
  void emit_();
  void readServerRows_(bool reset);
  QCoro::Task<void> serverRowLoop_();
  QCoro::Task<void> loadAll_();
  QCoro::Task<void> loadChanges_();

  AppDatabase& db_;
  QTimer window_;
  ServerCatalog current_;
  ServerCatalog lastEmitted_;
  std::optional<ServerCatalog> latest_;
  std::optional<ServerSortOrder> lastSort_;

  std::vector<std::pair<Step, Cause>> pending_;
  bool building_ = false;

  bool rowsReading_ = false;
  bool resetWanted_ = false;
  bool changesWanted_ = false;
  // The last full load failed: what changed since cannot be laid over it, so the next read loads all.
  bool loadFailed_ = false;
  std::int64_t position_ = 0;
  std::unique_ptr<QueryWatchBase> groups_;
  std::unique_ptr<QueryWatchBase> sources_;
};

}  // namespace tovik
