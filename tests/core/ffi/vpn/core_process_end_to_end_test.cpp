// The whole road with real processes: a start file in a temporary VPN data directory, the
// stand-in core run directly (the test process stands in for a privileged one) under a name of
// its own so no other core is touched, the status stream, the metrics endpoint and the stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

#include "core/bridge/native/start_vpn_request_file.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/ffi/vpn/core_run_files.h"
#include "platform/posix/process/linux_core_process.h"
#include "platform/posix/process/proc_lookup.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

using test::run;
using S = VpnStatus;

// Port 0 lets the system choose a free port. The server closes on return, which leaves the port
// for the core to listen on.
int freeLoopbackPort() {
  QTcpServer server;
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  return server.serverPort();
}

QStringList commandLineOf(CorePid pid) {
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  // The kernel ends every argument with a null byte, the last one included. Without the chop, the
  // split would add an empty argument at the end.
  if (bytes.endsWith('\0')) bytes.chop(1);
  QStringList out;
  for (const QByteArray& part : bytes.split('\0')) out << QString::fromLocal8Bit(part);
  return out;
}

// Reads until the server closes the connection or stays silent for three seconds; HTTP/1.0 asks
// for no kept connection. An empty result means that connecting failed.
QByteArray httpGet(int port, const QByteArray& path) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, quint16(port));
  if (!socket.waitForConnected(3000)) return {};
  socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray reply;
  while (socket.waitForReadyRead(3000)) reply += socket.readAll();
  return reply;
}

class CoreProcessEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy under a name of its own: the lookup and the stop see only this test's cores.
    exeName_ = QStringLiteral("TovikCoreT%1").arg(QRandomGenerator::global()->bounded(10000, 99999));
    corePath_ = bin_.file(exeName_);
    ASSERT_TRUE(QFile::copy(test::requiredTestPath("TOVIK_CORE_EXECUTABLE"), corePath_));
    // The owner needs the execute permission, since the copy is started directly.
    QFile(corePath_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The same marks serve the backend, `cores()` and the clean-up in TearDown, so all three agree
    // on which processes belong to this test.
    options_.marks = {corePath_, CoreRunFiles(data_.path()).inputDir(), ::getuid()};
    backend_ = std::make_shared<LinuxCoreProcess>(options_);
    DesktopCoreVpnSettings settings{data_.path(), corePath_, std::chrono::milliseconds(1000)};
    api_ = std::make_unique<DesktopCoreVpnApi>(backend_, settings, &listener_);
    QObject::connect(&listener_, &AppBridgeListener::vpnStatus, [this](VpnStatus s) { statuses_.push_back(s); });
    metricsPort_ = freeLoopbackPort();
  }

  void TearDown() override {
    // The facade goes first, so it no longer watches when the cores are stopped. TearDown also
    // runs after a fatal assertion, so a core left by a failed test is ended here.
    api_.reset();
    LinuxCoreProcess::stopAllBlocking(options_);
  }

  // Writes the start file for a configuration with the given test-only behaviour.
  void writeStart(const Json& standIn = Json()) {
    const QString runDir = api_->runFiles().runDir();
    Json xray = {{"log",
                  {{"access", (runDir + "/access.log").toStdString()},
                   {"error", (runDir + "/error.log").toStdString()},
                   {"loglevel", "info"}}},
                 {"metrics", {{"listen", "127.0.0.1:" + std::to_string(metricsPort_)}}},
                 {"outbounds", Json::array({{{"tag", "proxy-1"}}, {{"tag", "direct"}}})},
                 {"observatory", {{"subjectSelector", Json::array({"proxy"})}}}};
    // Without a given behaviour the key is left out entirely.
    if (!standIn.is_null()) xray["tovikStandIn"] = standIn;
    // The configuration is embedded as text, not as a nested object, so the reader has to parse
    // twice.
    const Json invoke = {{"apiVersion", 3}, {"method", "runXray"}, {"payload", {{"xrayJson", xray.dump()}}}};
    TunJson tun;
    tun.tunIPv4 = "198.18.0.1";
    tun.tunDnsIPv4 = "172.19.0.2";
    tun.autoOutboundsInterface = "eth0";
    StartVpnRequest request;
    request.tun = tun;
    request.socksPort = "10808";
    request.metricsPort = std::to_string(metricsPort_);
    request.coreInvokeText = writeJsonCompact(invoke);
    request.runDirectory = runDir.toStdString();
    run(StartVpnRequestWriter(api_->runFiles().startPath()).writeToStartFile(request));
  }

  std::vector<VpnStatus> takeStatuses() {
    // Statuses may still be waiting in the event loop, so they are delivered first. The exchange
    // then empties the record, and each call returns only what came since the one before.
    QCoreApplication::processEvents();
    return std::exchange(statuses_, {});
  }

  // Asks the system's processes, not the facade, so the tests can check the facade's answers
  // against it.
  CorePids cores() const { return findOwnCores(options_.marks); }

  test::TempDir bin_;
  test::TempDir data_;
  QString exeName_;
  QString corePath_;
  LinuxCoreProcessOptions options_;
  std::shared_ptr<LinuxCoreProcess> backend_;
  // Declared before `api_`, which keeps a plain pointer to it and therefore has to be destroyed
  // first.
  AppBridgeListener listener_;
  std::unique_ptr<DesktopCoreVpnApi> api_;
  std::vector<VpnStatus> statuses_;
  int metricsPort_ = 0;
};

TEST_F(CoreProcessEndToEnd, StartServeAndStop) {
  writeStart();
  run(api_->observeVpnStatus());
  ASSERT_EQ(run(api_->startVpn()), DesktopCoreVpnApi::commandSuccess(S::connected));
  EXPECT_EQ(takeStatuses(), (std::vector<S>{S::connecting, S::connected}));

  const CorePids running = cores();
  ASSERT_EQ(running.size(), 1u);
  const QStringList argv = commandLineOf(*running.begin());
  // Fatal on a mismatch, because index 8 is read next.
  ASSERT_EQ(argv.size(), 11);
  // The input directory's name is not known beforehand, so the path is taken from the command
  // line, checked by its start and end, and then used in the full comparison.
  const QString config = argv[8];
  EXPECT_TRUE(config.startsWith(api_->runFiles().inputDir() + "/input-"));
  EXPECT_TRUE(config.endsWith("/xray.json"));
  EXPECT_EQ(argv, (QStringList{corePath_, "run", "-set-dns=false", "-dns", "172.19.0.2:53", "-interface", "eth0",
                               "-config", config, "-error-file", config + ".error"}));

  const QByteArray reply = httpGet(metricsPort_, "/debug/vars");
  ASSERT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.toStdString();
  // The body starts after the blank line; the 4 skips its two line breaks.
  const Json vars = Json::parse(reply.mid(reply.indexOf("\r\n\r\n") + 4).toStdString());
  EXPECT_EQ(vars["stats"]["inbound"]["tunIn"]["uplink"], 0);
  // The selector "proxy" matches the tag `proxy-1` but not `direct`, so only the first one is
  // observed.
  EXPECT_EQ(vars["observatory"]["proxy-1"]["outbound_tag"], "proxy-1");
  EXPECT_FALSE(vars["observatory"].contains("direct"));
  EXPECT_TRUE(QFile::exists(api_->runFiles().runDir() + "/error.log"));

  EXPECT_EQ(run(api_->stopVpn()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  EXPECT_TRUE(cores().empty());
  QTest::qWait(200);  // the ended core's watch was dropped by the stop: nothing more arrives
  EXPECT_EQ(takeStatuses(), (std::vector<S>{S::disconnecting, S::disconnected}));
}

TEST_F(CoreProcessEndToEnd, CoreKilledFromOutsideGivesOneDisconnected) {
  writeStart();
  run(api_->observeVpnStatus());
  ASSERT_EQ(run(api_->startVpn()).status, S::connected);
  // Drops the statuses of the start, so that whatever is recorded from here on comes from the
  // kill.
  takeStatuses();
  const CorePids running = cores();
  ASSERT_EQ(running.size(), 1u);

  ::kill(static_cast<pid_t>(*running.begin()), SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !statuses_.empty(); }, 10000));
  // A second report would arrive in this extra time and break the comparison with exactly one
  // entry.
  QTest::qWait(300);
  EXPECT_EQ(takeStatuses(), std::vector<S>{S::disconnected});
}

TEST_F(CoreProcessEndToEnd, CoreEndingInTheFirstSecondFailsTheStart) {
  struct Case {
    const char* name;
    Json standIn;
    std::string message;
  };
  // The core's own error text takes precedence; the general message appears only when it left
  // none. The 50 ms lie well inside the 1000 ms given to the settings in SetUp.
  const Case cases[] = {
      {"refuses with its error text",
       {{"refuseStart", "outbound proxy-1: invalid settings"}},
       "Bad state: outbound proxy-1: invalid settings"},
      {"ends without a text", {{"exitAfterMs", 50}}, "Bad state: Linux Core exited during start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeStart(c.standIn);
    const NativeVpnCommandResult result = run(api_->startVpn());
    EXPECT_EQ(result, DesktopCoreVpnApi::commandFailed(c.message));
    // Connected must not appear in between: the start reports it only once the core has stayed up.
    EXPECT_EQ(takeStatuses(), (std::vector<S>{S::connecting, S::disconnected}));
    EXPECT_TRUE(cores().empty());
  }
}

// The backend's failure reaches the command as the state error it is, not as a wrapper text.
TEST_F(CoreProcessEndToEnd, MissingCoreFailsTheStartWithItsStateError) {
  writeStart();
  // The start file is already written and valid, so the missing executable is the only reason left
  // for the failure.
  ASSERT_TRUE(QFile::remove(corePath_));
  const NativeVpnCommandResult result = run(api_->startVpn());
  // "Bad state: " stands there once; wrapping the error again would repeat it or put other text in
  // front.
  EXPECT_EQ(result, DesktopCoreVpnApi::commandFailed("Bad state: Linux Core did not start: cannot run " +
                                                     corePath_.toStdString()));
  EXPECT_EQ(takeStatuses(), (std::vector<S>{S::connecting, S::disconnected}));
}

}  // namespace
}  // namespace tovik
