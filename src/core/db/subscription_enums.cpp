/*
 * Turns the subscription enums into text and back by searching one small table per enum, so both
 * directions use the same spelling.
 */
#include "core/db/subscription_enums.h"

#include <array>
#include <utility>

namespace tovik {

namespace {
// A new enumerator needs an entry here and a larger array size; without one its name is empty and
// its text is not recognised.
constexpr std::array<std::pair<SubscriptionPanel, const char*>, 2> panels{{
    {SubscriptionPanel::generic, "generic"},
    {SubscriptionPanel::remnawave, "remnawave"},
}};
constexpr std::array<std::pair<SubscriptionMode, const char*>, 2> modes{{
    {SubscriptionMode::appManaged, "appManaged"},
    {SubscriptionMode::providerManaged, "providerManaged"},
}};

template <typename Table, typename E>
QString nameIn(const Table& table, E value) {
  for (const auto& [entry, name] : table) {
    if (entry == value) return QString::fromLatin1(name);
  }
  // A value missing from the table gives a null string, not an error.
  return {};
}

// E comes first so that callers name it and the table's type is deduced.
template <typename E, typename Table>
std::optional<E> findIn(const Table& table, const QString& text) {
  for (const auto& [entry, name] : table) {
    // The match is exact, including case: "Generic" finds nothing.
    if (text == QLatin1String(name)) return entry;
  }
  return std::nullopt;
}
}  // namespace

QString subscriptionPanelName(SubscriptionPanel panel) { return nameIn(panels, panel); }
std::optional<SubscriptionPanel> subscriptionPanelFromString(const QString& text) {
  return findIn<SubscriptionPanel>(panels, text);
}
// For remnawave this gives "SubscriptionPanel.remnawave", which subscriptionPanelFromString() does
// not read back.
QString subscriptionPanelDebugText(SubscriptionPanel panel) {
  return QStringLiteral("SubscriptionPanel.") + subscriptionPanelName(panel);
}

QString subscriptionModeName(SubscriptionMode mode) { return nameIn(modes, mode); }
std::optional<SubscriptionMode> subscriptionModeFromString(const QString& text) {
  return findIn<SubscriptionMode>(modes, text);
}
QString subscriptionModeDebugText(SubscriptionMode mode) {
  return QStringLiteral("SubscriptionMode.") + subscriptionModeName(mode);
}

}  // namespace tovik
