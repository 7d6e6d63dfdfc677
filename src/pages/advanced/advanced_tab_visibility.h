#pragma once

// Tells a callback whether a widget is really on screen: shown (its tab selected, no page pushed
// over its own) in a window that is shown and not minimised. It reports after the event loop
// turned (at most one report pending), only changes, and false once when it goes while seen.
// The Xray tab's content hands its holder's `setVisible` to it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace tovik {

class AdvancedTabVisibility : public QObject {
  Q_OBJECT

 public:
  // Watches `child` and is owned by it.
  AdvancedTabVisibility(QWidget* child, std::function<void(bool visible)> report);
  ~AdvancedTabVisibility() override;

  std::optional<bool> lastReported() const { return last_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  void reportNow();
  void watchWindow();

  QPointer<QWidget> child_;
  QPointer<QWidget> window_;
  std::function<void(bool)> report_;
  std::optional<bool> last_;
  bool scheduled_ = false;
};

}  // namespace tovik
