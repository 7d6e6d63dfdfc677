#pragma once

// A provider's colour profile after it was read and normalised: role colours and background
// colours as "#RRGGBBAA" texts (upper case, alpha last).

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <span>

namespace tovik {

enum class ZoroColorRole {
  settingsControlsTintColor,
  subHeaderButtonColor,
  buttonColor,
  buttonTextColor,
  buttonTimerColor,
  supportIconColor,
  powerIconColor,
  serverRowBackgroundColor,
  selectedServerRowColor,
  serverRowTitleTextColor,
  profileWebPageIconColor,
  subscriptionInfoTextColor,
  disclosureSubHeaderTextColor,
  serverRowSubTitleTextColor,
  topBarButtonsColor,
  additionalOptionsButtonColor,
  serverRowChevronColor,
  disclosureHeaderTextColor,
  subsHeaderColor,
  subscriptionInfoBackgroundColor,
  subscriptionTrafficBackgroundColor,
};

// Every role in profile order; a role's name is also its JSON key.
std::span<const ZoroColorRole> zoroColorRoles();
QString zoroColorRoleName(ZoroColorRole role);
std::optional<ZoroColorRole> zoroColorRoleFromName(const QString& name);

struct ZoroColorProfile {
  std::map<ZoroColorRole, QString> colors;
  QStringList backgroundColors;
  std::optional<double> backgroundGradientRotationAngle;
  std::optional<double> backgroundGradientColorIntensity;

  friend bool operator==(const ZoroColorProfile&, const ZoroColorProfile&) = default;
};

}  // namespace tovik
