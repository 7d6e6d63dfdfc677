#pragma once

// Writing and reading the start file ("start.json" in the run directory of the VPN data
// directory). The caller passes the start path, which the host facade derives from its data
// directory.

#include <QCoroTask>
#include <QString>

#include "core/bridge/native/start_vpn_request.h"

namespace tovik {

class StartVpnRequestWriter {
 public:
  explicit StartVpnRequestWriter(QString startPath) : startPath_(std::move(startPath)) {}

  // Two-space indented JSON, written with an atomic replace after creating the parent folders.
  // File-system errors reach the caller; a failed write leaves the previous file untouched.
  QCoro::Task<void> writeToStartFile(const StartVpnRequest& request) const;

 private:
  QString startPath_;
};

class StartVpnRequestReader {
 public:
  explicit StartVpnRequestReader(QString startPath) : startPath_(std::move(startPath)) {}

  // Fails with a FileSystemError when the file cannot be read and with a FormatError when it is
  // not a JSON object of the start request's shape; never returns defaults for a bad file.
  QCoro::Task<StartVpnRequest> readFromStartFile() const;

 private:
  QString startPath_;
};

}  // namespace tovik
