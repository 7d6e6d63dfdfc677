#include "core/async/run_in_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tovik {

QThreadPool& workerPool(PoolKind kind) {
  static QThreadPool* const shortJobs = [] {
    auto* pool = new QThreadPool();
    pool->setObjectName(QStringLiteral("Short jobs"));
    return pool;
  }();
  static QThreadPool* const blockingJobs = [] {
    // Each job mostly waits, so more threads than cores are fine; the cap keeps a flood of
    // waits from starting a thread each.
    auto* pool = new QThreadPool();
    pool->setObjectName(QStringLiteral("Blocking jobs"));
    pool->setMaxThreadCount(16);
    return pool;
  }();
  static QThreadPool* const serverLists = [] {
    auto* pool = new QThreadPool();
    pool->setObjectName(QStringLiteral("Server lists"));
    pool->setMaxThreadCount(1);
    return pool;
  }();
  if (kind == PoolKind::serverLists) return *serverLists;
  return kind == PoolKind::blockingJobs ? *blockingJobs : *shortJobs;
}

namespace async_detail {

bool hasApplication() { return QCoreApplication::instance() != nullptr; }

void postToUiThread(std::function<void()> resume) {
  // The application object lives until the process ends, so a post can never target a
  // destroyed receiver; the context decides what the resumed coroutine sees.
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr) QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
}

void startInPool(PoolKind kind, std::function<void()> work) { workerPool(kind).start(std::move(work)); }

}  // namespace async_detail

}  // namespace tovik
