/*
 * Shows a tray icon with a QMenu rebuilt from an entry list, and turns the closing of that menu
 * into the end of an awaited openMenu(). init() comes first, since setIcon() and openMenu() throw
 * without an icon, and openMenu() also needs a menu from setMenu(). Hiding the menu reports the
 * closed state and then releases everyone who waits on the one shared completion; dispose()
 * releases them too.
 */
#include "service/shared/menu/tray/qt_tray_platform.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "core/async/completion.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// Labels come from stored names: an ampersand is text, not a shortcut mark.
QString menuText(const QString& label) {
  // replace() edits in place, hence the copy; "A & B" becomes "A && B", which Qt draws with one
  // ampersand.
  QString text = label;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void fill(QMenu& menu, const std::vector<TrayMenuEntry>& entries, const NativeTrayPlatform::Select& select) {
  for (const TrayMenuEntry& entry : entries) {
    if (entry.separator) {
      menu.addSeparator();
      continue;
    }
    if (entry.submenu) {
      QMenu* submenu = menu.addMenu(menuText(entry.label));
      submenu->setEnabled(!entry.disabled);
      fill(*submenu, *entry.submenu, select);
      continue;
    }
    QAction* action = menu.addAction(menuText(entry.label));
    action->setEnabled(!entry.disabled);
    // A value of false still gives a checkable, unticked action; no value gives a plain one.
    if (entry.checked) {
      action->setCheckable(true);
      action->setChecked(*entry.checked);
    }
    // The entry and callback are captured by copy because a click can come after the caller's list
    // is gone.
    QObject::connect(action, &QAction::triggered, action, [entry, select] {
      if (!entry.disabled) select(entry);
    });
  }
}

}  // namespace

QtTrayPlatform::QtTrayPlatform() = default;

QtTrayPlatform::~QtTrayPlatform() { dispose(); }

void QtTrayPlatform::init(std::function<void()> open, std::function<void(bool)> openState) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) throw StateError("Unable to create the tray icon");
  icon_ = std::make_unique<QSystemTrayIcon>();
  icon_->setToolTip(QStringLiteral("Tovik"));
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [open = std::move(open)](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) open();
                   });
  openState_ = std::move(openState);
}

void QtTrayPlatform::setIcon(const QString& assetPath) {
  const QImage image(QStringLiteral(":/") + assetPath);
  if (image.isNull() || !icon_) throw StateError("Unable to load tray icon: " + assetPath.toStdString());
  // The image is fitted inside 18 by 18 with its proportions kept: 36 by 24 becomes 18 by 12.
  icon_->setIcon(QIcon(QPixmap::fromImage(image.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  icon_->show();
}

void QtTrayPlatform::setMenu(const std::vector<TrayMenuEntry>& entries, Select select) {
  auto menu = std::make_unique<QMenu>();
  fill(*menu, entries, select);
  QMenu* raw = menu.get();
  QObject::connect(raw, &QMenu::aboutToShow, raw, [this] {
    if (openState_) openState_(true);
  });
  QObject::connect(raw, &QMenu::aboutToHide, raw, [this] { menuClosed(); });
  // The menu it replaces is freed after this turn: it may be the one that reported the click.
  if (menu_) menu_.release()->deleteLater();
  menu_ = std::move(menu);
}

void QtTrayPlatform::menuClosed() {
  if (openState_) openState_(false);
  // The member is cleared before set(), so a waiter that resumes and calls openMenu() again starts
  // a new wait.
  if (open_) std::exchange(open_, nullptr)->set();
}

QCoro::Task<void> QtTrayPlatform::openMenu() {
  if (!open_) {
    if (!menu_ || !icon_) throw StateError("Unable to open the tray menu");
    open_ = Completion::create();
    menu_->popup(QCursor::pos());
  }
  // This copy keeps the completion alive while waiting, because closing the menu drops the member.
  const std::shared_ptr<Completion> open = open_;
  co_await open->wait();
}

void QtTrayPlatform::dispose() {
  if (!icon_) return;
  // Cleared first, so a hide signal during teardown reports nothing.
  openState_ = nullptr;
  if (open_) std::exchange(open_, nullptr)->set();
  icon_->hide();
  icon_.reset();
  menu_.reset();
}

}  // namespace tovik
