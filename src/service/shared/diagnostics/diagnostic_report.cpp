/*
 * Builds a plain-text diagnostic report for one subscription and stores it as a file only the user
 * can read. build() has text() collect the sections and hands the result to write(). text() takes
 * its facts from the live connection if there is one and otherwise from the last start record in
 * the run folder, then requests the subscription again to show its response headers, and ends with
 * the configuration and the log tails. Outside facts come through replaceable callbacks that the
 * constructor fills in. Missing or unreadable records and logs shorten the report instead of
 * stopping it, while a failure to write the file is thrown.
 */
#include "service/shared/diagnostics/diagnostic_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/constants/platform.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/ffi/vpn_constants.h"
#include "core/network/download_request_headers.h"
#include "core/network/net_client.h"
#include "core/preferences/preferences_key.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

namespace {

constexpr double kGiB = 1073741824.0;

// Member names whose values are secrets, compared in lower case. Account passwords are kept
// under "pass"; "auth", "psk" and "seed" carry keys of other protocols.
const char* const kSecretNames[] = {"id",        "uuid",       "key",     "password",     "passwd",    "secret",
                                    "secretkey", "privatekey", "shortid", "presharedkey", "sessionid", "token",
                                    "pass",      "auth",       "psk",     "seed"};

// Expects a name already in lower case, since the table is compared as it stands.
bool isSecretName(const std::string& lower) {
  for (const char* name : kSecretNames) {
    if (lower == name) return true;
  }
  return false;
}

std::string lowered(const std::string& text) {
  std::string out = text;
  // The step through unsigned char is needed because tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Builds a redacted copy by walking the tree and leaves the input untouched. insideLog tells
// whether the walk is below a "log" member, the only place where "access" and "error" are taken
// for file paths.
Json sanitizeValue(const Json& value, bool insideLog) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string lower = lowered(it.key());
      if (isSecretName(lower)) {
        // The whole value is replaced whatever its type, so an object or array under such a name
        // disappears as well. The name stays, which shows that the setting was present.
        out[it.key()] = "***";
      } else if (insideLog && (lower == "access" || lower == "error") && it.value().is_string()) {
        const std::string path = it.value().get<std::string>();
        // Keeps only the file name, since the folders can reveal the user's account name:
        // "/home/me/run/error.log" becomes "error.log". Both separators are accepted, and a plain
        // word such as "none" stays whole.
        const std::size_t cut = path.find_last_of("/\\");
        out[it.key()] = cut == std::string::npos ? path : path.substr(cut + 1);
      } else {
        out[it.key()] = sanitizeValue(it.value(), insideLog || lower == "log");
      }
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    // Elements of an array start outside the log context again, even when the array lies below
    // "log".
    for (const Json& element : value) out.push_back(sanitizeValue(element, false));
    return out;
  }
  return value;
}

// Two decimals in binary units: 1610612736 bytes are shown as 1.50.
QString gib(std::int64_t bytes) { return QString::number(static_cast<double>(bytes) / kGiB, 'f', 2); }
QString plainTime(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
QString isoTime(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// Turns malformed JSON into an empty result so callers can skip that part; other exceptions still
// pass through.
std::optional<Json> decoded(const QString& text) {
  try {
    return parseJson(text.toStdString());
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// True when `path` names a file inside `directory` (after resolving links of both).
bool insideDirectory(const QString& path, const QString& directory) {
  // The canonical path is empty when the directory does not exist, and then no file counts as
  // inside it.
  const QString root = QFileInfo(directory).canonicalFilePath();
  if (root.isEmpty()) return false;
  const QFileInfo file(path);
  const QString resolved = file.exists() ? file.canonicalFilePath() : QString();
  // The added slash makes the prefix end at a folder boundary: with the root "/data/run", the file
  // "/data/run-old/a.log" is refused.
  return !resolved.isEmpty() && resolved.startsWith(root + QLatin1Char('/'));
}

}  // namespace

// Each callback left empty gets its production default, so a test replaces just those it needs.
// The defaults that use process-wide services look them up when called, so constructing the report
// does not require them to be set up.
DiagnosticReport::DiagnosticReport(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.packageInfo) deps_.packageInfo = readPackageInfo;
  if (!deps_.reportDir) {
    deps_.reportDir = [] {
      return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
          .filePath(QStringLiteral("diagnostics"));
    };
  }
  if (!deps_.runDir) deps_.runDir = [] { return VpnConstants::current().runDir(); };
  if (!deps_.readLog) {
    deps_.readLog = [](QString path, std::int64_t limit, std::int64_t offset) {
      return RuntimeDiagnosticFiles::readLog(std::move(path), limit, offset);
    };
  }
  if (!deps_.deviceId) deps_.deviceId = [] { return PreferencesKey::instance().readOrCreateHwid(); };
  if (!deps_.probeHeaders) deps_.probeHeaders = &DiagnosticReport::probeHeaders;
  if (!deps_.view) deps_.view = [] { return ConnectionCoordinator::instance().view(); };
  if (!deps_.now) deps_.now = [] { return QDateTime::currentDateTime(); };
  if (!deps_.osVersion) deps_.osVersion = [] { return QSysInfo::kernelVersion(); };
}

Json DiagnosticReport::sanitize(const Json& configuration) { return sanitizeValue(configuration, false); }

// Repeats the subscription request with the device id attached. A failed request is part of the
// findings, so it is returned as text in the probe and not thrown.
QCoro::Task<DiagnosticHeaderProbe> DiagnosticReport::probeHeaders(SubscriptionData row, QString deviceId) {
  DownloadRequestHeaders headers;
  // A blank key is treated like a missing one and is not sent.
  if (row.agePublicKey && !row.agePublicKey->trimmed().isEmpty()) headers.agePublicKey = row.agePublicKey;
  headers.xHwid = deviceId;
  DiagnosticHeaderProbe probe;
  try {
    const HttpTextResponse response = co_await NetClient::instance().getTextResponse(row.url, headers);
    for (const auto& entry : response.headers.entries()) probe.headers.push_back(entry);
    probe.statusCode = response.statusCode;
  } catch (...) {
    probe.error = QString::fromStdString(failureDetails(std::current_exception()));
  }
  co_return probe;
}

// Reads start.json from the run folder. The start time and the configuration are found
// independently, so one can be present without the other, and a missing or malformed file gives an
// empty session.
DiagnosticReport::LastSession DiagnosticReport::readLastSession(const QString& runDir) const {
  LastSession session;
  QFile file(QDir(runDir).filePath(QStringLiteral("start.json")));
  if (!file.open(QIODevice::ReadOnly)) return session;
  const std::optional<Json> start = decoded(QString::fromUtf8(file.readAll()));
  if (!start || !start->is_object()) return session;
  const auto metadata = start->find("metadataJson");
  if (metadata != start->end() && metadata->is_string()) {
    // The member is a string that itself contains JSON, so it needs a second parse.
    const std::optional<Json> meta = decoded(QString::fromStdString(metadata->get<std::string>()));
    if (meta && meta->is_object() && meta->contains("startedAt") && (*meta)["startedAt"].is_number_integer()) {
      session.startedAt = QDateTime::fromMSecsSinceEpoch((*meta)["startedAt"].get<std::int64_t>());
    }
  }
  const auto invoke = start->find("coreInvokeText");
  if (invoke != start->end() && invoke->is_string()) {
    // The configuration lies deeper: this string parses to an object whose "payload" holds the
    // text under "xrayJson". Each level is checked for its type first, because the JSON library
    // throws on a wrong one.
    const std::optional<Json> core = decoded(QString::fromStdString(invoke->get<std::string>()));
    if (core && core->is_object() && core->contains("payload") && (*core)["payload"].is_object()) {
      const Json& payload = (*core)["payload"];
      if (payload.contains("xrayJson") && payload["xrayJson"].is_string()) {
        session.configuration = QString::fromStdString(payload["xrayJson"].get<std::string>());
      }
    }
  }
  return session;
}

// Prefers the path named in the configuration, provided it is an existing file in the run folder,
// and otherwise falls back to the default name there. The result is empty only when the run folder
// is unknown, and the fallback file need not exist.
std::optional<QString> DiagnosticReport::logPath(const std::optional<QString>& configuration, const QString& runDir,
                                                 bool access) const {
  const char* member = access ? "access" : "error";
  if (configuration) {
    const std::optional<Json> json = decoded(*configuration);
    if (json && json->is_object() && json->contains("log") && (*json)["log"].is_object()) {
      const Json& log = (*json)["log"];
      if (log.contains(member) && log[member].is_string()) {
        const QString path = QString::fromStdString(log[member].get<std::string>());
        // A configuration cannot point the report at a file outside the run folder.
        if (!path.isEmpty() && path != QStringLiteral("none") && insideDirectory(path, runDir)) return path;
      }
    }
  }
  if (runDir.isEmpty()) return std::nullopt;
  return QDir(runDir).filePath(QString::fromLatin1(access ? "access.log" : "error.log"));
}

QCoro::Task<void> DiagnosticReport::appendLogs(QStringList& lines, std::optional<QString> configuration,
                                               QString runDir) {
  bool any = false;
  std::optional<QString> used;
  // The error log comes first and the access log second.
  for (const bool access : {false, true}) {
    const std::optional<QString> path = logPath(configuration, runDir, access);
    // When both settings name one file it is shown once, under "error".
    if (!path || (used && QFileInfo(*used).absoluteFilePath() == QFileInfo(*path).absoluteFilePath())) continue;
    used = path;
    std::optional<LogWindow> window;
    try {
      window = co_await deps_.readLog(*path, kLogTailBytes, -1);
    } catch (const FileSystemError&) {
      continue;
    }
    if (!window) continue;
    // An empty log counts as captured, so the closing "none captured" line appears only if neither
    // file could be shown.
    any = true;
    const QString kind = QString::fromLatin1(access ? "access" : "error");
    lines << QString();
    if (window->data.isEmpty()) {
      lines << QStringLiteral("--- %1.log (empty) ---").arg(kind);
      continue;
    }
    lines << QStringLiteral("--- %1.log (%2 of %3 bytes) ---").arg(kind).arg(window->data.size()).arg(window->size);
    QString tail = QString::fromUtf8(window->data);
    while (!tail.isEmpty() && tail.back().isSpace()) tail.chop(1);
    lines << tail;
  }
  if (!any) lines << QString() << QStringLiteral("--- core logs: none captured ---");
}

// Sections are appended in the order they appear in the report. The connection view is fetched
// once at the start, so the connection lines describe one moment even though later steps wait for
// the network and the disk.
QCoro::Task<QString> DiagnosticReport::text(SubscriptionData row) {
  const ConnectionView view = deps_.view();
  const PackageInfo package = deps_.packageInfo();
  const QDateTime now = deps_.now();
  QString runDir = deps_.runDir();
  // Before the VPN data directory is known the path is relative; nothing is read from it then.
  if (!QDir::isAbsolutePath(runDir)) runDir.clear();
  QStringList lines;
  lines << QStringLiteral("Tovik diagnostics") << QStringLiteral("================");
  lines << QStringLiteral("generated: ") + isoTime(now);
  lines << QStringLiteral("app: %1+%2 (%3)").arg(package.version, package.buildNumber, package.packageName);
  QString os = QString::fromLatin1(kPlatformWord) + QLatin1Char(' ') + deps_.osVersion();
  while (!os.isEmpty() && os.back().isSpace()) os.chop(1);
  lines << QStringLiteral("os: ") + os;
  lines << QStringLiteral("connection: ") + QString::fromUtf8(connectionPhaseName(view.phase));
  std::optional<QString> configuration;
  bool running = false;
  if (view.runtime) {
    const ConnectionRuntime& runtime = *view.runtime;
    // The clock's time point is reduced to milliseconds since the epoch, the unit QDateTime takes.
    const auto started = std::chrono::duration_cast<std::chrono::milliseconds>(runtime.startedAt().time_since_epoch());
    lines << QStringLiteral("connected since: ") + plainTime(QDateTime::fromMSecsSinceEpoch(started.count()));
    QStringList entries;
    for (const RuntimeNode& node : runtime.entries()) entries << QString::fromStdString(node.name);
    // Names are joined in path order with the exit last, as in "A · B → C". The line is dropped
    // when there are neither entries nor an exit.
    if (!entries.isEmpty() || runtime.finalExit()) {
      QString route = QStringLiteral("route: ") + entries.join(QStringLiteral(" · "));
      if (runtime.finalExit()) route += QStringLiteral(" → ") + QString::fromStdString(runtime.finalExit()->name);
      lines << route;
    }
    configuration = QString::fromStdString(runtime.xrayJson());
    running = true;
  }
  if (view.traffic) {
    lines << QStringLiteral("session traffic: %1 GiB up / %2 GiB down")
                 .arg(gib(view.traffic->uplink), gib(view.traffic->downlink));
    QStringList probes;
    for (const RuntimePathObservation& o : view.traffic->observations) {
      QString item = QString::fromStdString(o.path.entryName);
      if (o.path.exitName) item += QStringLiteral(" → ") + QString::fromStdString(*o.path.exitName);
      item += QStringLiteral(": ");
      switch (o.availability) {
        case RuntimePathAvailability::unknown: item += QStringLiteral("untested"); break;
        case RuntimePathAvailability::available:
          // An available path without a measured delay is printed as 0 ms.
          item += QString::number(o.delay.value_or(0)) + QStringLiteral(" ms");
          break;
        case RuntimePathAvailability::failed: item += QStringLiteral("failed"); break;
      }
      probes << item;
    }
    if (!probes.isEmpty()) lines << QStringLiteral("probes: ") + probes.join(QStringLiteral(", "));
  }
  // The start record is consulted only when nothing is running, so a live configuration is never
  // replaced by an older one.
  if (!running && !runDir.isEmpty()) {
    const LastSession last = readLastSession(runDir);
    if (last.startedAt) lines << QStringLiteral("last session: ") + plainTime(*last.startedAt);
    configuration = last.configuration;
  }
  const QString deviceId = co_await deps_.deviceId();
  lines << QStringLiteral("subscription: %1 (panel: %2, mode: %3)").arg(row.name, row.panel, row.mode);
  lines << QStringLiteral("updated: ") + isoTime(row.timestamp);
  lines << QStringLiteral("hwid: ") + deviceId;
  if (row.expireTimestamp)
    lines << QStringLiteral("expires: ") + plainTime(QDateTime::fromSecsSinceEpoch(*row.expireTimestamp));
  // A missing counter counts as zero. The line still appears with nothing used if a total is
  // known, giving "0.00 GiB used of 10.00 GiB" for a fresh allowance of that size.
  const std::int64_t used = row.uploadBytes.value_or(0) + row.downloadBytes.value_or(0);
  if (used > 0 || row.totalBytes) {
    QString traffic = QStringLiteral("traffic: ") + gib(used) + QStringLiteral(" GiB used");
    if (row.totalBytes) traffic += QStringLiteral(" of ") + gib(*row.totalBytes) + QStringLiteral(" GiB");
    lines << traffic;
  }
  if (row.supportUrl) lines << QStringLiteral("support: ") + *row.supportUrl;
  lines << QString() << QStringLiteral("--- subscription response headers ---");
  // Uses the same device id as the line printed above, so the answer belongs to the identity shown
  // in the report.
  const DiagnosticHeaderProbe probe = co_await deps_.probeHeaders(row, deviceId);
  lines << QStringLiteral("status: ") +
               (probe.statusCode ? QString::number(*probe.statusCode) : QStringLiteral("unknown"));
  for (const auto& [name, value] : probe.headers) lines << name + QStringLiteral(": ") + value;
  if (probe.error && !probe.error->isEmpty()) lines << QStringLiteral("request failed: ") + *probe.error;
  if (configuration) {
    lines << QString()
          << (running ? QStringLiteral("--- xray configuration (secrets redacted) ---")
                      : QStringLiteral("--- last session xray configuration (secrets redacted) ---"));
    // Text that is not valid JSON is not printed, since it could not be redacted; the heading then
    // stands alone.
    const std::optional<Json> json = decoded(*configuration);
    if (json) lines << QString::fromStdString(sanitize(*json).dump(2));
  }
  co_await appendLogs(lines, configuration, runDir);
  QString out = lines.join(QLatin1Char('\n'));
  out += QLatin1Char('\n');
  co_return out;
}

// Writes the bytes to a file in the report folder and returns its path. The folder is checked
// before the file is opened, and each failure is thrown as a FileSystemError.
QString DiagnosticReport::write(const QString& name, const QByteArray& bytes) const {
  const QString directory = deps_.reportDir();
  const QByteArray dir = QFile::encodeName(directory);
  // Creates only the parents; the last folder is left to mkdir so that it has mode 0700 from the
  // start.
  QDir().mkpath(QFileInfo(directory).absolutePath());
  // A folder left from an earlier report is fine here, and the check below decides whether it may
  // be used.
  if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
    throw FileSystemError("Report folder could not be created", directory.toStdString(), std::strerror(errno));
  }
  // The folder must be the user's own real folder, not a link planted in its place.
  struct stat info {};
  // lstat looks at the entry itself, so a link is seen as a link and refused, as is a folder owned
  // by another user.
  if (::lstat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    throw FileSystemError("Report folder is not a private folder", directory.toStdString());
  }
  ::chmod(dir.constData(), 0700);
  const QString path = QDir(directory).filePath(name);
  // O_NOFOLLOW makes the open fail if the name is a link, and O_TRUNC replaces an older report of
  // the same name. The mode given here applies only to a newly created file, so fchmod sets it
  // again for an existing one.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw FileSystemError("Report could not be written", path.toStdString(), std::strerror(errno));
  ::fchmod(fd, 0600);
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  // write may accept only part of the data: if 4096 of 10000 bytes go out, the pointer moves on
  // and 5904 remain. An interrupted call is simply repeated.
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied before close, which may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      throw FileSystemError("Report could not be written", path.toStdString(), reason);
    }
    data += n;
    left -= n;
  }
  const bool synced = ::fsync(fd) == 0;
  // close comes first in the condition, so the descriptor is released even when syncing failed.
  // Either failure means the report may not have reached the disk.
  if (::close(fd) != 0 || !synced) throw FileSystemError("Report could not be written", path.toStdString());
  return path;
}

QCoro::Task<DiagnosticReportFile> DiagnosticReport::build(SubscriptionData row) {
  const QString body = co_await text(std::move(row));
  // The time is taken again after the report is complete, so the stamp in the name can be later
  // than the "generated" line.
  QString stamp = isoTime(deps_.now());
  // Colons are not allowed in file names on some systems, so "T10:20:30.123" becomes
  // "T10-20-30.123".
  stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
  const QString name = QStringLiteral("tovik-diagnostics-") + stamp + QStringLiteral(".txt");
  const QString path = write(name, body.toUtf8());
  co_return DiagnosticReportFile{name, path};
}

}  // namespace tovik
