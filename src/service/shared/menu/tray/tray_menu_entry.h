#pragma once

// One item of the tray icon's context menu, as data: the tray service hands a list of these to
// the native menu and carries out the key of a chosen one.

#include <QString>
#include <optional>
#include <vector>

namespace tovik {

struct TrayMenuEntry {
  std::optional<QString> key;  // what the item does; none: nothing
  QString label;
  bool disabled = false;
  std::optional<bool> checked;                        // present: a check item
  std::optional<std::vector<TrayMenuEntry>> submenu;  // present: opens this submenu
  bool separator = false;

  static TrayMenuEntry makeSeparator() { return {std::nullopt, QString(), true, std::nullopt, std::nullopt, true}; }

  bool operator==(const TrayMenuEntry&) const = default;
};

// The fixed keys, in their order.
enum class TrayMenuKey { reconnect, startVpn, stopVpn, showApp, quitApp, quitAndStopVpn };

const char* trayMenuKeyName(TrayMenuKey key);
std::optional<TrayMenuKey> trayMenuKeyFromName(const QString& name);

}  // namespace tovik
