#pragma once

// A plain-text report about one subscription and the state of the connection, for a user to
// hand to a provider: versions, the connection and its route, the subscription's facts, a fresh
// request's response headers, the Xray configuration with its secrets redacted, and the tails of
// the core's logs. It is written into the user's own cache folder, readable by the owner only.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/subscription_row.h"
#include "core/network/user_agent.h"
#include "core/tools/json.h"
#include "service/advanced/xray/runtime/runtime_diagnostic_files.h"
#include "service/connect/view/connection_view.h"

namespace tovik {

// What the subscription's server answered: headers in received order.
struct DiagnosticHeaderProbe {
  std::optional<QString> error;
  std::vector<std::pair<QString, QString>> headers;
  std::optional<int> statusCode;
};

struct DiagnosticReportFile {
  QString name;
  QString path;
};

class DiagnosticReport {
 public:
  static constexpr std::int64_t kLogTailBytes = 262'144;

  // Every member defaults to the application's real one.
  struct Dependencies {
    std::function<PackageInfo()> packageInfo;
    // The folder the report goes to; default: "diagnostics" in the user's cache folder.
    std::function<QString()> reportDir;
    // The run directory ("run" in the VPN data directory), read on every use.
    std::function<QString()> runDir;
    std::function<QCoro::Task<std::optional<LogWindow>>(QString path, std::int64_t limit, std::int64_t offset)> readLog;
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<QCoro::Task<DiagnosticHeaderProbe>(SubscriptionData row, QString deviceId)> probeHeaders;
    std::function<ConnectionView()> view;
    std::function<QDateTime()> now;
    std::function<QString()> osVersion;
  };

  explicit DiagnosticReport(Dependencies dependencies = {});

  // Writes the report and returns its name and full path.
  QCoro::Task<DiagnosticReportFile> build(SubscriptionData row);

  // The configuration with every secret replaced by "***" and log paths cut to file names.
  static Json sanitize(const Json& configuration);
  // The report's text (what build writes).
  QCoro::Task<QString> text(SubscriptionData row);

  // One GET of the subscription's address with the subscription download's request headers.
  static QCoro::Task<DiagnosticHeaderProbe> probeHeaders(SubscriptionData row, QString deviceId);

 private:
  struct LastSession {
    std::optional<QDateTime> startedAt;
    std::optional<QString> configuration;
  };
  LastSession readLastSession(const QString& runDir) const;
  std::optional<QString> logPath(const std::optional<QString>& configuration, const QString& runDir, bool access) const;
  QCoro::Task<void> appendLogs(QStringList& lines, std::optional<QString> configuration, QString runDir);
  QString write(const QString& name, const QByteArray& bytes) const;

  Dependencies deps_;
};

}  // namespace tovik
