#pragma once

// The application's User-Agent: "Zoro/4.0 " followed by "Tovik/<version> (<package>;
// build:<build>; <platform>)", or "Tovik (<platform>)" when the package information cannot
// be read.

#include <QString>
#include <functional>

namespace tovik {

struct PackageInfo {
  QString version;
  QString packageName;
  QString buildNumber;
};

// The running application's package information: its version as "<version>+<build>" (the
// build part may be left out), and its name. Fails with a StateError when no version is set.
PackageInfo readPackageInfo();

// Never fails: a failing source gives the short form and a developer log line.
QString buildUserAgent(const std::function<PackageInfo()>& packageInfo, const QString& platformWord);

}  // namespace tovik
