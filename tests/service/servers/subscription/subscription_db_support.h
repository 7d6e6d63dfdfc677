#pragma once

// A database on a temporary file for the subscription tests, with a stand-in secret protector
// (age keys are stored protected), and a wait for watches to deliver.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/interfaces/secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik::test {

// Reverses the bytes behind a tag, so a test can tell protected text from clear text.
class ReversingProtector : public SecretProtector {
 public:
  QByteArray protect(const QByteArray& clear) override {
    QByteArray sealed = clear;
    std::reverse(sealed.begin(), sealed.end());
    return QByteArrayLiteral("sealed:") + sealed;
  }
  std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) override {
    if (!protectedBytes.startsWith("sealed:")) return std::nullopt;
    QByteArray clear = protectedBytes.mid(7);
    std::reverse(clear.begin(), clear.end());
    return clear;
  }
};

// Lets the event loop run until the condition holds (watches deliver through it); false when
// it still does not hold after a generous while.
inline bool settle(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(10000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class SubscriptionDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<ReversingProtector>());
    db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  }
  void TearDown() override {
    if (db_) run(db_->close());
  }

  AppDatabase& db() { return *db_; }

  std::int64_t addSubscription(const QString& name, const QString& url) {
    SubscriptionDao dao(*db_);
    return run(dao.insertRow(SubscriptionCompanion::insert(name, url, QDateTime::currentDateTime())));
  }
  std::int64_t addServer(const QString& name, std::int64_t subId, const QString& type = QStringLiteral("outbound"),
                         std::optional<QString> data = QStringLiteral("e30=")) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(name, type, QString(), 9000, subId);
    row.data = data;
    CoreConfigDao dao(*db_);
    return run(dao.insertRow(row));
  }

  TempDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace tovik::test
