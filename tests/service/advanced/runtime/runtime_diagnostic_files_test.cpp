// Log windows and tails, log paths, exports through the save dialog, and the log policy.
#include "service/advanced/xray/runtime/runtime_diagnostic_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/bridge/native/start_vpn_request_file.h"
#include "core/errors/errors.h"
#include "core/tools/file_tool.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "service/advanced/xray/runtime/runtime_log_policy.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Byte i is the letter at i % 26, so a window shifted by a few bytes has different content and
// can't pass by chance.
QByteArray hundredBytes() {
  QByteArray bytes;
  for (int i = 0; i < 100; ++i) bytes.append(char('a' + i % 26));
  return bytes;
}

TEST(ReadLogTest, WindowsTailsAndRefusals) {
  test::TempDir dir;
  const QString path = dir.file("access.log");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(hundredBytes());
  file.close();
  const QByteArray all = hundredBytes();

  // An offset of -1 asks for the tail, and any other accepted offset for a window starting there.
  // The start is the position the data was really taken from, which can differ from the requested
  // offset.
  struct Case {
    const char* name;
    std::int64_t limit;
    std::int64_t offset;
    QByteArray data;
    std::int64_t start;
  };
  // A tail of 30 out of 100 bytes starts at 70, and a limit above the file size starts at 0.
  // Offset 500 is pulled back to 100, so a reader that lost its place gets an empty window and the
  // true end.
  for (const Case& c : {Case{"defaults: the whole file", RuntimeDiagnosticFiles::kMaxLogRead, -1, all, 0},
                        Case{"tail of 30", 30, -1, all.mid(70), 70}, Case{"window from 10", 5, 10, all.mid(10, 5), 10},
                        Case{"offset at the end", 10, 100, {}, 100}, Case{"offset beyond the end", 10, 500, {}, 100},
                        Case{"limit of one", 1, 0, all.left(1), 0}}) {
    SCOPED_TRACE(c.name);
    const std::optional<LogWindow> window = runTask(RuntimeDiagnosticFiles::readLog(path, c.limit, c.offset));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->data, c.data);
    EXPECT_EQ(window->offset, c.start);
    // The size is that of the whole file and not of the returned data, so a caller can work out
    // the next offset.
    EXPECT_EQ(window->size, 100);
  }

  // These lie just outside the accepted ranges: a limit of zero, one byte more than 1048576, and
  // an offset below the -1 that asks for the tail.
  for (auto [limit, offset] : {std::pair<std::int64_t, std::int64_t>{0, -1}, {1'048'577, -1}, {10, -2}}) {
    try {
      runTask(RuntimeDiagnosticFiles::readLog(path, limit, offset));
      ADD_FAILURE() << "accepted limit " << limit << " offset " << offset;
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(), "Invalid log request");
    }
  }
  // A missing log is an ordinary result without a value, whereas the folder below is an error.
  EXPECT_FALSE(runTask(RuntimeDiagnosticFiles::readLog(dir.file("missing.log"))));
  try {
    runTask(RuntimeDiagnosticFiles::readLog(dir.path()));
    ADD_FAILURE() << "a folder was read";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), "Log file is unavailable");
    // The error carries no path, so text built from it does not show where the logs are kept.
    EXPECT_TRUE(error.path().empty());
  }
}

TEST(RuntimeFilesTest, LogPathsComeFromTheConfigurationInTheInvocation) {
  // A start record whose invocation carries `configuration` as its payload's text.
  auto record = [](const std::string& configuration) {
    StartVpnRequest request;
    // The configuration sits in the payload as a string holding JSON, not as a nested object, so
    // finding the log path takes two parses.
    request.coreInvokeText =
        Json{{"apiVersion", 3}, {"method", "runXray"}, {"payload", {{"xrayJson", configuration}}}}.dump();
    return std::optional<StartVpnRequest>(request);
  };
  // Takes the invocation text as it stands, for shapes that record() can't build.
  auto invocation = [](const char* text) {
    StartVpnRequest request;
    request.coreInvokeText = text;
    return std::optional<StartVpnRequest>(request);
  };
  // The flag picks the log: true for access, false for error. Without a start record there is no
  // path to give.
  EXPECT_FALSE(RuntimeDiagnosticFiles::logPath(std::nullopt, true));
  const auto running = record(R"({"log":{"access":"/run/access.log","error":"/run/error.log"}})");
  EXPECT_EQ(RuntimeDiagnosticFiles::logPath(running, true), QStringLiteral("/run/access.log"));
  EXPECT_EQ(RuntimeDiagnosticFiles::logPath(running, false), QStringLiteral("/run/error.log"));
  // None of these may throw. They cover the word none, an empty path, a value of the wrong type, a
  // log entry or whole document of the wrong shape, and text that is not JSON.
  for (const char* core : {R"({"log":{"access":"none"}})", R"({"log":{"access":""}})", R"({"log":{"access":7}})",
                           R"({"log":"x"})", R"([1])", "not json"}) {
    SCOPED_TRACE(core);
    EXPECT_FALSE(RuntimeDiagnosticFiles::logPath(record(core), true));
  }
  // Here the invocation around the configuration is wrong. The first text has the log section
  // outside the payload, and the fourth has xrayJson as an object where a string is expected; both
  // hold a usable path that must still be ignored.
  for (const char* text : {R"({"log":{"access":"/run/access.log"}})", R"({"payload":[]})", R"({"payload":{}})",
                           R"({"payload":{"xrayJson":{"log":{"access":"/run/access.log"}}}})", "not json"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(RuntimeDiagnosticFiles::logPath(invocation(text), true));
  }
}

// The record the engine's preparation builds, written to the start file and read back.
class StartRecordLogPathTest : public test::PreparedServersTest {
 protected:
  // Prepares a connection, writes its request to the start file and reads it back, so the log
  // paths are taken from what survives storage and not from the object in memory.
  std::optional<StartVpnRequest> startRecord(bool logEnabled) {
    addServer("a");
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    // The log switch is changed through the policy's JSON form and parsed back, which leaves all
    // other policy values as they were.
    Json policy = config.policy.toJson();
    policy["log"]["enabled"] = logEnabled;
    config.policy = PlatformPolicy::fromJson(policy);
    ConnectionPreparation preparation(db(), FilesTurn{}, prepDeps());
    const ConnectionRuntime runtime =
        runTask(preparation.prepare(config, std::nullopt, [](const QSet<std::int64_t>&) {}));
    const QString file = dir_.file(QStringLiteral("start.json"));
    runTask(StartVpnRequestWriter(file).writeToStartFile(runtime.request()));
    return runTask(StartVpnRequestReader(file).readFromStartFile());
  }
};

TEST_F(StartRecordLogPathTest, LogPathsOfARealStartRecordAreTheCoresLogs) {
  const QString run = dir_.file(QStringLiteral("run"));
  const std::optional<StartVpnRequest> logging = startRecord(true);
  EXPECT_EQ(RuntimeDiagnosticFiles::logPath(logging, true), run + QStringLiteral("/access.log"));
  EXPECT_EQ(RuntimeDiagnosticFiles::logPath(logging, false), run + QStringLiteral("/error.log"));
  // With logging off the core writes no access log; its errors are still kept.
  const std::optional<StartVpnRequest> quiet = startRecord(false);
  EXPECT_FALSE(RuntimeDiagnosticFiles::logPath(quiet, true));
  EXPECT_EQ(RuntimeDiagnosticFiles::logPath(quiet, false), run + QStringLiteral("/error.log"));
}

TEST(RuntimeFilesTest, SuggestedNamesAreSanitised) {
  struct Case {
    const char* given;
    const char* offered;
  };
  // Separators and reserved characters become underscores and leading dots are cut:
  // ../../etc/passwd turns into .._.._etc_passwd and then _.._etc_passwd. If nothing is left, the
  // name falls back to log, while letters outside ASCII are kept.
  for (const Case& c : {Case{"access.log", "access.log"}, Case{"../../etc/passwd", "_.._etc_passwd"},
                        Case{"a\\b:c*?\"<>|.log", "a_b_c______.log"}, Case{"  ..  ", "log"}, Case{"", "log"},
                        Case{"line\nbreak.log", "line_break.log"}, Case{"журнал.log", "журнал.log"}}) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(RuntimeDiagnosticFiles::suggestedFileName(QString::fromUtf8(c.given)), QString::fromUtf8(c.offered));
  }
}

// Answers in place of the user and remembers the name it was offered. An empty answer means the
// dialog was cancelled.
class RecordingDialog final : public SaveDialog {
 public:
  std::optional<QString> answer;
  QString offered;
  QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName, std::optional<QString>) override {
    offered = suggestedName;
    const std::optional<QString> chosen = answer;
    co_return chosen;
  }
};

TEST(RuntimeFilesTest, ExportsGoThroughTheSaveDialog) {
  test::TempDir dir;
  // The test keeps its own pointer so that it can change the answer between exports made through
  // the same tool.
  auto dialog = std::make_shared<RecordingDialog>();
  auto files = std::make_shared<FileTool>(dialog, dir.file("cache"));
  QDir().mkpath(dir.file("cache"));
  const QString log = dir.file("error.log");
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("line\n");
  file.close();

  EXPECT_FALSE(runTask(RuntimeDiagnosticFiles::exportLog(log, "../error", files)));  // cancelled
  // The caller's name passes through the same cleaning: ../error becomes _error. Only its
  // beginning is compared, which leaves the rest of the name open.
  EXPECT_TRUE(dialog->offered.startsWith(QStringLiteral("_error")));
  dialog->answer = dir.file("saved.log");
  EXPECT_TRUE(runTask(RuntimeDiagnosticFiles::exportLog(log, "error", files)));
  QFile saved(dir.file("saved.log"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("line\n"));
  // The dialog would still answer with a path, so the failure comes from the source being a
  // folder. It is thrown and not reported as false, which stands for a cancelled dialog.
  EXPECT_THROW(runTask(RuntimeDiagnosticFiles::exportLog(dir.path(), "x", files)), FileSystemError);

  dialog->answer = dir.file("runtime.json");
  EXPECT_TRUE(runTask(RuntimeDiagnosticFiles::exportConfiguration(QStringLiteral("{}"), files)));
  EXPECT_EQ(dialog->offered, QStringLiteral("Velmora-runtime.json"));

  EXPECT_EQ(runTask(RuntimeDiagnosticFiles::readConfiguration(QStringLiteral("{}"))), QStringLiteral("{}"));
  // This is one character more than 16777216, and it is refused outright instead of being cut
  // short.
  EXPECT_THROW(runTask(RuntimeDiagnosticFiles::readConfiguration(QString(16'777'217, QLatin1Char('a')))), FormatError);
}

// Holds both sides of a save: the stored configuration, connection state and user's answer that go
// in, and the questions and applies that come out.
struct PolicyRun {
  ConnectionConfiguration stored;
  ConnectionView view;
  int asked = 0;
  bool agree = true;
  std::vector<ConnectionApplyOptions> applied;
  std::vector<ConnectionConfiguration> appliedConfigurations;
};

// The callbacks refer to the run itself, so changes made to it between saves are seen, and it must
// outlive the coordinator.
LogPolicyCoordinator fake(PolicyRun& run) {
  LogPolicyCoordinator coordinator;
  coordinator.configuration = [&run]() -> QCoro::Task<ConnectionConfiguration> {
    const ConnectionConfiguration stored = run.stored;
    co_return stored;
  };
  coordinator.view = [&run] { return run.view; };
  coordinator.apply = [&run](ConnectionConfiguration configuration,
                             ConnectionApplyOptions options) -> QCoro::Task<void> {
    // The apply is recorded but stored is left as it was. That is why the same loaded
    // configuration can be saved from several times below without counting as changed.
    run.appliedConfigurations.push_back(configuration);
    run.applied.push_back(options);
    co_return;
  };
  return coordinator;
}

TEST(RuntimeLogPolicyTest, StoresChangedSectionsAndAsksOnlyWhileConnected) {
  PolicyRun run;
  auto confirm = [&run]() -> QCoro::Task<bool> {
    ++run.asked;
    co_return run.agree;
  };
  // A copy taken before any change, playing the configuration a screen loaded earlier.
  const ConnectionConfiguration loaded = run.stored;
  const Json current = loaded.policy.toJson().value("log", Json());

  // The same section again: nothing asked, nothing applied.
  EXPECT_TRUE(runTask(saveRuntimeLogPolicy(loaded, confirm, fake(run), current)));
  EXPECT_EQ(run.asked, 0);
  EXPECT_TRUE(run.applied.empty());

  Json changed = current;
  // Flipping the value makes the section differ whatever the default is.
  changed["enabled"] = !current.value("enabled", false);
  // Disconnected: no question, and the apply does not reconnect.
  EXPECT_TRUE(runTask(saveRuntimeLogPolicy(loaded, confirm, fake(run), changed)));
  EXPECT_EQ(run.asked, 0);
  // Stops the test here if nothing was applied, since the lines below index the list.
  ASSERT_EQ(run.applied.size(), 1u);
  EXPECT_FALSE(run.applied[0].allowReconnect);
  // The loaded configuration goes along in encoded form, which lets the apply itself notice a
  // change made after the save was checked.
  EXPECT_EQ(run.applied[0].expectedConfiguration, loaded.encode());
  EXPECT_EQ(run.appliedConfigurations[0].policy.toJson()["log"], changed);

  // Connected and declined: nothing stored.
  run.view.phase = ConnectionPhase::connected;
  run.agree = false;
  // Declining gives false, unlike the unchanged section above, which gives true although nothing
  // was applied either.
  EXPECT_FALSE(runTask(saveRuntimeLogPolicy(loaded, confirm, fake(run), changed)));
  EXPECT_EQ(run.asked, 1);
  EXPECT_EQ(run.applied.size(), 1u);
  run.agree = true;
  EXPECT_TRUE(runTask(saveRuntimeLogPolicy(loaded, confirm, fake(run), changed)));
  ASSERT_EQ(run.applied.size(), 2u);
  // Consent is what permits the reconnect; the disconnected save above left it off.
  EXPECT_TRUE(run.applied[1].allowReconnect);

  // Someone else changed the stored section since the screen loaded it.
  Json policy = run.stored.policy.toJson();
  policy["log"] = changed;
  run.stored.policy = PlatformPolicy::fromJson(policy);
  try {
    // The section being saved equals the loaded one, so the shortcut for unchanged sections must
    // not hide the conflict with what is stored now.
    runTask(saveRuntimeLogPolicy(loaded, confirm, fake(run), current));
    ADD_FAILURE() << "a changed section was overwritten";
  } catch (const ConnectionHostException& error) {
    EXPECT_EQ(error.reason(), "configurationChanged");
  }
  // The conflict is found before the apply, so the count stays at the two earlier saves.
  EXPECT_EQ(run.applied.size(), 2u);
}

}  // namespace
}  // namespace tovik
