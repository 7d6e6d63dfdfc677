#pragma once

// The live server catalogue of one listener: a new snapshot whenever the server rows, the
// manual groups, the subscriptions or the sort order change, with server-row changes throttled
// to one snapshot per window (the first at once, the rest at the window's end). Each listener
// has its own feed; destroying the watch ends it.
//
// The server rows come from the database's shared feed (every watch over one database lays its
// own groups, sources and order over the same rows). Snapshots are built off the UI thread, so a
// list of many thousands of servers never holds it up; they are delivered in order.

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
#include "service/servers/catalog/server_rows_feed.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class QueryWatchBase;

class ServerCatalogWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kServerRowWindow{250};
  static constexpr std::int64_t kLoadSlice = ServerRowsFeed::kLoadSlice;
  static constexpr std::int64_t kSlicesPerRead = ServerRowsFeed::kSlicesPerRead;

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

  std::shared_ptr<ServerRowsFeed> feed_;
  QTimer window_;
  ServerCatalog current_;
  ServerCatalog lastEmitted_;
  std::optional<ServerCatalog> latest_;
  std::optional<ServerSortOrder> lastSort_;

  std::vector<std::pair<Step, Cause>> pending_;
  bool building_ = false;
  bool rowsKnown_ = false;  // the server rows have been read once
  std::unique_ptr<QueryWatchBase> groups_;
  std::unique_ptr<QueryWatchBase> sources_;
};

}  // namespace tovik
