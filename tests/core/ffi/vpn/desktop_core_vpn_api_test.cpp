// The VPN commands over a backend without processes: the statuses they report, the failure
// texts of a start, and the transitional status seen by a status read.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "core/bridge/native/start_vpn_request_file.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "fake_core_backend.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

// The raw string keeps its backslashes, so the inner configuration stays an escaped string. A
// start unwraps it and writes {"log":{}} to the configuration file.
constexpr char kInvoke[] = R"({"apiVersion":3,"method":"runXray","payload":{"xrayJson":"{\"log\":{}}"}})";

// The defaults describe a start that succeeds, so each failure case replaces just the one value it
// is about. Passing nullopt leaves the member out of the start file, while "" writes it as an
// empty text.
StartVpnRequest startRequest(std::optional<std::string> dns = "172.19.0.2",
                             std::optional<std::string> interfaceName = "eth0",
                             std::optional<std::string> invoke = std::string(kInvoke)) {
  TunJson tun;
  tun.tunDnsIPv4 = std::move(dns);
  tun.autoOutboundsInterface = std::move(interfaceName);
  StartVpnRequest request;
  request.tun = tun;
  request.coreInvokeText = std::move(invoke);
  request.metricsPort = "10809";
  return request;
}

// The commands over the fake backend with their own listener and VPN data directory.
struct ApiRig {
  ApiRig() {
    // Connected before the API exists, so no status can be missed. The lambda holds this rig's
    // address, so the rig must stay where it was built.
    QObject::connect(&listener, &AppBridgeListener::vpnStatus, [this](VpnStatus s) { statuses.push_back(s); });
    DesktopCoreVpnSettings settings{dir.path(), QStringLiteral("/opt/tovik/TovikCore"), std::chrono::milliseconds(0)};
    api = std::make_unique<DesktopCoreVpnApi>(backend, settings, &listener);
    // A started core runs unless a test says otherwise.
    backend->onStart = [this](const QStringList&) {
      // The flag is read when the start happens, so a test may clear it after building the rig.
      // The pid enters the set before start() returns it, and the next query therefore finds the
      // new core.
      if (coreStays) backend->running.insert(backend->nextPid);
    };
  }
  // Writes to the path that the API itself reports, so the following startVpn() reads this
  // request.
  void writeStart(const StartVpnRequest& request) {
    run(StartVpnRequestWriter(api->runFiles().startPath()).writeToStartFile(request));
  }
  std::vector<VpnStatus> takeStatuses() {
    // Delivers events still queued before the list is taken. The exchange leaves the list empty,
    // so each call returns only the statuses since the previous one.
    QCoreApplication::processEvents();
    return std::exchange(statuses, {});
  }

  test::TempDir dir;
  AppBridgeListener listener;
  std::shared_ptr<test::FakeCoreBackend> backend = std::make_shared<test::FakeCoreBackend>();
  // Declared after the folder, the listener and the backend, so it is destroyed before them; it
  // was given a plain pointer to the listener.
  std::unique_ptr<DesktopCoreVpnApi> api;
  std::vector<VpnStatus> statuses;
  bool coreStays = true;
};

using S = VpnStatus;

TEST(DesktopCoreVpnApi, StartStopsTheOldCoreAndConfirmsTheNewOne) {
  ApiRig rig;
  rig.backend->running = {7};  // an old core
  rig.writeStart(startRequest());
  const NativeVpnCommandResult result = run(rig.api->startVpn());
  EXPECT_EQ(result, DesktopCoreVpnApi::commandSuccess(S::connected));
  EXPECT_EQ(rig.takeStatuses(), (std::vector<S>{S::connecting, S::connected}));
  // Pid 7 was removed by the stop that precedes a start, and 4242 is the fake's nextPid, inserted
  // by the start hook.
  EXPECT_EQ(rig.backend->running, CorePids{4242});
  EXPECT_GE(rig.backend->stops, 1);
  EXPECT_EQ(rig.backend->startedPath, "/opt/tovik/TovikCore");
  const QStringList& args = rig.backend->startedArguments;
  // Ten arguments: seven fixed ones at 0 to 6, the configuration path at 7, "-error-file" at 8 and
  // the error path at 9.
  ASSERT_EQ(args.size(), 10);
  EXPECT_EQ(args.mid(0, 7),
            (QStringList{"run", "-set-dns=false", "-dns", "172.19.0.2:53", "-interface", "eth0", "-config"}));
  EXPECT_EQ(args[9], args[7] + ".error");
  QFile config(args[7]);
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_EQ(config.readAll(), R"({"log":{}})");
  // The fake core writes nothing, so the error file was created by the start command and not by
  // the core.
  EXPECT_TRUE(QFile::exists(args[9]));
  // Once a start has ended, nothing may stay set here, or later status reads would keep answering
  // "connecting" instead of asking the process list.
  EXPECT_EQ(rig.api->transitionalStatus(), std::nullopt);

  EXPECT_EQ(run(rig.api->readVpnStatus()), DesktopCoreVpnApi::commandSuccess(S::connected));
  EXPECT_EQ(run(rig.api->stopVpn()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
  EXPECT_EQ(rig.takeStatuses(), (std::vector<S>{S::disconnecting, S::disconnected}));
  EXPECT_EQ(run(rig.api->readVpnStatus()), DesktopCoreVpnApi::commandSuccess(S::disconnected));
}

TEST(DesktopCoreVpnApi, FailedStartsCarryTheErrorText) {
  // The message may contain "{run}", which is replaced by the rig's run folder because that path
  // differs for each case. coreLaunched tells whether the failure comes after the backend was
  // asked to start, which decides the number of stops expected.
  struct Case {
    const char* name;
    std::function<void(ApiRig&)> prepare;
    std::string message;
    bool coreLaunched;
  };
  const Case cases[] = {
      {"missing DNS", [](ApiRig& r) { r.writeStart(startRequest(std::nullopt)); },
       "FormatException: Desktop Core DNS, interface, or config path is missing", false},
      {"missing interface", [](ApiRig& r) { r.writeStart(startRequest("172.19.0.2", "")); },
       "FormatException: Desktop Core DNS, interface, or config path is missing", false},
      {"empty invoke text", [](ApiRig& r) { r.writeStart(startRequest("172.19.0.2", "eth0", "")); },
       "FormatException: xrayJson is empty", false},
      {"no invoke text", [](ApiRig& r) { r.writeStart(startRequest("172.19.0.2", "eth0", std::nullopt)); },
       "FormatException: xrayJson is empty", false},
      {"core exits at once, error file empty",
       [](ApiRig& r) {
         r.writeStart(startRequest());
         // The hook then inserts no pid, so the process list stays empty after a start that itself
         // reported success. With nothing in the error file, the general text is used.
         r.coreStays = false;
       },
       "Bad state: Linux Core exited during start", true},
      {"core exits at once with its error text",
       [](ApiRig& r) {
         r.writeStart(startRequest());
         r.coreStays = false;
         // Replaces the rig's own hook, so no pid is inserted here either. The last argument is
         // the error file's path, and the text written there takes the place of the general
         // message, trimmed of its outer whitespace.
         r.backend->onStart = [](const QStringList& args) {
           QFile file(args.last());
           file.open(QIODevice::WriteOnly);
           file.write("  failed to build outbound proxy-1\n");
         };
       },
       "Bad state: failed to build outbound proxy-1", true},
      {"core does not start",
       [](ApiRig& r) {
         r.writeStart(startRequest());
         // The fake runs its hook before it throws, so a pid is already listed when the start
         // fails. The stop that follows removes it.
         r.backend->startError = "Linux Core did not start";
       },
       "Bad state: Linux Core did not start", true},
      {"a plain file named core-inputs",
       [](ApiRig& r) {
         r.writeStart(startRequest());
         QFile file(r.api->runFiles().inputDir());
         file.open(QIODevice::WriteOnly);
       },
       "FormatException: Invalid desktop Core input directory", false},
      {"a folder named access.log",
       [](ApiRig& r) {
         r.writeStart(startRequest());
         QDir().mkpath(r.api->runFiles().runDir() + "/access.log");
       },
       "Invalid runtime log file: {run}/access.log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case, so that stop counts, statuses and leftover files do not carry
    // over.
    ApiRig rig;
    c.prepare(rig);
    const NativeVpnCommandResult result = run(rig.api->startVpn());
    EXPECT_EQ(result.state, NativeVpnCommandState::failed);
    // A failed command carries a message and no status; the status change reaches the listener
    // separately.
    EXPECT_EQ(result.status, std::nullopt);
    ASSERT_TRUE(result.message.has_value());
    EXPECT_EQ(QString::fromStdString(*result.message),
              QString::fromStdString(c.message).replace("{run}", rig.api->runFiles().runDir()));
    EXPECT_EQ(rig.takeStatuses(), (std::vector<S>{S::connecting, S::disconnected}));
    EXPECT_EQ(rig.api->transitionalStatus(), std::nullopt);
    // The first stop clears old cores before the start. A failure after the launch needs a second
    // one to end what may be running, so a launched core gives 2 and an earlier refusal gives 1.
    EXPECT_EQ(rig.backend->stops, c.coreLaunched ? 2 : 1);
  }
}

TEST(DesktopCoreVpnApi, MissingStartFileFailsWithTheFileError) {
  ApiRig rig;
  const NativeVpnCommandResult result = run(rig.api->startVpn());
  ASSERT_TRUE(result.message.has_value());
  // Only the file's name is checked, since the rest of the text depends on the folder. It lets the
  // user see which file is missing.
  EXPECT_NE(result.message->find("start.json"), std::string::npos);
  // "connecting" is reported before the start file is read, so even this early failure has to be
  // followed by "disconnected".
  EXPECT_EQ(rig.takeStatuses(), (std::vector<S>{S::connecting, S::disconnected}));
}

TEST(DesktopCoreVpnApi, StatusReadDuringAStartAnswersConnecting) {
  ApiRig rig;
  rig.writeStart(startRequest());
  // Stays empty if the hook never runs, in which case the comparison at the end fails instead of
  // passing unnoticed.
  std::optional<NativeVpnCommandResult> during;
  rig.backend->onStart = [&](const QStringList&) {
    // Runs a read while the start is still inside the backend. The process list is empty at this
    // moment, so the answer can only come from the transitional status. Inserting the pid before
    // the read would hide that.
    during = run(rig.api->readVpnStatus());  // no core runs yet
    rig.backend->running.insert(rig.backend->nextPid);
  };
  run(rig.api->startVpn());
  EXPECT_EQ(during, DesktopCoreVpnApi::commandSuccess(S::connecting));
}

TEST(DesktopCoreVpnApi, FailingStopClearsTheTransitionalStatus) {
  ApiRig rig;
  rig.backend->running = {7};
  // The fake throws before it clears its set, so pid 7 is still running after the failed stop.
  rig.backend->stopError = "Linux Core did not stop";
  const NativeVpnCommandResult result = run(rig.api->stopVpn());
  EXPECT_EQ(result, DesktopCoreVpnApi::commandFailed("Bad state: Linux Core did not stop"));
  // No final status follows "disconnecting", because the stop did not reach one.
  EXPECT_EQ(rig.takeStatuses(), std::vector<S>{S::disconnecting});
  // With the transitional status cleared, the read goes back to the process list and reports the
  // core that survived. A status left behind would answer "disconnecting" here.
  EXPECT_EQ(run(rig.api->readVpnStatus()), DesktopCoreVpnApi::commandSuccess(S::connected));
}

TEST(DesktopCoreVpnApi, AStatusReadOutlivesTheCommandsItWasAskedOf) {
  ApiRig rig;
  rig.backend->running = {7};
  // The delay suspends the process query, so the read is still unfinished when the API object is
  // destroyed.
  rig.backend->queryDelay = std::chrono::milliseconds(30);
  // A QCoro task starts running when it is called, so by the end of this line it has gone as far
  // as the delayed query.
  QCoro::Task<NativeVpnCommandResult> read = rig.api->readVpnStatus();  // waits on the process list
  // From here the suspended read may use only what it keeps alive itself; touching a member of the
  // destroyed object on resuming would be a use after free.
  rig.api.reset();
  EXPECT_EQ(run(std::move(read)), DesktopCoreVpnApi::commandSuccess(S::connected));
}

}  // namespace
}  // namespace tovik
