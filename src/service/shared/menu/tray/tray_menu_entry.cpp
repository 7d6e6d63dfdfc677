/*
 * Translates the fixed menu keys to text and back through one table, searched from the top in both
 * directions, so the two functions cannot disagree about a name.
 */
#include "service/shared/menu/tray/tray_menu_entry.h"

#include <array>
#include <utility>

namespace tovik {

namespace {

constexpr std::array<std::pair<TrayMenuKey, const char*>, 6> kNames = {{
    {TrayMenuKey::reconnect, "reconnect"},
    {TrayMenuKey::startVpn, "startVpn"},
    {TrayMenuKey::stopVpn, "stopVpn"},
    {TrayMenuKey::showApp, "showApp"},
    {TrayMenuKey::quitApp, "quitApp"},
    {TrayMenuKey::quitAndStopVpn, "quitAndStopVpn"},
}};

}  // namespace

const char* trayMenuKeyName(TrayMenuKey key) {
  for (const auto& [value, name] : kNames) {
    if (value == key) return name;
  }
  return "";
}

std::optional<TrayMenuKey> trayMenuKeyFromName(const QString& name) {
  for (const auto& [value, text] : kNames) {
    if (name == QLatin1String(text)) return value;
  }
  // Keys that carry an argument, such as server:12, match no row and end here.
  return std::nullopt;
}

}  // namespace tovik
