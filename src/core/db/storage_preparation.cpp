/*
 * Opens the database by running a trivial query and shares the outcome through a kept future, so
 * later callers wait for the same attempt or get its result at once.
 */
#include "core/db/storage_preparation.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <optional>

#include "core/db/app_database.h"
#include "core/errors/handled_failure_log.h"

namespace tovik {

namespace {

std::optional<QFuture<bool>>& kept() {
  static std::optional<QFuture<bool>> future;
  return future;
}

QCoro::Task<bool> prepare() {
  // Asked before the query, because opening creates the file.
  const bool wasAbsent = !QFileInfo::exists(co_await AppDatabase::databaseFile());
  co_await AppDatabase::instance().select(QStringLiteral("SELECT 1"));
  co_return wasAbsent;
}

QCoro::Task<void> attempt(std::shared_ptr<QPromise<bool>> promise) {
  std::exception_ptr failure;
  try {
    promise->addResult(co_await prepare());
  } catch (...) {
    // C++ allows no co_await inside a catch block, so the exception is carried out to the reset
    // below.
    failure = std::current_exception();
  }
  if (failure) {
    kept().reset();
    try {
      co_await AppDatabase::resetAfterOpenFailure();
    } catch (...) {
      // The check's failure is the one that explains the start-up error.
      logHandledFailure("Database reset after a failed open");
    }
    promise->setException(failure);
  }
  promise->finish();
}

}  // namespace

QCoro::Task<bool> StoragePreparation::ensureReady() {
  if (kept()) {
    const QFuture<bool> shared = *kept();
    co_return co_await shared;
  }
  auto promise = std::make_shared<QPromise<bool>>();
  const QFuture<bool> future = promise->future();
  // Kept before the attempt starts: stored afterwards, it could put back a failure that attempt()
  // had just cleared.
  kept() = future;
  promise->start();
  attempt(promise);
  co_return co_await future;
}

void StoragePreparation::forget() { kept().reset(); }

}  // namespace tovik
