#pragma once

// The core's runtime files as the diagnostics screens and the report use them: windows and
// tails of the access and error logs, where the logs are, exporting a log or the compiled
// configuration through the save dialog, and the size guard of a configuration to be shown.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/bridge/native/start_vpn_request.h"

namespace tovik {

class FileTool;

// Bytes of a log and where they start, with the whole file's length at the time of reading.
struct LogWindow {
  QByteArray data;
  std::int64_t offset = 0;
  std::int64_t size = 0;

  bool operator==(const LogWindow&) const = default;
};

class RuntimeDiagnosticFiles {
 public:
  static constexpr std::int64_t kMaxLogRead = 1'048'576;
  static constexpr std::int64_t kMaxConfiguration = 16'777'216;

  // offset -1 reads the tail. FormatError "Invalid log request" for a bad limit or offset;
  // none when nothing is at the path; FileSystemError "Log file is unavailable" for a folder.
  static QCoro::Task<std::optional<LogWindow>> readLog(QString path, std::int64_t limit = kMaxLogRead,
                                                       std::int64_t offset = -1);
  // FormatError "Configuration is too large" beyond 16 MiB of UTF-8.
  static QCoro::Task<QString> readConfiguration(QString text);
  // False when the user cancelled the save dialog.
  static QCoro::Task<bool> exportConfiguration(QString text, std::shared_ptr<FileTool> files = nullptr);
  // The access or error log that the running connection's core writes, if any: read from the
  // configuration inside the start record's invocation.
  static std::optional<QString> logPath(const std::optional<StartVpnRequest>& startRecord, bool access);
  // Copies the log out through the save dialog; false when the user cancelled.
  static QCoro::Task<bool> exportLog(QString path, QString name, std::shared_ptr<FileTool> files = nullptr);

  // A file name made safe to offer in the save dialog: no folders, no characters that file
  // systems refuse; "log" when nothing is left.
  static QString suggestedFileName(const QString& name);
};

}  // namespace tovik
