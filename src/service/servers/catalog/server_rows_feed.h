#pragma once

// The active server rows of one database, for every catalogue watch over it: loaded once, in
// slices, and afterwards kept up to date with only the rows a write changed (read through the
// database's server row log). Each watch lays its own groups, sources and order over the same
// rows, so the window's lists and the tray share one copy of a hundred thousand servers instead
// of loading and holding one each.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "service/servers/catalog/server_catalog.h"

namespace tovik {

class AppDatabase;
class ServerRowLog;

class ServerRowsFeed : public QObject {
  Q_OBJECT

 public:
  // The database's feed, made on first request and shared while anyone holds it; the last
  // holder to let go ends it (and its reading).
  static std::shared_ptr<ServerRowsFeed> of(AppDatabase& db);
  // Rows of one worker's job while the server rows are loaded (whole chunks of rows), and the
  // slices read by one statement: each statement is a round trip through the UI thread, so
  // fewer of them keep a busy machine from stretching the load.
  static constexpr std::int64_t kLoadSlice = ServerRows::kChunkRows;
  static constexpr std::int64_t kSlicesPerRead = 8;
  // Slices of the first load held at once between the database's worker and the workers that
  // make their rows (each with its rows' documents).
  static constexpr int kSlicesInFlight = 4;

  ~ServerRowsFeed() override;

  // The rows read so far, as a catalogue of rows only; none before the first load has ended.
  const std::optional<ServerCatalog>& rows() const { return rows_; }

 signals:
  void rowsChanged(const tovik::ServerCatalog& rows);
  void failed(std::exception_ptr error);

 private:
  explicit ServerRowsFeed(AppDatabase& db);

  void read_(bool reset);
  QCoro::Task<void> readLoop_();
  QCoro::Task<void> loadAll_();
  QCoro::Task<void> loadChanges_();
  void publish_(ServerCatalog rows);

  AppDatabase& db_;
  // The log may go first when the database takes its children down.
  QPointer<ServerRowLog> log_;
  std::optional<ServerCatalog> rows_;
  bool reading_ = false;
  bool resetWanted_ = false;
  bool changesWanted_ = false;
  // The last full load failed: what changed since cannot be laid over it, so the next read loads all.
  bool loadFailed_ = false;
  std::int64_t position_ = 0;
};

}  // namespace tovik
