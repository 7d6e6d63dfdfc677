#pragma once

// The one main window as the rest of the system sees it: shaped before its first frame, kept
// alive when the user closes it (closing hides it to the tray), with or without a taskbar
// button, and shown, focused or hidden on request. The runner creates the window hidden; the
// start-up service decides whether it is shown.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace tovik {

class PreferencesKey;

class WindowService : public QObject {
  Q_OBJECT

 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static WindowService& instance();
  static void setInstance(WindowService* service);

  explicit WindowService(QObject* parent = nullptr);
  ~WindowService() override;

  // The program's main window (the runner's); operations before this fail with a state error.
  void setWindow(QWidget* window);
  QWidget* window() const { return window_; }
  // Whether a close request may hide the window: only while something (the tray) can bring it
  // back. Without it a close ends the application, so it never lingers unreachable.
  void setCanHideOnClose(std::function<bool()> canHide) { canHide_ = std::move(canHide); }
  // What a close does when the window may not hide: ends the application by default.
  void setOnUnreachableClose(std::function<void()> quit) { quit_ = std::move(quit); }
  // Where the window frame draws its own caption, the native title bar is hidden.
  void setOwnCaption(bool ownCaption) { ownCaption_ = ownCaption; }

  // Before the first frame: title bar, the product mark as the window's icon, 580 by 840 with a
  // minimum of 480 by 600 (both shrunk to fit the screen's free area), centred on its screen,
  // and the close listener.
  QCoro::Task<void> prepare();
  // Once: the listener and the taskbar preference ("app2.hideIconInDock").
  QCoro::Task<void> asyncInit(PreferencesKey& preferences);
  // The window has a taskbar button exactly when `hide` is false.
  QCoro::Task<void> setHideDockIcon(bool hide);
  // Restores a minimised window, shows it and gives it the focus.
  QCoro::Task<void> showAndFocus();
  QCoro::Task<void> hide();
  // The native title bar's height that pages must leave free: none on this platform.
  QCoro::Task<std::optional<double>> refreshTitlebarHeight();
  std::optional<double> titlebarHeight() const { return titlebarHeight_; }
  void dispose();

  bool isInitialised() const { return initialised_; }

 signals:
  void titlebarHeightChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& target();
  void listen();

  QPointer<QWidget> window_;
  std::function<bool()> canHide_;
  std::function<void()> quit_;
  bool ownCaption_ = false;
  bool listening_ = false;
  bool initialised_ = false;
  std::optional<double> titlebarHeight_;
};

// The services the shared start-up calls that have nothing to do on this platform.
class AppleWidgetService {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppleWidgetService& instance();
  static void setInstance(AppleWidgetService* service);
  void activate() {}
  QCoro::Task<void> didChangeAppLifecycleState(int state);
  void dispose() {}
};

class MacOSSettingsMenuService {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static MacOSSettingsMenuService& instance();
  static void setInstance(MacOSSettingsMenuService* service);
  bool installed() const { return installed_; }

 private:
  bool installed_ = false;
};

}  // namespace tovik
