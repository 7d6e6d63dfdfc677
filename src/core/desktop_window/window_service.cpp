/*
 * Shapes the main window before it is shown, then watches it through an event filter that turns a
 * close into a hide or a quit. setWindow() must come first, because preparing, showing and hiding
 * reach the widget through target(), which throws without one. prepare() and asyncInit() both ask
 * for the filter, and listening_ keeps it to one installation. The end of the file holds the
 * process-wide pointers of two small services.
 */
#include "core/desktop_window/window_service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include "core/desktop_window/first_window_geometry.h"
#include "core/desktop_window/product_mark.h"
#include "core/errors/errors.h"
#include "core/preferences/preferences_key.h"

namespace tovik {

namespace {
WindowService* installedWindowService = nullptr;  // owned by the composition root
constexpr int kTypicalTitleBarHeight = 40;
}  // namespace

WindowService& WindowService::instance() {
  if (installedWindowService == nullptr) throw StateError("The window service is not set up");
  return *installedWindowService;
}

void WindowService::setInstance(WindowService* service) { installedWindowService = service; }

WindowService::WindowService(QObject* parent) : QObject(parent) {}

WindowService::~WindowService() { dispose(); }

// The old window loses its filter here, but the new one gets its own only at the next listen(),
// which asyncInit() skips once initialised.
void WindowService::setWindow(QWidget* window) {
  if (window_ == window) return;
  if (window_ && listening_) window_->removeEventFilter(this);
  listening_ = false;
  window_ = window;
}

QWidget& WindowService::target() {
  if (!window_) throw StateError("The desktop application window is unavailable");
  return *window_;
}

void WindowService::listen() {
  if (listening_) return;
  target().installEventFilter(this);
  listening_ = true;
}

QCoro::Task<void> WindowService::prepare() {
  titlebarHeight_ = std::nullopt;
  QWidget& window = target();
  if (ownCaption_) window.setWindowFlag(Qt::FramelessWindowHint, true);
  // The product mark names the window in its title bar and the task switcher.
  const QIcon mark = productMarkIcon();
  window.setWindowIcon(mark);
  // An application icon that is already set is kept.
  if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(mark);
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    window.resize(kFirstWindowSize);
    window.setMinimumSize(kFirstWindowMinimum);
  } else {
    // The frame's decoration is known only once the window was shown; before, a typical title
    // bar is left free so that the bottom buttons stay on the screen.
    const QSize decoration = ownCaption_          ? QSize(0, 0)
                             : window.isVisible() ? window.frameGeometry().size() - window.size()
                                                  : QSize(0, kTypicalTitleBarHeight);
    const FirstWindowGeometry geometry = firstWindowGeometry(screen->availableGeometry(), decoration);
    // The minimum goes first, because a widget does not shrink below its current minimum size.
    window.setMinimumSize(geometry.minimum);
    window.resize(geometry.frame.size());
    // move() places the outer frame, not the client area, which is why the geometry is centred
    // with the decoration included.
    window.move(geometry.frame.topLeft());
  }
  co_await refreshTitlebarHeight();
  listen();
}

QCoro::Task<void> WindowService::asyncInit(PreferencesKey& preferences) {
  if (initialised_) co_return;
  listen();
  // Set before the first co_await, so a second call made while the preference is being read
  // returns at once, and after listen(), so a missing window leaves it false.
  initialised_ = true;
  const bool hide = co_await preferences.readHideDockIcon();
  co_await setHideDockIcon(hide);
}

QCoro::Task<void> WindowService::setHideDockIcon(bool hide) {
  QWidget& window = target();
  // A tool window has no taskbar button; changing the flag hides the window, so it is shown
  // again when it was visible.
  if (window.windowFlags().testFlag(Qt::Tool) != hide) {
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::Tool, hide);
    if (visible) window.show();
  }
  co_return;
}

QCoro::Task<void> WindowService::showAndFocus() {
  QWidget& window = target();
  // Clears only the minimised bit, so a window that was maximised before comes back maximised.
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
  co_return;
}

QCoro::Task<void> WindowService::hide() {
  target().hide();
  co_return;
}

// Hands back the stored height, which prepare() resets to none.
QCoro::Task<std::optional<double>> WindowService::refreshTitlebarHeight() {
  const std::optional<double> height = titlebarHeight_;
  co_return height;
}

// May run more than once, and the destructor calls it too. window_ is a QPointer, so it is already
// null if the widget was destroyed first. Clearing initialised_ lets asyncInit() run again.
void WindowService::dispose() {
  if (listening_ && window_) window_->removeEventFilter(this);
  listening_ = false;
  initialised_ = false;
}

bool WindowService::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    // Asked at each close, since the answer can change while the program runs; with no callback
    // set, the window may not hide.
    if (canHide_ && canHide_()) {
      // Ignoring the event tells Qt the close was refused, and returning true keeps it from the
      // widget's own handler.
      event->ignore();
      window_->hide();
      return true;
    }
    // Nothing could bring a hidden window back: the close ends the application.
    if (quit_) {
      quit_();
    } else {
      QCoreApplication::quit();
    }
    // Lets the widget handle the close as usual after the quit was requested.
    return false;
  }
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) {
    refreshTitlebarHeight();
  }
  return QObject::eventFilter(watched, event);
}

namespace {
AppleWidgetService* installedAppleWidgetService = nullptr;  // owned by the composition root
}  // namespace

AppleWidgetService& AppleWidgetService::instance() {
  if (installedAppleWidgetService == nullptr) throw StateError("The widget service is not set up");
  return *installedAppleWidgetService;
}

void AppleWidgetService::setInstance(AppleWidgetService* service) { installedAppleWidgetService = service; }

QCoro::Task<void> AppleWidgetService::didChangeAppLifecycleState(int) { co_return; }

namespace {
MacOSSettingsMenuService* installedMacOSSettingsMenuService = nullptr;  // owned by the composition root
}  // namespace

MacOSSettingsMenuService& MacOSSettingsMenuService::instance() {
  if (installedMacOSSettingsMenuService == nullptr) throw StateError("The settings menu service is not set up");
  return *installedMacOSSettingsMenuService;
}

void MacOSSettingsMenuService::setInstance(MacOSSettingsMenuService* service) {
  installedMacOSSettingsMenuService = service;
}

}  // namespace tovik
