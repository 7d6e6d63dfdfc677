#pragma once

// Small controls that screens of several subsystems share.

#include <QAbstractButton>
#include <QBasicTimer>
#include <QTimerEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPen>
#include <QToolButton>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace tovik {

// The ring of an indeterminate progress indicator: three quarters of a circle, stroke 2 with
// round ends, inside `box` (a square), started `angle` degrees clockwise from three o'clock.
// Widgets that turn one advance the angle by kProgressRingStep every kProgressRingTickMs.
void paintProgressRing(QPainter& painter, const QRect& box, const QColor& colour, int angle);
constexpr int kProgressRingStep = 8;
constexpr int kProgressRingTickMs = 16;

// The turning of a painted progress ring. A widget that paints one keeps this, turns it only
// while the ring is on screen (each tick wakes the UI thread) and hands it its timer events.
class ProgressRingTurn {
 public:
  // Turns while `on` (for `owner`, which receives the ticks), stands still otherwise.
  void follow(QObject* owner, bool on);
  // Advances the ring on its own tick; false for another timer's event.
  bool advance(const QTimerEvent* event);
  bool isTurning() const { return timer_.isActive(); }
  int angle() const { return angle_; }

 private:
  QBasicTimer timer_;
  int angle_ = 0;
};

// An indeterminate circular progress indicator, stroke 2, in the text colour, `size` square.
class ButtonProgressIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit ButtonProgressIndicator(int size = 16, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ProgressRingTurn turn_;
};

// A busy button's label: the label alone, or a 16-pixel indicator, 8 pixels, then the label.
class ButtonProgress : public QWidget {
  Q_OBJECT

 public:
  ButtonProgress(QString label, bool busy, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return indicator_->isVisibleTo(this); }

 private:
  ButtonProgressIndicator* indicator_ = nullptr;
  QLabel* label_ = nullptr;
};

// The spinner of page app bars while latency tests or routing-data updates run (as asked),
// with the names of the running activities as its tooltip. Follows the event bus's flags only.
// It paints its 16-pixel ring itself, 16 pixels in from either side: most bars hold one that is
// never shown, and a widget for the ring was one more for every page to style.
class AppActivityIndicator : public QWidget {
  Q_OBJECT

 public:
  AppActivityIndicator(bool showPinging, bool showDownloading, QWidget* parent = nullptr);
  bool isShowing() const { return !names_.isEmpty(); }
  QString names() const { return names_.join(QStringLiteral(" \u00b7 ")); }
  // Where the ring is drawn.
  QRect ringRect() const;
  // The ring is turning (shown): each turn wakes the UI thread.
  bool isTurning() const { return turn_.isTurning(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void update(bool pinging, bool downloading);

  bool showPinging_;
  bool showDownloading_;
  std::optional<std::pair<bool, bool>> flags_;
  QStringList names_;
  ProgressRingTurn turn_;
};

// The switch: interactive only when enabled and someone listens; a provider's settings tint
// colours its track while on.
class AppSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  AppSwitch(bool value, bool enabled, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  bool isInteractive() const { return interactive_; }
  // A page drawing its state again: shows the value without reporting it as the user's change,
  // and takes presses only while enabled (and only with an onChanged).
  void showValue(bool value, bool enabled);
  QSize sizeHint() const override;
  // How far the thumb has travelled from off (0) to on (1); it moves over 140 ms after a change.
  double progress() const { return progress_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool interactive_;
  bool showing_ = false;
  bool canChange_;
  double progress_;
  QVariantAnimation* travel_;
};

// A round icon action filled with `muted`, optionally outlined.
class CircleAction : public QToolButton {
  Q_OBJECT

 public:
  CircleAction(QIcon icon, QString tooltip, int size, int iconSize, bool bordered, std::function<void()> onPressed,
               QWidget* parent = nullptr);
  // The fill shown now; after a theme change it moves to the new `muted` over 200 ms.
  QColor fill() const { return fill_; }
  // Always the size it was made with (the style's own minimum for tool buttons does not apply).
  QSize sizeHint() const override { return {size_, size_}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  bool bordered_;
  QColor fill_;
  QVariantAnimation* fade_;
};

// A labelled one-line field for a DNS resolver or a probe URL, always left to right. The owner
// validates and passes the error text; a value equal to the field's text leaves it alone.
class DnsTextField : public QWidget {
  Q_OBJECT

 public:
  DnsTextField(QString label, QString value, std::function<void(QString)> onChanged, QWidget* parent = nullptr);
  // The owner's rebuild.
  void update(const QString& value, bool enabled, const std::optional<QString>& errorText);
  QLineEdit* field() const { return field_; }
  QLabel* error() const { return error_; }

 private:
  QLabel* label_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* error_ = nullptr;
};

// A drop-down menu at a trigger; an entry without a value cannot be chosen.
struct AppMenuEntry {
  std::optional<QVariant> value;
  QString label;
};

class AppMenuButton : public QWidget {
  Q_OBJECT

 public:
  // `trigger` receives the toggle action and returns the view that opens the menu.
  AppMenuButton(std::function<QWidget*(std::function<void()> toggle)> trigger, QList<AppMenuEntry> entries,
                std::function<void(QVariant)> onSelected, QWidget* parent = nullptr);
  QMenu* menu() const { return menu_; }
  void toggle();

 private:
  QWidget* trigger_ = nullptr;
  QMenu* menu_ = nullptr;
};

// Paints a rounded rectangle's outline in 4-pixel dashes every 7 pixels; nothing for a side of
// width 0 or no style.
void paintDashedBorder(QPainter& painter, const QRectF& rect, double radius, const QPen& side);

}  // namespace tovik
