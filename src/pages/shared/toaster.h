#pragma once

// The window's toaster: one toast at a time, shown for two seconds. A new toast replaces the
// visible one at once and starts its own two seconds.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tovik {

class Toaster : public QWidget {
  Q_OBJECT

 public:
  // The toaster of the window that `context` lies in (made on first use).
  static Toaster* of(QWidget* context);

  void show(const QString& message);
  void dismiss();

  bool isShowing() const { return isVisible(); }
  QString message() const;
  const QTimer& timer() const { return timer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit Toaster(QWidget* window);
  void place();

  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
  QTimer timer_;
};

}  // namespace tovik
