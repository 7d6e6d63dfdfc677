#pragma once

// Fixed paths below the VPN data directory. While the directory is not yet known they are the
// relative paths "run", "run/start.json" and "dat".

#include <QString>

namespace tovik {

class VpnConstants {
 public:
  explicit VpnConstants(QString tunFilesDir);

  // The paths of the process-wide facade's directory, read anew on every call.
  static VpnConstants current();

  // The run directory of the current connection.
  QString runDir() const;
  // The start file of the current connection.
  QString startPath() const;
  // The routing-data files.
  QString datDir() const;

 private:
  QString tunFilesDir_;
};

}  // namespace tovik
