#pragma once

// The two stored enumerations of a subscription row, each kept by name in a TEXT column:
// the panel (generic, remnawave) and the mode (appManaged, providerManaged).

#include <QString>
#include <optional>

namespace tovik {

enum class SubscriptionPanel { generic, remnawave };
enum class SubscriptionMode { appManaged, providerManaged };

QString subscriptionPanelName(SubscriptionPanel panel);
std::optional<SubscriptionPanel> subscriptionPanelFromString(const QString& text);
QString subscriptionPanelDebugText(SubscriptionPanel panel);  // "SubscriptionPanel.generic"

QString subscriptionModeName(SubscriptionMode mode);
std::optional<SubscriptionMode> subscriptionModeFromString(const QString& text);
QString subscriptionModeDebugText(SubscriptionMode mode);  // "SubscriptionMode.appManaged"

}  // namespace tovik
