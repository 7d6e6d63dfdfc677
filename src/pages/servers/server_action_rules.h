#pragma once

// The plain rules behind the server screens' actions: the actions of a server and of a
// subscription, the order the server menu lists them in, the age label of a subscription's last
// check, the double click of a row, the labels of a deletion and which support links open.

#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "l10n/app_localizations.h"
#include "service/connect/runtime/connection_runtime.h"

namespace tovik {

// What can be done with one server, in this order ("remove" is the menu's "Delete").
enum class ServerAction { edit, test, copy, share, move, remove };
// What can be done with one subscription, in this order.
enum class SourceAction { update, edit, reinstall, remove };

// One row of the server menu.
struct ServerMenuEntry {
  ServerAction action = ServerAction::edit;
  QString title;
  std::optional<QString> hint;
  bool destructive = false;
  bool operator==(const ServerMenuEntry&) const = default;
};

// The menu's rows: edit, test (not for a provider configuration), copy, move (manual servers
// only), share, delete.
std::vector<ServerMenuEntry> serverMenuEntries(const AppLocalizations& texts, bool providerRow, bool manualServer);

// "Updated just now", "... minutes ago", "... hours ago" or "... days ago", by the time since the
// subscription's last successful check (a time in the future reads as just now).
QString sourceCheckedLabel(const AppLocalizations& texts, const QDateTime& checked, const QDateTime& now);

// A second click counts as a double click up to and including 350 ms after the first.
inline constexpr std::chrono::microseconds kDoubleClickWindow{350'000};
bool isDoubleClick(std::optional<RuntimeTime> lastClick, RuntimeTime now);

// The confirm label and the warning's tail of a deletion, from its preview.
struct RemovalLabels {
  QString confirmLabel;
  bool reconnectNotice = false;
};
// plainLabel: the label of a deletion that leaves the running connection alone.
RemovalLabels removalLabels(const AppLocalizations& texts, bool affectsRunning, bool disconnect,
                            const QString& plainLabel);

// A provider's support or web address that may be opened: http, https, tg and mailto only.
std::optional<QUrl> supportUrl(const QString& text);

}  // namespace tovik
