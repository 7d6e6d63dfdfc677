// The runtime host over fake native commands (how each answer is judged), over the start file
// in a temporary data directory, and over the real road: the stand-in core started through
// the native VPN commands and read back by a second host as a restarted application would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

#include "canned_http_server.h"
#include "core/bridge/native/start_vpn_request_file.h"
#include "core/errors/errors.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/ffi/vpn/core_run_files.h"
#include "platform/posix/process/linux_core_process.h"
#include "platform/posix/process/proc_lookup.h"
#include "runtime_fixtures.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/runtime/connection_runtime_host.h"
#include "service/connect/runtime/core_metrics_read.h"
#include "support/core_host_api_parts.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

using test::balancedRuntime;
using test::run;
using S = VpnStatus;
using St = NativeVpnCommandState;

// Takes the result by value, so the coroutine keeps its own copy and a test may change the fake's
// field afterwards.
QCoro::Task<NativeVpnCommandResult> answer(NativeVpnCommandResult result) { co_return result; }

// Native commands whose answers the test sets; counts what was asked.
struct FakeNative {
  // Without a directory the fake reports an empty path, which stands for an application that has
  // no data directory.
  explicit FakeNative(QString directory = {}) : dir(std::move(directory)) {}
  QString dir;
  NativeVpnCommandResult startResult{St::success, S::connected, std::nullopt, std::nullopt};
  NativeVpnCommandResult stopResult{St::success, S::disconnected, std::nullopt, std::nullopt};
  NativeVpnCommandResult statusResult{St::success, S::connected, std::nullopt, std::nullopt};
  // Runs whenever the host asks for the data directory. A start does so before it launches the
  // core, which lets a test step in between the two.
  std::function<void()> onDirectory;
  int starts = 0, directoryReads = 0;

  // The commands point back to this object and read its fields when called. The fake must
  // therefore outlive the host, and a new answer takes effect on the next call.
  NativeVpnCommands commands() {
    NativeVpnCommands c;
    c.startVpn = [this] {
      ++starts;
      return answer(startResult);
    };
    c.stopVpn = [this] { return answer(stopResult); };
    c.readVpnStatus = [this] { return answer(statusResult); };
    c.tunFilesDir = [this]() -> QCoro::Task<QString> {
      ++directoryReads;
      if (onDirectory) onDirectory();
      QString copy = dir;  // co_return of a member would move out of it
      co_return copy;
    };
    return c;
  }
  QString startPath() const { return dir + "/run/start.json"; }
};

// Hands back the exception so that a test can look at its reason, cause and permission. An empty
// result means the task finished normally; other exception types pass through and fail the test.
template <typename Task>
std::optional<ConnectionHostException> hostFailure(Task&& task) {
  try {
    run(std::forward<Task>(task));
  } catch (const ConnectionHostException& e) {
    return e;
  }
  return std::nullopt;
}

TEST(ConnectionRuntimeHost, JudgesNativeAnswers) {
  test::TempDir data;
  const PlatformPermissionResult waiting{PlatformPermissionKind::androidVpn, PlatformPermissionState::notDetermined,
                                         "Allow the VPN"};
  // A case without a reason is one that the host must accept.
  struct Case {
    const char* name;
    NativeVpnCommandResult result;
    std::optional<std::string> reason;
    std::optional<std::string> message;
    bool permission = false;
  };
  // Success is not enough by itself: a start that still reports connecting becomes
  // startNotConfirmed. Where the answer has no message, the permission's own text is used, as with
  // "Allow the VPN".
  const Case starts[] = {
      {"connected", {St::success, S::connected, std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
      {"success while still connecting",
       {St::success, S::connecting, std::nullopt, "slow"},
       "startNotConfirmed",
       "slow"},
      {"waiting for a permission",
       {St::waitingForPlatformPermission, std::nullopt, waiting, std::nullopt},
       "permissionRequired",
       "Allow the VPN",
       true},
      {"failed", {St::failed, S::disconnected, std::nullopt, "Bad state: no TUN"}, "startFailed", "Bad state: no TUN"},
  };
  for (const Case& c : starts) {
    SCOPED_TRACE(c.name);
    FakeNative native(data.path());
    native.startResult = c.result;
    ConnectionRuntimeHost host(native.commands());
    const ConnectionRuntime runtime = balancedRuntime();
    if (!c.reason) {
      const HostConnection connection = run(host.start(runtime));
      EXPECT_EQ(connection.observedStatus, S::connected);
      EXPECT_EQ(connection.runtime->identity(), runtime.identity());
    } else {
      const auto failure = hostFailure(host.start(runtime));
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->reason(), *c.reason);
      // Compared as optionals, so a cause without text matches just a case without a message.
      EXPECT_EQ(failure->cause().text() ? std::optional(*failure->cause().text()) : std::nullopt, c.message);
      EXPECT_EQ(failure->permission().has_value(), c.permission);
    }
    // The start file is written whatever the answer.
    EXPECT_EQ(run(StartVpnRequestReader(native.startPath()).readFromStartFile()), runtime.request());
  }

  // The failed stop carries both a permission and the message "denied". The message wins over the
  // permission's text, and the permission is left out of the failure.
  const Case stops[] = {
      {"disconnected", {St::success, S::disconnected, std::nullopt, std::nullopt}, std::nullopt, std::nullopt},
      {"still disconnecting", {St::success, S::disconnecting, std::nullopt, "later"}, "stopNotConfirmed", "later"},
      {"failed", {St::failed, std::nullopt, waiting, "denied"}, "stopFailed", "denied"},
  };
  for (const Case& c : stops) {
    SCOPED_TRACE(c.name);
    FakeNative native(data.path());
    native.stopResult = c.result;
    ConnectionRuntimeHost host(native.commands());
    if (!c.reason) {
      const HostConnection connection = run(host.stop());
      EXPECT_EQ(connection.observedStatus, S::disconnected);
      EXPECT_FALSE(connection.runtime);
    } else {
      const auto failure = hostFailure(host.stop());
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->reason(), *c.reason);
      EXPECT_EQ(*failure->cause().text(), *c.message);
      EXPECT_FALSE(failure->permission());  // a stop carries no permission
    }
  }

  FakeNative broken(data.path());
  // A failed status read has no message here, so the text comes from the permission. Unlike a
  // stop, inspect passes the permission on.
  broken.statusResult = {St::failed, std::nullopt, waiting, std::nullopt};
  ConnectionRuntimeHost host(broken.commands());
  const auto failure = hostFailure(host.inspect());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason(), "nativeStatusFailed");
  EXPECT_EQ(*failure->cause().text(), "Allow the VPN");
  EXPECT_EQ(failure->permission(), waiting);
}

TEST(ConnectionRuntimeHost, CancelledStartKeepsTheFileAndNeverStartsTheCore) {
  test::TempDir data;
  FakeNative native(data.path());
  CancellationSignal cancel;
  // The lambda holds a copy of the signal, and cancelling the copy cancels the start, because
  // copies share one state.
  native.onDirectory = [cancel] { cancel.cancel(); };  // cancelled while the start file is written
  ConnectionRuntimeHost host(native.commands());
  const auto failure = hostFailure(host.start(balancedRuntime(), cancel));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason(), "cancelled");
  EXPECT_EQ(native.starts, 0);
  EXPECT_TRUE(QFile::exists(native.startPath()));
}

TEST(ConnectionRuntimeHost, InspectAndTheStartFile) {
  test::TempDir data;
  FakeNative native(data.path());
  ConnectionRuntimeHost host(native.commands());

  // Disconnected as observed: the start file is not looked at.
  HostConnection seen = run(host.inspect(std::nullopt, S::disconnected));
  EXPECT_EQ(seen.observedStatus, S::disconnected);
  EXPECT_FALSE(seen.runtime);
  // The caller already knows that nothing runs, so the host must not even ask for the directory.
  EXPECT_EQ(native.directoryReads, 0);

  // Running core without a start file: its status, no runtime.
  seen = run(host.inspect());
  EXPECT_EQ(seen.observedStatus, S::connected);
  EXPECT_FALSE(seen.runtime);

  const ConnectionRuntime runtime = balancedRuntime();
  // Written straight to the file, without a start, so that inspect can learn the runtime from
  // nowhere else.
  run(StartVpnRequestWriter(native.startPath()).writeToStartFile(runtime.request()));
  seen = run(host.inspect());
  ASSERT_TRUE(seen.runtime);
  EXPECT_EQ(seen.runtime->identity(), runtime.identity());

  // The file outlives the core: readRuntime still gives it, inspect drops it when disconnected.
  native.statusResult = {St::success, S::disconnected, std::nullopt, std::nullopt};
  // The file is still there, but a disconnected core has no current runtime, so inspect leaves it
  // out while readRuntime reports it.
  EXPECT_FALSE(run(host.inspect()).runtime);
  EXPECT_TRUE(run(host.readRuntime()));

  // A runtime the caller knows is kept without reading the file.
  native.statusResult = {St::success, S::connecting, std::nullopt, std::nullopt};
  // Remembers the count so far; it must be the same after the next call to show that the file was
  // not read again.
  const int reads = native.directoryReads;
  EXPECT_EQ(run(host.inspect(runtime)).runtime->identity(), runtime.identity());
  EXPECT_EQ(native.directoryReads, reads);
}

TEST(ConnectionRuntimeHost, StartFilesThatReadAsNoRuntime) {
  test::TempDir data;
  FakeNative native(data.path());
  ConnectionRuntimeHost host(native.commands());
  const ConnectionRuntime runtime = balancedRuntime();
  // A start file known to be good. The cases below are made from it or replace it, so each has one
  // thing wrong.
  const QByteArray good = QByteArray::fromStdString(writeJsonIndented(runtime.request().toJson()));
  const auto writeRaw = [&](const QByteArray& bytes) {
    // Whatever an earlier case left at the path is removed first, and the run folder is made
    // because no start has created it in this test.
    QFile::remove(native.startPath());
    QDir().mkpath(data.path() + "/run");
    QFile file(native.startPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // JSON may carry white space after the object: pad to the exact size.
  const auto padded = [&](qint64 size) { return good + QByteArray(size - good.size(), ' '); };

  // A file of exactly the limit must still be read. One byte more, in the first case below, must
  // not.
  writeRaw(padded(kMaxStartFileBytes));
  const auto largest = run(host.readRuntime());
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->identity(), runtime.identity());

  Json version2 = runtime.request().toJson();
  // The metadata is JSON text inside the request, so it has to be parsed, changed and written back
  // as text.
  Json metadata = Json::parse(version2["metadataJson"].get<std::string>());
  metadata["version"] = 2;
  version2["metadataJson"] = writeJsonCompact(metadata);

  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // None of these may throw out of readRuntime: a file that can't be used counts as no runtime.
  // The byte 0xFF can't occur in UTF-8, so that case fails as text before its structure matters.
  const Case cases[] = {
      {"one byte over the limit", padded(kMaxStartFileBytes + 1)},
      {"cut short", good.left(good.size() / 2)},
      {"a list", "[]"},
      {"not UTF-8", "{\"socksPort\":\"\xff\"}"},
      {"wrong member type", R"({"socksPort":1})"},
      {"metadata version 2", QByteArray::fromStdString(version2.dump())},
  };
  for (const Case& c : cases) {
    writeRaw(c.bytes);
    EXPECT_FALSE(run(host.readRuntime())) << c.name;
  }

  // A link to a good file elsewhere is followed.
  QFile::remove(native.startPath());
  {
    // The inner block closes the file, and so flushes it, before the link to it is read.
    QFile target(data.file("elsewhere.json"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(good);
  }
  ASSERT_TRUE(QFile::link(data.file("elsewhere.json"), native.startPath()));
  EXPECT_TRUE(run(host.readRuntime()));

  // A folder in the file's place, and no data directory at all.
  QFile::remove(native.startPath());
  // Creates a folder with the start file's own name, so the path exists but can't be read as a
  // file.
  QDir().mkpath(native.startPath());
  EXPECT_FALSE(run(host.readRuntime()));
  FakeNative nowhere;
  EXPECT_FALSE(run(ConnectionRuntimeHost(nowhere.commands()).readRuntime()));
}

TEST(ConnectionRuntimeHost, MetricsReadFailures) {
  FakeNative native;
  ConnectionRuntimeHost host(native.commands());
  // Swaps the port in a good request and rebuilds the runtime from it, since the host takes the
  // metrics port from the request.
  const auto runtimeOn = [](std::optional<std::string> port) {
    StartVpnRequest request = balancedRuntime().request();
    request.metricsPort = std::move(port);
    return ConnectionRuntime::fromRequest(request);
  };
  // No port, 0, one above the highest port 65535, and a number with a letter behind it. Each is
  // refused with the same reason as a bad reply, so callers handle one case.
  for (const auto& port : {std::optional<std::string>(), std::optional<std::string>("0"),
                           std::optional<std::string>("65536"), std::optional<std::string>("80x")}) {
    const auto failure = hostFailure(host.query(runtimeOn(port)));
    ASSERT_TRUE(failure) << port.value_or("none");
    EXPECT_EQ(failure->reason(), "runtimeMetricsUnavailable");
  }

  // The body would be valid JSON with stats, so the status 404 alone has to cause the failure.
  test::CannedHttpServer notFound(404, R"({"stats":{}})");
  const auto failure = hostFailure(host.query(runtimeOn(std::to_string(notFound.port()))));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason(), "runtimeMetricsUnavailable");
  EXPECT_TRUE(notFound.request().startsWith("GET /debug/vars HTTP/1.1\r\n"));

  // White space may follow a JSON value, so these counters can be padded to a chosen length and
  // still parse. The first two cases thus differ in size alone.
  const QByteArray counters = R"({"stats":{"inbound":{"tunIn":{"uplink":5,"downlink":6}}}})";
  struct Case {
    const char* name;
    QByteArray body;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"1,048,576 bytes", counters + QByteArray(kMaxMetricsBodyBytes - counters.size(), ' '), std::nullopt},
      {"1,048,577 bytes", counters + QByteArray(kMaxMetricsBodyBytes + 1 - counters.size(), ' '),
       "Invalid metrics response size"},
      {"no stats", R"({"observatory":{}})", "Missing metrics stats"},
      {"counters of the wrong type", R"({"stats":{"inbound":{"tunIn":{"uplink":true}}}})", "Invalid metrics counters"},
      {"no object", "null", "Invalid JSON response"},
  };
  for (const Case& c : cases) {
    test::CannedHttpServer server(200, c.body);
    try {
      // Each failure in the table has to be a FormatError with its own message, so a reply that
      // arrived but is wrong can be told from a host failure.
      const ConnectionTraffic traffic = run(host.query(runtimeOn(std::to_string(server.port()))));
      EXPECT_FALSE(c.error) << c.name;
      EXPECT_EQ(traffic.uplink, 5) << c.name;
      EXPECT_EQ(traffic.downlink, 6) << c.name;
    } catch (const FormatError& e) {
      // If no error was expected, the empty optional does not equal the message and the case
      // fails.
      EXPECT_EQ(std::optional(e.message()), c.error) << c.name;
    }
  }

  // Nobody listening: the HTTP client's own failure.
  int closedPort = 0;
  {
    // Binding to port 0 finds a free port, and leaving the block closes it again, so a connection
    // to that port is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  EXPECT_THROW(run(host.query(runtimeOn(std::to_string(closedPort)))), HttpClientError);
}

// The whole road with the stand-in core, started directly under a name of its own so that no
// other core is touched.
class RuntimeHostWithCore : public ::testing::Test {
 protected:
  // Copies the core into a folder of this test. Its path and the data directory then form the
  // marks by which the test finds its own processes and no others.
  void SetUp() override {
    corePath_ = bin_.file(QStringLiteral("TovikCore"));
    ASSERT_TRUE(QFile::copy(test::requiredTestPath("TOVIK_CORE_EXECUTABLE"), corePath_));
    // The copy has to be executable, and the owner's rights are set here so that they don't depend
    // on the file it came from.
    QFile(corePath_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    options_.marks = {corePath_, CoreRunFiles(data_.path()).inputDir(), ::getuid()};
  }
  // Also runs after a failed assertion, so a core that outlived its facade is stopped before the
  // temporary folders are removed with the fixture.
  void TearDown() override { LinuxCoreProcess::stopAllBlocking(options_); }

  // A facade of its own, as an application process has.
  std::unique_ptr<AppHostApi> makeApi() {
    return std::make_unique<AppHostApi>(test::coreHostApiParts(data_.path(), options_, corePath_, &listener_));
  }

  // The port is free again on return. The real core has to bind it, so a fixed number could clash
  // with something else on the machine.
  static int freeLoopbackPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
  }

  // One folder for the program and one for its data. They last as long as the fixture, so both
  // hosts in the test below see the same start file.
  test::TempDir bin_;
  test::TempDir data_;
  QString corePath_;
  LinuxCoreProcessOptions options_;
  AppBridgeListener listener_;
};

TEST_F(RuntimeHostWithCore, RuntimeSurvivesARestartOfTheApplication) {
  const ConnectionRuntime runtime = balancedRuntime(freeLoopbackPort());
  {
    auto api = makeApi();
    ConnectionRuntimeHost host(NativeVpnCommands::of(*api));
    const HostConnection started = run(host.start(runtime));
    ASSERT_EQ(started.observedStatus, S::connected);
    // Exactly one process with this test's marks. It has to be left alone when the block ends,
    // since the second host depends on it.
    ASSERT_EQ(findOwnCores(options_.marks).size(), 1u);
  }  // the first application goes; its core keeps running

  // A new facade shares nothing in memory with the first. The runtime it reports can come only
  // from the start file and the running process.
  auto api = makeApi();
  ConnectionRuntimeHost host(NativeVpnCommands::of(*api));
  const HostConnection seen = run(host.inspect());
  EXPECT_EQ(seen.observedStatus, S::connected);
  ASSERT_TRUE(seen.runtime);
  EXPECT_EQ(seen.runtime->identity(), runtime.identity());
  EXPECT_EQ(seen.runtime->entries(), runtime.entries());

  const ConnectionTraffic traffic = run(host.query(*seen.runtime));
  // No traffic has gone through the tunnel, so both counters are zero, while the two entries of
  // the balanced configuration are each reported as available.
  EXPECT_EQ(traffic.uplink, 0);
  EXPECT_EQ(traffic.downlink, 0);
  ASSERT_EQ(traffic.observations.size(), 2u);
  for (const auto& observation : traffic.observations) {
    EXPECT_EQ(observation.availability, RuntimePathAvailability::available) << observation.path.tag;
  }

  const HostConnection stopped = run(host.stop());
  EXPECT_EQ(stopped.observedStatus, S::disconnected);
  // The second host did not start this core, yet its stop has to end the process and not just
  // report disconnected.
  EXPECT_TRUE(findOwnCores(options_.marks).empty());
  EXPECT_FALSE(run(host.inspect()).runtime);
  EXPECT_THROW(run(host.query(runtime)), HttpClientError);  // nothing serves the counters now
}

}  // namespace
}  // namespace tovik
