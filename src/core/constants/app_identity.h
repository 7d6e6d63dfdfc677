#pragma once

// The application's name, version and build number as the build gave them; the package
// information of the User-Agent is read from what applyAppIdentity sets.

#include <QString>

namespace tovik {

inline constexpr const char* kAppName = "Tovik";

// The version of this build ("1.2.3").
QString appVersion();
// The build number of this build ("45").
QString appBuildNumber();

// Sets the running application's name, organisation and version ("<version>+<build>").
void applyAppIdentity();

}  // namespace tovik
