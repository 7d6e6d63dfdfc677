// The diagnostics report with the real log reader and file system; the connection view, the
// device id and the header probe stand in.

#include "service/shared/diagnostics/diagnostic_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "core/constants/platform.h"
#include "core/errors/errors.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

// Creates the missing parent folders first, so a test can name a path in a folder that does not
// exist yet, as the run folder does not until something is written there. A failed ASSERT leaves
// only this helper, not the test that called it. The file is flushed and closed when out goes out
// of scope, so the bytes are on disk by the time the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(bytes);
}

// A file that cannot be opened reads as an empty array, just like an empty file, so the callers
// compare against content that is not empty.
QByteArray readFile(const QString& path) {
  QFile in(path);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

class DiagnosticReportTest : public ::testing::Test {
 protected:
  // Builds a new report on each call. The lambdas that capture this read view_ and probe_ when
  // they run, so a test sets those members before it runs the report. The two folder paths are
  // copied into their lambdas.
  DiagnosticReport report() {
    DiagnosticReport::Dependencies d;
    d.packageInfo = [] { return PackageInfo{QStringLiteral("1.2.3"), QStringLiteral("tovik"), QStringLiteral("45")}; };
    const QString reports = reportDir();
    d.reportDir = [reports] { return reports; };
    const QString run = runDir();
    d.runDir = [run] { return run; };
    d.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    // Keeps the id it was given in sentId_, so that a test can compare the id sent with the probe
    // to the one printed in the report.
    d.probeHeaders = [this](SubscriptionData, QString id) -> QCoro::Task<DiagnosticHeaderProbe> {
      sentId_ = id;
      DiagnosticHeaderProbe copy = probe_;
      co_return copy;
    };
    d.view = [this] { return view_; };
    // The fixed clock makes the heading and the file name predictable. Its 89 milliseconds must
    // come out padded, as .089.
    d.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)); };
    // The trailing blanks are deliberate: the expected heading line ends right after 6.1.
    d.osVersion = [] { return QStringLiteral("6.1  "); };
    return DiagnosticReport(d);
  }
  QString runDir() const { return temp_.file(QStringLiteral("vpn/run")); }
  QString reportDir() const { return temp_.file(QStringLiteral("cache/diagnostics")); }
  // Writes start.json with JSON nested as text: the file's two members are strings that hold JSON
  // themselves, and xrayJson is again a string inside the payload. Each level therefore needs its
  // own dump() before it goes into the next. startedAt is in milliseconds since the epoch.
  void writeStart(const std::string& xray, std::int64_t startedAt) {
    Json payload{{"payload", {{"xrayJson", xray}}}};
    Json meta{{"startedAt", startedAt}};
    Json start{{"metadataJson", meta.dump()}, {"coreInvokeText", payload.dump()}};
    writeFile(QDir(runDir()).filePath(QStringLiteral("start.json")), QByteArray::fromStdString(start.dump()));
  }
  // Leaves traffic and support address unset, so a test that wants those lines in the report adds
  // them to its own copy.
  SubscriptionData subscription() {
    SubscriptionData row;
    row.name = QStringLiteral("Home");
    row.url = QStringLiteral("https://127.0.0.1/sub");
    row.timestamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    return row;
  }
  // The temporary report lives until the end of the full expression, so it outlasts the task that
  // run() waits for.
  QString text() { return run(report().text(subscription())); }

  test::TempDir temp_;
  ConnectionView view_;
  DiagnosticHeaderProbe probe_;
  QString sentId_;
};

TEST(DiagnosticRedaction, SecretsAreReplacedAndLogPathsCut) {
  // Places the sensitive members at different depths, in arrays and with mixed letter case, next
  // to harmless members that have to survive unchanged.
  const Json config = Json::parse(R"({
    "log": {"access": "C:\\Users\\me\\run\\access.log", "error": "/home/me/run/error.log", "loglevel": "info",
            "nested": {"access": "/x/y.log"}},
    "outbounds": [{"settings": {"vnext": [{"users": [{"ID": "u-1", "flow": "x"}]}],
                                "servers": [{"pass": "p1", "password": "p2", "auth": "a", "psk": "k", "seed": "s"}]},
                   "streamSettings": {"realitySettings": {"shortId": "ab", "publicKey": "pk", "privateKey": {"x": 1}},
                                      "wireguard": {"secretKey": "w", "preSharedKey": "v", "token": "t", "uuid": "q"}}}],
    "routing": {"rules": [{"access": "/kept/whole"}]},
    "api": {"sessionId": "z", "Key": ["k"], "passwd": "pw", "secret": "sec"}
  })");
  const Json out = DiagnosticReport::sanitize(config);
  // This path uses backslashes and the next one slashes; both are cut to the file name on any
  // platform.
  EXPECT_EQ(out["log"]["access"], "access.log");
  EXPECT_EQ(out["log"]["error"], "error.log");
  EXPECT_EQ(out["log"]["nested"]["access"], "y.log");
  // The same member name outside the log section keeps its full path, so the cut depends on where
  // the member sits and not on its name alone.
  EXPECT_EQ(out["routing"]["rules"][0]["access"], "/kept/whole");
  const Json& outbound = out["outbounds"][0];
  // The member is written "ID" here, which shows that names are matched without regard to letter
  // case.
  EXPECT_EQ(outbound["settings"]["vnext"][0]["users"][0]["ID"], "***");
  EXPECT_EQ(outbound["settings"]["vnext"][0]["users"][0]["flow"], "x");
  EXPECT_EQ(outbound["streamSettings"]["realitySettings"]["publicKey"], "pk");
  const std::string dumped = out.dump();
  // Short values are searched with their quotes, since a bare letter would turn up in ordinary
  // words. The last entry relies on dump() writing no spaces, and shows that an object under a
  // secret name is replaced whole. "k" occurs twice in the input, once inside an array, and both
  // must be gone.
  for (const char* secret : {"u-1", "p1", "p2", "\"a\"", "\"k\"", "\"s\"", "\"ab\"", "\"w\"", "\"v\"", "\"t\"", "\"q\"",
                             "\"z\"", "\"pw\"", "\"sec\"", "{\"x\":1}"}) {
    EXPECT_EQ(dumped.find(secret), std::string::npos) << secret;
  }
  // Member order is kept.
  EXPECT_EQ(out.begin().key(), "log");
}

TEST_F(DiagnosticReportTest, LastSessionReportHasItsLinesAndOnlyLogsInsideTheRunFolder) {
  const QString outside = temp_.file(QStringLiteral("elsewhere/secret.txt"));
  writeFile(outside, "private text");
  // The configured error log lies outside the run folder and the access log is "none", yet the
  // report is expected to show the error.log and access.log found in the run folder itself.
  Json xray{{"log", {{"error", outside.toStdString()}, {"access", "none"}}},
            {"outbounds", Json::array({Json{{"settings", {{"password", "hunter2"}}}}})}};
  // The local time is turned into epoch milliseconds here and printed as local time by the report,
  // so the expected text does not depend on the machine's time zone.
  writeStart(xray.dump(), QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 7)).toMSecsSinceEpoch());
  writeFile(QDir(runDir()).filePath(QStringLiteral("error.log")), "boom\n\n");
  writeFile(QDir(runDir()).filePath(QStringLiteral("access.log")), "");
  probe_.statusCode = 200;
  // The repeated x-a header must appear twice and in this order, which a map keyed by name would
  // lose.
  probe_.headers = {{QStringLiteral("subscription-userinfo"), QStringLiteral("upload=1")},
                    {QStringLiteral("x-a"), QStringLiteral("1")},
                    {QStringLiteral("x-a"), QStringLiteral("2")}};

  const QString out = text();
  const QStringList lines = out.split(QLatin1Char('\n'));
  const QStringList head{QStringLiteral("Tovik diagnostics"),
                         QStringLiteral("================"),
                         QStringLiteral("generated: 2026-03-04T05:06:07.089"),
                         QStringLiteral("app: 1.2.3+45 (tovik)"),
                         QStringLiteral("os: %1 6.1").arg(QLatin1String(kPlatformWord)),
                         QStringLiteral("connection: disconnected")};
  // The first six lines are compared as one text, which pins their order as well as their content.
  EXPECT_EQ(lines.mid(0, 6).join(QLatin1Char('\n')).toStdString(), head.join(QLatin1Char('\n')).toStdString());
  EXPECT_TRUE(lines.contains(QStringLiteral("last session: 2026-02-03 04:05:06.007")));
  EXPECT_TRUE(lines.contains(QStringLiteral("hwid: device-1")));
  EXPECT_EQ(sentId_, QStringLiteral("device-1"));
  EXPECT_TRUE(out.contains(QStringLiteral("status: 200\nsubscription-userinfo: upload=1\nx-a: 1\nx-a: 2\n")));
  EXPECT_TRUE(lines.contains(QStringLiteral("--- last session xray configuration (secrets redacted) ---")));
  EXPECT_FALSE(out.contains(QStringLiteral("hunter2")));
  EXPECT_FALSE(out.contains(QStringLiteral("private text"))) << "a log path outside the run folder is not read";
  // "boom" and two line feeds make the 6 bytes in the heading, which counts the file's bytes.
  EXPECT_TRUE(out.contains(QStringLiteral("\n--- error.log (6 of 6 bytes) ---\nboom\n")));
  EXPECT_TRUE(out.contains(QStringLiteral("\n--- access.log (empty) ---\n")));
  EXPECT_FALSE(lines.contains(QStringLiteral("traffic: 0.00 GiB used")));
}

TEST_F(DiagnosticReportTest, SubscriptionFactsAndAFailedProbe) {
  probe_.error = QStringLiteral("HTTP 503");
  SubscriptionData row = subscription();
  // The product 1073741824 * 3 exceeds 32 bits, hence the LL suffix. Half of it is 1610612736
  // bytes, shown as 1.50 GiB.
  row.totalBytes = 1073741824LL * 3 / 2;
  row.supportUrl = QStringLiteral("https://127.0.0.1/help");
  const QString out = run(report().text(row));
  EXPECT_TRUE(out.contains(QStringLiteral("\ntraffic: 0.00 GiB used of 1.50 GiB\n")));
  EXPECT_TRUE(out.contains(QStringLiteral("\nsupport: https://127.0.0.1/help\n")));
  // probe_ carries an error but no status code, so the status reads unknown and the reason follows
  // on its own line.
  EXPECT_TRUE(out.contains(QStringLiteral("status: unknown\nrequest failed: HTTP 503\n")));
  // No start.json was written for this test, so there is no configuration to print, and no log
  // files either, which gives the closing line below.
  EXPECT_FALSE(out.contains(QStringLiteral("xray configuration")));
  EXPECT_TRUE(out.endsWith(QStringLiteral("\n--- core logs: none captured ---\n")));
}

TEST_F(DiagnosticReportTest, ALargeLogShowsOnlyItsTail) {
  // The file has 300 * 1024 + 3 = 307203 bytes and the report takes the last 262144, so the first
  // 45059 are left out. The END marker shows that the kept part is the tail.
  QByteArray big(300 * 1024, 'a');
  big.append("END");
  writeFile(QDir(runDir()).filePath(QStringLiteral("error.log")), big);
  const QString out = text();
  EXPECT_TRUE(out.contains(QStringLiteral("--- error.log (262144 of %1 bytes) ---").arg(big.size())));
  EXPECT_TRUE(out.contains(QStringLiteral("aEND\n")));
}

TEST_F(DiagnosticReportTest, TheFileIsPrivateAndALinkedFolderIsRefused) {
  const DiagnosticReportFile file = run(report().build(subscription()));
  // The colons of the time become hyphens in the file name, while the dot before the milliseconds
  // stays.
  EXPECT_EQ(file.name, QStringLiteral("tovik-diagnostics-2026-03-04T05-06-07.089.txt"));
  EXPECT_EQ(QFileInfo(file.path).absolutePath(), reportDir());
  EXPECT_TRUE(readFile(file.path).startsWith("Tovik diagnostics\n"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(file.path).constData(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(reportDir()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A link in place of the report file or of the folder is not followed.
  const QString target = temp_.file(QStringLiteral("target.txt"));
  writeFile(target, "keep");
  // With the fixed clock the next build uses the same name, so the link sits exactly where the
  // report would be written.
  QFile::remove(file.path);
  ASSERT_TRUE(QFile::link(target, file.path));
  EXPECT_THROW(run(report().build(subscription())), FileSystemError);
  EXPECT_EQ(readFile(target), "keep");
  // QFile::link does not replace an existing entry, so the folder has to go before a link can take
  // its name. The link then leads to an existing folder, so a missing target cannot be what causes
  // the refusal.
  QDir(reportDir()).removeRecursively();
  ASSERT_TRUE(QFile::link(temp_.path(), reportDir()));
  EXPECT_THROW(run(report().build(subscription())), FileSystemError);
}

}  // namespace
}  // namespace tovik
