#pragma once

// The platform's tray icon and its native menus, as the tray service uses them. The Qt
// implementation (QtTrayPlatform) runs on the desktop; tests hand in their own.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <vector>

#include "service/shared/menu/tray/tray_menu_entry.h"

namespace tovik {

class NativeTrayPlatform {
 public:
  using Select = std::function<void(const TrayMenuEntry&)>;

  virtual ~NativeTrayPlatform() = default;

  // Creates the icon (tooltip "Tovik"); a click and a right click call open; the menu's own
  // opened and closed events go to openState. StateError "Unable to create the tray icon".
  virtual void init(std::function<void()> open, std::function<void(bool)> openState) = 0;
  // Loads the icon from the application's assets and shows it.
  // StateError "Unable to load tray icon: <path>".
  virtual void setIcon(const QString& assetPath) = 0;
  // Builds the native menu from the entries and puts it in place of the current one; a menu
  // that fails half-way is taken down again and the previous one stays.
  virtual void setMenu(const std::vector<TrayMenuEntry>& entries, Select select) = 0;
  // Opens the menu; completes when it closes. A second call while open shares the wait.
  // StateError "Unable to open the tray menu".
  virtual QCoro::Task<void> openMenu() = 0;
  // Removes the icon and its menu.
  virtual void dispose() = 0;
};

}  // namespace tovik
