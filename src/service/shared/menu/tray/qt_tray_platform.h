#pragma once

// The tray on the desktop: QSystemTrayIcon with a QMenu built from the entries. The icon's own
// context-menu trigger is not used; the tray service opens the menu itself.

#include <QPointer>
#include <memory>

#include "service/shared/menu/tray/native_tray_platform.h"

class QMenu;
class QSystemTrayIcon;

namespace tovik {

class Completion;

class QtTrayPlatform final : public NativeTrayPlatform {
 public:
  QtTrayPlatform();
  ~QtTrayPlatform() override;

  void init(std::function<void()> open, std::function<void(bool)> openState) override;
  void setIcon(const QString& assetPath) override;
  void setMenu(const std::vector<TrayMenuEntry>& entries, Select select) override;
  QCoro::Task<void> openMenu() override;
  void dispose() override;

 private:
  void menuClosed();

  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  std::shared_ptr<Completion> open_;
  std::function<void(bool)> openState_;
};

}  // namespace tovik
