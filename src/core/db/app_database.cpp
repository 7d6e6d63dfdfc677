#include "core/db/app_database.h"

#include <sqlite3.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>
#include <vector>

#include "core/db/age_key_protection.h"
#include "core/db/schema_migrator.h"
#include "core/errors/errors.h"
#include "core/tools/private_files.h"

namespace tovik {

struct AppDatabase::WorkerState {
  QString file;
  std::unique_ptr<SqliteConnection> connection;
  std::exception_ptr failure;  // a failed creation or upgrade, repeated to every statement
  bool closed = false;
};

namespace {

std::optional<QString>& directoryOverride() {
  static std::optional<QString> directory;
  return directory;
}

// The process-wide slot, and the instances it held before: a reset closes an instance but
// keeps the object, so a caller still holding a reference gets an error and never a crash.
std::unique_ptr<AppDatabase>& slot() {
  static std::unique_ptr<AppDatabase> instance;
  return instance;
}
std::vector<std::unique_ptr<AppDatabase>>& retired() {
  static std::vector<std::unique_ptr<AppDatabase>> instances;
  return instances;
}

void setTemporaryDirectoryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const QString path = QDir::tempPath();
    if (path.isEmpty()) return;
    sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(path).toUtf8().constData());
  });
}

}  // namespace

void AppDatabase::openOnWorker(WorkerState& state) {
  setTemporaryDirectoryOnce();
  const QString folder = QFileInfo(state.file).absolutePath();
  if (!makePrivateFolder(folder)) throw FileSystemError("Cannot create the database folder", folder.toStdString());
  // A file an earlier version made open to every local account is narrowed before it is read;
  // SQLite gives its journal the database file's access rights.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) narrowToOwner(state.file + QLatin1String(suffix));
  auto connection = std::make_unique<SqliteConnection>(state.file);
  // Deleted rows hold subscription addresses and sealed keys: overwrite them instead of leaving
  // them readable in free pages, whatever default the SQLite library was built with.
  connection->execute(QStringLiteral("PRAGMA secure_delete = ON"));
  try {
    SchemaMigrator::migrate(*connection);
  } catch (...) {
    state.failure = std::current_exception();
    throw;
  }
  // Plain keys of older files are protected at every opening until none is left: an upgrade
  // cut short or a protector that failed once must not leave them in the clear for good.
  AgeKeyProtection::protectStoredPlainKeys(*connection);
  state.connection = std::move(connection);
}

AppDatabase::AppDatabase(QString file)
    : SqlExecutor(QStringLiteral("database ") + QFileInfo(file).fileName(), this),
      file_(std::move(file)),
      state_(std::make_shared<WorkerState>()),
      worker_(std::make_unique<SqlWorker>()) {
  state_->file = file_;
}

AppDatabase::~AppDatabase() {
  // Ends the worker after its queued jobs; the connection closes with the last reference.
  worker_->stop();
}

AppDatabase& AppDatabase::instance() {
  auto& current = slot();
  if (!current) current.reset(new AppDatabase(defaultFile()));
  return *current;
}

std::unique_ptr<AppDatabase> AppDatabase::createForFile(const QString& file) {
  return std::unique_ptr<AppDatabase>(new AppDatabase(file));
}

void AppDatabase::setDirectoryOverride(std::optional<QString> directory) { directoryOverride() = std::move(directory); }

QString AppDatabase::defaultFile() {
  const QString folder =
      directoryOverride().value_or(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  return QDir(folder).filePath(QStringLiteral("db.sqlite"));
}

QCoro::Task<QString> AppDatabase::databaseFile() { co_return defaultFile(); }

QCoro::Task<void> AppDatabase::resetAfterOpenFailure() {
  if (!slot()) co_return;
  AppDatabase* closing = slot().get();
  std::exception_ptr failure;
  try {
    co_await closing->close();
  } catch (...) {
    failure = std::current_exception();
  }
  // An instance created by another caller meanwhile is kept.
  if (slot().get() == closing) {
    retired().push_back(std::move(slot()));
    emit slotEvents().instanceReset();
  }
  if (failure) std::rethrow_exception(failure);
}

void AppDatabase::shutDownProcessInstance() {
  if (!slot()) return;
  AppDatabase& ending = *slot();
  ending.closed_ = true;
  // The worker runs what is queued and ends; its thread is gone before the connection closes.
  ending.worker_->stop();
  ending.state_->closed = true;
  ending.state_->connection.reset();
  // Watches are not told: they stay on the closed instance instead of opening a new one.
  retired().push_back(std::move(slot()));
}

AppDatabaseSlotEvents& AppDatabase::slotEvents() {
  static AppDatabaseSlotEvents events;
  return events;
}

bool AppDatabase::isProcessInstance() const { return slot().get() == this; }

QCoro::Task<void> AppDatabase::close() {
  AsyncMutex::Acquire acquire = gate().lock(TaskTag::make(QStringLiteral("closing ") + executorName()));
  AsyncMutex::Lock hold = co_await acquire;
  if (closed_) co_return;  // closing twice is harmless
  closed_ = true;
  std::function<void()> closing = [state = state_] {
    state->closed = true;
    state->connection.reset();
  };
  WorkerCall<void> call(*worker_, this, std::move(closing));
  co_await call;
  worker_->stop();
}

WorkerCall<void> AppDatabase::callWorker(std::function<void(SqliteConnection&)> job,
                                         std::optional<CancellationSignal> cancel, bool expectIdle) {
  auto state = state_;
  return WorkerCall<void>(
      *worker_, this,
      [state, job = std::move(job), expectIdle] {
        if (state->closed) throw StateError("The database is closed");
        if (state->failure) std::rethrow_exception(state->failure);
        if (!state->connection) openOnWorker(*state);
        std::exception_ptr failure;
        try {
          job(*state->connection);
        } catch (...) {
          failure = std::current_exception();
        }
        if (expectIdle && state->connection->inTransaction()) {
          // Closing rolls the open transaction back; the next job opens the file again.
          qWarning().noquote() << "Database connection left inside a transaction; closing it";
          state->connection.reset();
        }
        if (failure) std::rethrow_exception(failure);
      },
      std::move(cancel));
}

void AppDatabase::noteWritten(const QSet<QString>& tables) { emit tablesUpdated(tables); }

}  // namespace tovik
