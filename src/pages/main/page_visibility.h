#pragma once

// Tells a screen whether its page is the one the user sees: the top page of a branch that is
// shown. Reports at most once per turn of the event loop and only changes; the first value is
// always reported, and a page that goes while seen reports false once.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace tovik {

class PageVisibility : public QObject {
  Q_OBJECT

 public:
  // Watches `page` (and is owned by it).
  PageVisibility(QWidget* page, std::function<void(bool visible)> onChanged);
  ~PageVisibility() override;

  std::optional<bool> lastReported() const { return last_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  void report();

  QPointer<QWidget> page_;
  std::function<void(bool)> onChanged_;
  std::optional<bool> last_;
  bool scheduled_ = false;
};

// Whether a popup (a dialog route) lies over the window: told through `changed`.
class AppModalRouteObserver : public QObject {
  Q_OBJECT

 public:
  explicit AppModalRouteObserver(QWidget* window);
  bool hasPopupRoute() const;

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  bool last_ = false;
};

}  // namespace tovik
