#include "core/async/launch.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <stdexcept>

#include "core/async/cancellation_signal.h"
#include "core/async/completion.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "support/log_capture.h"
#include "support/settle.h"

namespace tovik {
namespace {

using test::LogCapture;
using test::settle;

QCoro::Task<void> failAfter(std::shared_ptr<Completion> gate, std::exception_ptr failure) {
  co_await gate->wait();
  std::rethrow_exception(failure);
}

struct FailureCase {
  const char* name;
  std::exception_ptr failure;
  bool logged;
};

TEST(LaunchTest, CancellationsAreSilentAndOtherFailuresAreLoggedWithTypeAndText) {
  const FailureCase cases[] = {
      {"cancelled wait", std::make_exception_ptr(CancelledError()), false},
      {"cancelled failure", std::make_exception_ptr(AppFailure(FailureCategory::conflict, "cancelled")), false},
      {"cancelled download", std::make_exception_ptr(HttpClientError(HttpClientErrorKind::cancel)), false},
      {"state error", std::make_exception_ptr(StateError("queue refused the job")), true},
      {"app failure", std::make_exception_ptr(AppFailure(FailureCategory::storage, "diskFull")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    QObject context;
    auto gate = Completion::create();
    launch(&context, QStringLiteral("Save image"), failAfter(gate, c.failure));
    gate->set();
    settle();
    const QStringList lines = log.linesWith(QStringLiteral("Save image failed:"));
    if (!c.logged) {
      EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
      continue;
    }
    ASSERT_EQ(lines.size(), 1);
    if (std::string(c.name) == "state error") {
      EXPECT_TRUE(lines[0].contains(QStringLiteral("StateError"))) << lines[0].toStdString();
      EXPECT_TRUE(lines[0].contains(QStringLiteral("queue refused the job"))) << lines[0].toStdString();
    } else {
      EXPECT_TRUE(lines[0].contains(QStringLiteral("AppFailure"))) << lines[0].toStdString();
      EXPECT_TRUE(lines[0].contains(QStringLiteral("diskFull"))) << lines[0].toStdString();
    }
  }
}

TEST(LaunchTest, AFailureAfterTheContextWentIsDroppedAndTheTaskIsNotLeftWaiting) {
  LogCapture log;
  auto gate = Completion::create();
  auto ended = std::make_shared<bool>(false);
  {
    QObject context;
    launch(&context, QStringLiteral("Load"), [gate, ended]() -> QCoro::Task<void> {
      co_await gate->wait();
      *ended = true;
      throw StateError("late failure");
    });
  }
  settle();
  gate->set();
  settle();
  EXPECT_TRUE(*ended);
  EXPECT_TRUE(log.linesWith(QStringLiteral("Load failed")).isEmpty());
}

TEST(LaunchTest, TheCallableLivesUntilItsTaskEnds) {
  QObject context;
  auto gate = Completion::create();
  auto seen = std::make_shared<int>(0);
  auto captured = std::make_shared<int>(42);
  launch(&context, QStringLiteral("Count"), [gate, seen, captured]() -> QCoro::Task<void> {
    co_await gate->wait();
    *seen = *captured;  // reads a capture after the wait
  });
  settle();
  gate->set();
  settle();
  EXPECT_EQ(*seen, 42);
}

TEST(LaunchTest, WithoutAContextTheFailureIsStillLogged) {
  LogCapture log;
  auto gate = Completion::create();
  launch(nullptr, QStringLiteral("Detached"), failAfter(gate, std::make_exception_ptr(std::runtime_error("boom"))));
  gate->set();
  settle();
  ASSERT_EQ(log.linesWith(QStringLiteral("Detached failed:")).size(), 1);
  EXPECT_TRUE(log.linesWith(QStringLiteral("Detached failed:"))[0].contains(QStringLiteral("boom")));
}

TEST(LaunchTest, AddressesInTheLoggedTextLoseTheirTokensAndKeys) {
  LogCapture log;
  const std::exception_ptr failures[] = {
      std::make_exception_ptr(std::runtime_error(
          "GET https://sub.example.com/path?token=s3cr3t failed; link vless://0b9d2e4f-key@198.51.100.7:443?pbk=PUBKEY#n")),
      std::make_exception_ptr(StateError("refused https://alice:hunter2@example.org/feed?key=abc")),
  };
  for (const auto& failure : failures) {
    auto gate = Completion::create();
    launch(nullptr, QStringLiteral("Refresh"), failAfter(gate, failure));
    gate->set();
    settle();
  }
  const QStringList lines = log.linesWith(QStringLiteral("Refresh failed:"));
  ASSERT_EQ(lines.size(), 2);
  for (const QString& line : lines) {
    for (const char* secret : {"s3cr3t", "0b9d2e4f-key", "PUBKEY", "alice", "hunter2", "key=abc"}) {
      EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    }
    EXPECT_TRUE(line.contains(QStringLiteral("[redacted]"))) << line.toStdString();
  }
  // The type and the rest of the text stay readable.
  EXPECT_TRUE(lines[0].contains(QStringLiteral("https://sub.example.com/path?[redacted]"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("StateError"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("refused"))) << lines[1].toStdString();
}

}  // namespace
}  // namespace tovik
