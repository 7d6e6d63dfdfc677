#pragma once

// The pieces the Xray pages share: the frame (app bar, scrolling body with the advanced gutters,
// optional action bar), a row's busy mark, the toggle and labelled fields, and small text helpers
// over the typed style roles.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/theme/style_roles.h"

namespace tovik {

class IconProgressButton;
class PageAppBar;

// At most 720 wide: 14 at the sides; wider: 4 % of the width within 28 to 48.
double xrayPageGutter(double windowWidth);
bool isNarrowWindow(double windowWidth);

QLabel* xrayText(const QString& text, TextToken token, ColorRole role, bool selectable = false);

// A column laid on `widget`, without margins, `spacing` between its parts.
QVBoxLayout* xrayColumn(QWidget* widget, int spacing);

// A push button with an accessible name (the control's key).
QPushButton* xrayButton(const QString& label, const QString& key, std::optional<ButtonVariant> variant = std::nullopt);
// The same for an operation that takes a while: its label alone, or a small progress indicator
// before it while the operation runs (`setBusy`).
IconProgressButton* xrayProgressButton(const QString& label, const QString& key,
                                       std::optional<ButtonVariant> variant = std::nullopt);

// The title, the optional hint under it and a switch at the end; the whole row toggles. A page
// makes it once and shows each state in it (showValue), so the switch keeps the keyboard focus.
class XrayToggleField : public QWidget {
  Q_OBJECT

 public:
  XrayToggleField(const QString& key, const QString& title, const std::optional<QString>& hint,
                  std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  // The value shown, and whether it can be changed now (never without an onChanged).
  void showValue(bool value, bool enabled);
  void setHint(const std::optional<QString>& hint);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(bool)> onChanged_;
  bool value_ = false;
  QLabel* hint_ = nullptr;
  class AppSwitch* toggle_ = nullptr;
};

// A toggle field showing `value`; without onChanged the row and its switch are disabled.
QWidget* xrayToggleField(const QString& key, const QString& title, const std::optional<QString>& hint, bool value,
                         std::function<void(bool)> onChanged);

// The label over the control at full width, 8 apart; the control is announced with the label.
QWidget* xrayLabeledField(const QString& label, QWidget* control, const QString& key);

// The end of a row that waits on something now and then: a 16-px progress indicator while it
// waits, else the row's chevron.
class RowBusyMark : public QWidget {
  Q_OBJECT

 public:
  explicit RowBusyMark(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const;

 private:
  QWidget* progress_;
  QWidget* chevron_;
};

// The page frame: the app bar, a scrolling body limited to `maxWidth` with the advanced
// gutters (recomputed on resize), and an optional bar at the bottom.
class XrayPageFrame : public QWidget {
  Q_OBJECT

 public:
  XrayPageFrame(PageAppBar* appBar, QWidget* body, double maxWidth, QWidget* bottomBar = nullptr,
                QWidget* parent = nullptr);
  QScrollArea* scroll() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QScrollArea* scroll_;
  QWidget* content_;
  QWidget* body_;
  double maxWidth_;
};

}  // namespace tovik
