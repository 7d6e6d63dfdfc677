#pragma once

// The frame pieces every page is built from: the app bar (with the settings shortcut of
// narrow windows), the action bar of form pages, the empty states, the help button and the
// width limiter.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace tovik {

class PageAppBar : public QWidget {
  Q_OBJECT

 public:
  // What the navigation tells the bar about its page: the location to open settings under
  // when the shortcut shows, none otherwise; and how to open it.
  struct ShortcutHooks {
    std::function<std::optional<QString>(QWidget* page)> location;
    std::function<void(QWidget* page, const QString& path)> push;
    // The pushed page a bar lies in, which its own Back closes (none: the bar shows no Back),
    // and how to close it.
    std::function<QWidget*(QWidget* bar)> closablePage;
    std::function<void(QWidget* page)> close;
    // Opens the backup page inside the current branch (the restore buttons).
    std::function<void(QWidget* page)> openBackup;
  };
  static void setShortcutHooks(ShortcutHooks hooks);
  static const ShortcutHooks& shortcutHooks();

  PageAppBar(QString title, QList<QWidget*> actions = {}, QWidget* trailing = nullptr, QWidget* leading = nullptr,
             QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  void setTitle(const QString& title);
  // Re-checks the settings shortcut (the window was resized, the route changed).
  void refreshShortcut();
  // None until the bar first shows it.
  QToolButton* settingsShortcut() const { return shortcut_; }
  // The bar's own Back, made when no leading element is given: shown, and Escape bound to it,
  // while the bar's page is a pushed page that can be closed.
  QToolButton* backButton() const { return back_; }
  // While blocked, Back is disabled and Escape leaves the page open: a page whose work must end
  // before it may be left (a save running) blocks it for that time.
  void setBackBlocked(bool blocked);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  void relabel();
  void makeShortcut();
  void refreshBack();
  void closePage();

  QToolButton* shortcut_ = nullptr;
  QToolButton* back_ = nullptr;
  QPointer<QShortcut> escape_;
  QPointer<QWidget> closable_;
  bool backBlocked_ = false;
  std::optional<QString> shortcutLocation_;
};

class PageActionBar : public QWidget {
  Q_OBJECT

 public:
  PageActionBar(QList<QPushButton*> actions, double spacing = 10, double maxWidth = 1120,
                std::optional<double> horizontalPadding = std::nullopt,
                std::optional<double> verticalPadding = std::nullopt, QWidget* parent = nullptr);
  bool isCompact() const { return compact_.value_or(false); }
  // Lays the buttons under `column` (the page's content column): they span its content's width
  // (inside its layout's margins) instead of the bar's own, at every width of the window, so
  // that they end where the content ends. While the column is hidden the bar keeps its own.
  void followColumn(QWidget* column);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout(double width);
  void watchColumn();
  void alignToColumn();

  QPointer<QWidget> column_;
  QList<QPointer<QWidget>> watched_;
  QList<QPushButton*> actions_;
  double spacing_;
  double maxWidth_;
  std::optional<double> horizontalPadding_;
  std::optional<double> verticalPadding_;
  QWidget* content_ = nullptr;
  std::optional<bool> compact_;
};

// Limits its child's width to `maxWidth` once at least `breakpoint` wide; top centre.
class ResponsiveContent : public QWidget {
  Q_OBJECT

 public:
  // child: none yet, when a large child is to be made in place (with this as its parent) and
  // handed over with setChild.
  ResponsiveContent(QWidget* child, double maxWidth, double breakpoint = 840, QWidget* parent = nullptr);
  void setChild(QWidget* child);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override;

 private:
  void placeChild();

  QWidget* child_ = nullptr;
  double maxWidth_;
  double breakpoint_;
};

// A dashed frame with an icon, title, message, a primary and a secondary action and the way to
// restore a backup, in a scrolling viewport.
class PageEmptyState : public QScrollArea {
  Q_OBJECT

 public:
  PageEmptyState(QString title, QString message, QString primaryLabel, QString secondaryLabel,
                 std::function<void()> primary, std::function<void()> secondary, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* frame_ = nullptr;
};

// "No servers yet" with "Add connection"; with `scrolling` also the restore button, in a
// scrolling viewport.
class OpenNetworkEmptyState : public QScrollArea {
  Q_OBJECT

 public:
  OpenNetworkEmptyState(std::function<void()> add, bool scrolling, QWidget* parent = nullptr);
  QPushButton* restoreButton() const { return restore_; }

 private:
  void relabel();
  void repaintEmblem();

  QLabel* emblem_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* restore_ = nullptr;
};

// The help icon: "Help · <title>", opening a dialog with the entries.
class PageHelpButton : public QToolButton {
  Q_OBJECT

 public:
  PageHelpButton(QString title, QStringList entries, QWidget* parent = nullptr);
};

}  // namespace tovik
