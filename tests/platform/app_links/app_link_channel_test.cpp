// The single-instance socket: hand-over in order and as UTF-8, refusal of other users, limits,
// stale sockets, and two real Tovik processes.

#include "platform/posix/app_links/app_link_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QtConcurrent>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/program_home.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

// Runs the blocking hand-over on a worker while this thread serves the socket.
bool handOverFromWorker(const QString& path, const QStringList& arguments) {
  // The hand-over blocks until it is done, and the server can only answer while this thread runs
  // its event loop. Called directly here, it would keep the server from ever replying. The lambda
  // copies the path and arguments, so the worker shares nothing with the caller.
  QFuture<bool> future = QtConcurrent::run([path, arguments] { return handOverToRunningInstance(path, arguments); });
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return future.result();
}

TEST(AppLinks, ArgumentsArriveInOrderAsUtf8) {
  test::TempDir dir;
  AppLinkServer server(dir.file("links"));
  ASSERT_TRUE(server.listen());
  QSignalSpy received(&server, &AppLinkServer::argumentsReceived);
  // The empty string sits between two others, so losing it would shift the list. The Arabic-script
  // text checks the encoding, and the last argument of 262144 characters checks that a long
  // message is put together whole.
  const QStringList arguments = {QStringLiteral("tovik://import?data=a+b"), QString(),
                                 QStringLiteral("\u0633\u0644\u0627\u0645"), QString(262144, QLatin1Char('x'))};
  EXPECT_TRUE(handOverFromWorker(server.socketPath(), arguments));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0][0].toStringList(), arguments);

  // A start without arguments still hands over (the window comes forward).
  EXPECT_TRUE(handOverFromWorker(server.socketPath(), {}));
  ASSERT_EQ(received.size(), 2);
  EXPECT_TRUE(received[1][0].toStringList().isEmpty());
}

TEST(AppLinks, OtherUsersAreRefused) {
  test::TempDir dir;
  // A listener that expects another user sees this process as a stranger.
  AppLinkServer server(dir.file("links"), ::getuid() + 1);
  ASSERT_TRUE(server.listen());
  QSignalSpy received(&server, &AppLinkServer::argumentsReceived);
  QSignalSpy refused(&server, &AppLinkServer::peerRefused);
  // The sender runs as getuid() while the server expects getuid() + 1, so the mismatch needs no
  // second account. The sender must learn of the refusal through a false result.
  EXPECT_FALSE(handOverFromWorker(server.socketPath(), {QStringLiteral("tovik://connect")}));
  EXPECT_EQ(refused.size(), 1);
  EXPECT_TRUE(received.isEmpty());
  // The socket file admits its owner only.
  EXPECT_EQ(QFileInfo(server.socketPath()).permissions() &
                (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
}

TEST(AppLinks, OversizedHandOversAreDropped) {
  test::TempDir dir;
  AppLinkServer server(dir.file("links"));
  ASSERT_TRUE(server.listen());
  QSignalSpy received(&server, &AppLinkServer::argumentsReceived);
  QStringList many;
  // The loop includes kMaxArguments itself, so the list holds kMaxArguments + 1 entries, one more
  // than the limit.
  for (int i = 0; i <= AppLinkServer::kMaxArguments; ++i) many << QStringLiteral("a");
  EXPECT_FALSE(handOverFromWorker(server.socketPath(), many));
  EXPECT_TRUE(received.isEmpty());
  // The next start is served as usual.
  EXPECT_TRUE(handOverFromWorker(server.socketPath(), {QStringLiteral("b")}));
  EXPECT_EQ(received.size(), 1);
}

TEST(AppLinks, StaleSocketIsReplacedButALiveOneIsNot) {
  test::TempDir dir;
  const QString path = dir.file("links");
  // A socket file left by an instance that is gone.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed first, so that the copy of at most size - 1 bytes below leaves the path terminated.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  // Closing a bound Unix socket does not remove its file, which is what a crashed instance leaves
  // behind.
  ASSERT_TRUE(QFileInfo::exists(path));
  // Can run on this thread because no server exists that would need it to answer.
  EXPECT_FALSE(handOverToRunningInstance(path, {}, 500));

  AppLinkServer first(path);
  // Binding to a path that already exists fails, so listen has to get the stale file out of the
  // way first.
  ASSERT_TRUE(first.listen());
  AppLinkServer second(path);
  EXPECT_FALSE(second.listen());
  // The failed listen of the second server must leave the first one's socket in place and still
  // reachable.
  EXPECT_TRUE(handOverFromWorker(path, {QStringLiteral("x")}));
}

TEST(AppLinks, ASecondProgramHandsItsLinkToTheFirstAndExits) {
  const QString program = test::requiredTestPath("TOVIK_APP_PROGRAM");
  test::TempDir dir;
  // Both processes get the same environment, so they look for the socket in the same runtime
  // folder. The first must have created it before the second starts, or the second would find
  // nobody to hand its link to.
  const QProcessEnvironment environment = test::programEnvironment(dir);
  const QString runtime = dir.file("runtime");
  ASSERT_TRUE(test::markUpdateCheckDone(dir));

  QProcess first;
  first.setProcessEnvironment(environment);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  const QString socket = runtime + "/tovik-links";
  QElapsedTimer waited;
  waited.start();
  // Stops early when the program ends, so a failed start is reported with its output instead of
  // using up the full minute.
  while (!QFileInfo::exists(socket) && waited.elapsed() < 60000 && first.state() == QProcess::Running) {
    first.waitForReadyRead(100);
  }
  ASSERT_TRUE(QFileInfo::exists(socket)) << first.readAll().toStdString();

  QProcess second;
  second.setProcessEnvironment(environment);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(program, {QStringLiteral("tovik://connect")});
  // The second program has to end by itself; one that stayed open as another instance would run
  // into this time limit.
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

  QByteArray output;
  waited.restart();
  while (!output.contains("handed over 1 argument") && waited.elapsed() < 30000) {
    first.waitForReadyRead(100);
    // Collected across reads, because readAll empties the buffer and the phrase may arrive in
    // pieces.
    output += first.readAll();
  }
  EXPECT_TRUE(output.contains("handed over 1 argument")) << output.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  // Asks politely first and kills only after ten seconds, so that no program outlives the test.
  if (!first.waitForFinished(10000)) {
    first.kill();
    first.waitForFinished(5000);
  }
}

}  // namespace
}  // namespace tovik
