#pragma once

// Provider colour profiles that try to make the window unreadable, for the table tests of the
// branded surfaces: each sets the colours of one kind of surface so that the provider's own
// inks (or the theme's, where the provider sets none) would not read there.

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>
#include <vector>

#include "service/servers/branding/zoro_color_profile.h"

namespace tovik::test {

struct BrandCase {
  const char* name;
  ZoroColorProfile profile;
};

inline ZoroColorProfile profileOf(std::initializer_list<std::pair<ZoroColorRole, const char*>> roles,
                                  std::initializer_list<const char*> backgrounds = {}) {
  ZoroColorProfile profile;
  for (const auto& [role, colour] : roles) profile.colors[role] = QString::fromLatin1(colour);
  for (const char* colour : backgrounds) profile.backgroundColors << QString::fromLatin1(colour);
  return profile;
}

inline std::vector<BrandCase> brandCases() {
  using R = ZoroColorRole;
  return {
      // A navy header and nothing else: the theme's muted texts read 2.3:1 on it.
      {"navy header", profileOf({{R::subsHeaderColor, "#1E3A5FFF"}})},
      // Every ink as dark as the navy it lies on.
      {"navy everything",
       profileOf({{R::subsHeaderColor, "#1E3A5FFF"},
                  {R::disclosureHeaderTextColor, "#1E3A5FFF"},
                  {R::disclosureSubHeaderTextColor, "#203050FF"},
                  {R::subHeaderButtonColor, "#1E3A5FFF"},
                  {R::additionalOptionsButtonColor, "#22334AFF"},
                  {R::supportIconColor, "#1E3A5FFF"},
                  {R::profileWebPageIconColor, "#1E3A5FFF"},
                  {R::subscriptionInfoTextColor, "#1E3A5FFF"},
                  {R::subscriptionInfoBackgroundColor, "#233F66FF"},
                  {R::subscriptionTrafficBackgroundColor, "#1E3A5FFF"},
                  {R::buttonColor, "#1E3A5FFF"},
                  {R::buttonTextColor, "#1E3A5FFF"},
                  {R::powerIconColor, "#1E3A5FFF"},
                  {R::buttonTimerColor, "#1E3A5FFF"},
                  {R::topBarButtonsColor, "#F2F4F8FF"}},
                 {"#0B1A2EFF"})},
      // Pale colours with pale inks.
      {"pale",
       profileOf({{R::subsHeaderColor, "#FAFAF0FF"},
                  {R::disclosureHeaderTextColor, "#F0F0F0FF"},
                  {R::subscriptionInfoTextColor, "#EEEEEEFF"},
                  {R::subscriptionInfoBackgroundColor, "#FFFFF0FF"},
                  {R::buttonColor, "#FFFFFFFF"},
                  {R::buttonTextColor, "#F5F5F5FF"},
                  {R::topBarButtonsColor, "#F2F4F8FF"}},
                 {"#FFFFFFFF", "#F0F0F0FF"})},
      // A half-transparent info colour over the header: judged as it is seen.
      {"translucent info", profileOf({{R::subsHeaderColor, "#1E3A5FFF"},
                                       {R::subscriptionInfoBackgroundColor, "#80FFFFFF"},
                                       {R::subscriptionInfoTextColor, "#C0C0C0FF"}})},
      // A brand with only page backgrounds: the cards keep the theme's looks.
      {"backgrounds only", profileOf({}, {"#000000FF"})},
  };
}

// The provider of the screenshots: a navy header with white and sand inks, sand buttons.
inline ZoroColorProfile screenshotBrand() {
  using R = ZoroColorRole;
  return profileOf({{R::subsHeaderColor, "#1E3A5FFF"},
                    {R::disclosureHeaderTextColor, "#FFFFFFFF"},
                    {R::disclosureSubHeaderTextColor, "#C9D6E8FF"},
                    {R::subHeaderButtonColor, "#F5B942FF"},
                    {R::additionalOptionsButtonColor, "#F5B942FF"},
                    {R::supportIconColor, "#F5B942FF"},
                    {R::profileWebPageIconColor, "#F5B942FF"},
                    {R::subscriptionInfoBackgroundColor, "#EAF0F8FF"},
                    {R::subscriptionTrafficBackgroundColor, "#2C4F7CFF"},
                    {R::buttonColor, "#1E3A5FFF"},
                    {R::buttonTextColor, "#FFFFFFFF"},
                    {R::powerIconColor, "#F5B942FF"},
                    {R::buttonTimerColor, "#F5B942FF"},
                    {R::topBarButtonsColor, "#1E3A5FFF"}});
}

// The same profile as the text a subscription row stores.
inline QString screenshotBrandText() {
  QStringList members;
  for (const auto& [role, colour] : screenshotBrand().colors) {
    members << QStringLiteral("\"%1\":\"%2\"").arg(zoroColorRoleName(role), colour);
  }
  return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace tovik::test
