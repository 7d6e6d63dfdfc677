/*
 * Ties each colour role to its JSON key through one constant table, from which the role list and
 * the lookups in both directions are drawn. SubscriptionBrand walks the list to read a profile and
 * asks for the names again to write it.
 */
#include "service/servers/branding/zoro_color_profile.h"

#include <array>

namespace tovik {

namespace {

struct RoleName {
  ZoroColorRole role;
  const char* name;
};

// A role missing here is never read from a profile and has an empty name. Keep the rows in enum
// order: profiles are written in the order of a map keyed by the enum, which would otherwise
// differ from zoroColorRoles().
constexpr auto kRoles = std::to_array<RoleName>({
    {ZoroColorRole::settingsControlsTintColor, "settingsControlsTintColor"},
    {ZoroColorRole::subHeaderButtonColor, "subHeaderButtonColor"},
    {ZoroColorRole::buttonColor, "buttonColor"},
    {ZoroColorRole::buttonTextColor, "buttonTextColor"},
    {ZoroColorRole::buttonTimerColor, "buttonTimerColor"},
    {ZoroColorRole::supportIconColor, "supportIconColor"},
    {ZoroColorRole::powerIconColor, "powerIconColor"},
    {ZoroColorRole::serverRowBackgroundColor, "serverRowBackgroundColor"},
    {ZoroColorRole::selectedServerRowColor, "selectedServerRowColor"},
    {ZoroColorRole::serverRowTitleTextColor, "serverRowTitleTextColor"},
    {ZoroColorRole::profileWebPageIconColor, "profileWebPageIconColor"},
    {ZoroColorRole::subscriptionInfoTextColor, "subscriptionInfoTextColor"},
    {ZoroColorRole::disclosureSubHeaderTextColor, "disclosureSubHeaderTextColor"},
    {ZoroColorRole::serverRowSubTitleTextColor, "serverRowSubTitleTextColor"},
    {ZoroColorRole::topBarButtonsColor, "topBarButtonsColor"},
    {ZoroColorRole::additionalOptionsButtonColor, "additionalOptionsButtonColor"},
    {ZoroColorRole::serverRowChevronColor, "serverRowChevronColor"},
    {ZoroColorRole::disclosureHeaderTextColor, "disclosureHeaderTextColor"},
    {ZoroColorRole::subsHeaderColor, "subsHeaderColor"},
    {ZoroColorRole::subscriptionInfoBackgroundColor, "subscriptionInfoBackgroundColor"},
    {ZoroColorRole::subscriptionTrafficBackgroundColor, "subscriptionTrafficBackgroundColor"},
});

// Built from the table at compile time, so the two cannot drift apart.
constexpr auto kRoleOrder = [] {
  std::array<ZoroColorRole, kRoles.size()> order{};
  for (std::size_t i = 0; i < kRoles.size(); ++i) order[i] = kRoles[i].role;
  return order;
}();

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const ZoroColorRole> zoroColorRoles() { return kRoleOrder; }

QString zoroColorRoleName(ZoroColorRole role) {
  for (const auto& entry : kRoles) {
    if (entry.role == role) return QString::fromLatin1(entry.name);
  }
  return {};
}

// The match is exact and case-sensitive: "ButtonColor" finds nothing.
std::optional<ZoroColorRole> zoroColorRoleFromName(const QString& name) {
  for (const auto& entry : kRoles) {
    if (name == QLatin1String(entry.name)) return entry.role;
  }
  return std::nullopt;
}

}  // namespace tovik
