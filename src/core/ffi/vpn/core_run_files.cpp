/*
 * Prepares and clears the files around a core start. All instance paths derive from the one VPN
 * data directory. A start first materializes the configuration into a fresh folder, then builds
 * the error file's path and the core's arguments from the path it got back; a start that fails
 * reads its reason from that error file. The coroutines here never suspend, so their file work
 * runs on the calling thread.
 */
#include "core/ffi/vpn/core_run_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/errors/errors.h"
#include "core/interfaces/core_process_backend.h"
#include "core/tools/file_write_failure.h"
#include "core/tools/private_files.h"

namespace tovik {

namespace {

const QString kInputFolder = QStringLiteral("core-inputs");
const QString kConfigFile = QStringLiteral("xray.json");
const QStringList kLogFiles{QStringLiteral("access.log"), QStringLiteral("error.log")};

std::string path8(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// A missing folder counts as removed. When the removal fails midway, what was already deleted
// stays deleted.
void removeFolder(const QString& path) {
  QDir dir(path);
  if (dir.exists() && !dir.removeRecursively()) throw FileSystemError("Cannot delete directory", path8(path));
}

}  // namespace

QString CoreRunFiles::runDir() const { return QDir(tunFilesDir_).filePath(QStringLiteral("run")); }
QString CoreRunFiles::startPath() const { return QDir(runDir()).filePath(QStringLiteral("start.json")); }
QString CoreRunFiles::inputDir() const { return QDir(runDir()).filePath(kInputFolder); }

LibXrayRunConfig CoreRunFiles::readRunXrayRequest(const StartVpnRequest& request) {
  if (request.coreInvokeText && !request.coreInvokeText->empty()) {
    return LibXrayRunConfig::fromInvokeText(*request.coreInvokeText);
  }
  // Leads materializeRunXrayConfig to return none, which startVpn turns into a failure.
  return LibXrayRunConfig{};
}

QCoro::Task<std::optional<QString>> CoreRunFiles::materializeRunXrayConfig(const LibXrayRunConfig& config) const {
  const QString input = inputDir();
  const QFileInfo info(input);
  // A link is never followed: deleting "through" it would empty a folder elsewhere.
  if (info.isSymLink() || (info.exists() && !info.isDir())) {
    throw FormatError("Invalid desktop Core input directory");
  }
  // Earlier inputs go even when no configuration follows, so a call that returns none still leaves
  // an empty input folder.
  if (info.exists()) removeFolder(input);
  if (!makePrivateFolder(input)) throw FileSystemError("Cannot create directory", path8(input));

  const auto& xrayJson = config.request.xrayJson;
  if (!xrayJson || xrayJson->empty()) co_return std::nullopt;

  QTemporaryDir folder(QDir(input).filePath(QStringLiteral("input-XXXXXX")));
  if (!folder.isValid())
    throw FileSystemError("Cannot create directory", path8(input), folder.errorString().toStdString());
  // The core reads the file after this coroutine has ended, so the folder must outlive the
  // QTemporaryDir object. From here on a failure has to delete it by hand, as the catch block
  // does.
  folder.setAutoRemove(false);
  const QString configPath = QDir(folder.path()).filePath(kConfigFile);
  try {
    QFile file(configPath);
    const QByteArray bytes = QByteArray::fromStdString(*xrayJson);
    // A short write counts as a failure, and the flush brings out errors of buffered data before
    // the path is handed on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
      throw fileWriteFailure("Cannot write file", configPath, file);
    }
    file.close();
  } catch (...) {
    QDir(folder.path()).removeRecursively();
    throw;
  }
  co_return configPath;
}

QString CoreRunFiles::desktopCoreErrorFile(const QString& configPath) { return configPath + QStringLiteral(".error"); }

QStringList CoreRunFiles::desktopCoreRunArguments(const QString& configPath, const QString& dnsAddress,
                                                  const QString& errorFilePath, const QString& interfaceName,
                                                  bool setDns) {
  if (dnsAddress.isEmpty() || interfaceName.isEmpty() || configPath.isEmpty()) {
    throw FormatError("Desktop Core DNS, interface, or config path is missing");
  }
  return {QStringLiteral("run"),
          QStringLiteral("-set-dns=") + (setDns ? QStringLiteral("true") : QStringLiteral("false")),
          QStringLiteral("-dns"),
          dnsAddress + QStringLiteral(":53"),
          QStringLiteral("-interface"),
          interfaceName,
          QStringLiteral("-config"),
          configPath,
          QStringLiteral("-error-file"),
          errorFilePath};
}

// A text of white space alone is empty after trimming and gives the fallback too.
QCoro::Task<QString> CoreRunFiles::readDesktopCoreStartError(const QString& configPath, const QString& fallback) {
  QFile file(desktopCoreErrorFile(configPath));
  if (!file.open(QIODevice::ReadOnly)) co_return fallback;
  const QString text = QString::fromUtf8(file.readAll()).trimmed();
  co_return text.isEmpty() ? fallback : text;
}

QCoro::Task<void> CoreRunFiles::clearRuntimeLogs() const {
  const QString run = runDir();
  const QFileInfo runInfo(run);
  // exists() follows links and is false for a dangling one; the extra link test sends that case to
  // the directory check, which rejects it.
  if (!runInfo.exists() && !runInfo.isSymLink()) co_return;
  if (!runInfo.isDir()) throw FileSystemError("Invalid runtime log directory", path8(run));
  QStringList found;
  for (const QString& name : kLogFiles) {
    const QString path = QDir(run).filePath(name);
    const QFileInfo info(path);
    if (info.isSymLink()) {  // the link itself is removed, never its target
      found << path;
      continue;
    }
    if (!info.exists()) continue;
    if (!info.isFile()) throw FileSystemError("Invalid runtime log file", path8(path));
    found << path;
  }
  // Deletion waits until both names have passed, so an invalid error.log leaves access.log in
  // place.
  for (const QString& path : found) {
    QFile file(path);
    if (!file.remove()) throw FileSystemError("Cannot delete file", path8(path), file.errorString().toStdString());
  }
}

void CoreRunFiles::checkRuntimeFiles(const QString& folder, const QStringList& names) {
  for (const QString& name : names) {
    if (!QFileInfo(QDir(folder).filePath(name)).isFile()) {
      throw StateError(
          (runningPlatformTitle() + QStringLiteral(" runtime file is unavailable: ") + name).toStdString());
    }
  }
}

}  // namespace tovik
