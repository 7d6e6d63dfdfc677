#pragma once

// A newer release found by the update check.

#include <QString>

namespace tovik {

struct AppUpdateInfo {
  QString version;  // the release's normalised version text

  friend bool operator==(const AppUpdateInfo&, const AppUpdateInfo&) = default;
};

}  // namespace tovik
