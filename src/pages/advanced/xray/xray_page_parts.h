#pragma once

// The pieces the Xray pages share: the frame (app bar, scrolling body with the advanced gutters,
// optional action bar under the body's column) and small text helpers over the typed style roles.
// Their form parts (switch rows, labelled fields, Cancel and Save) are the kit's.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/theme/style_roles.h"

namespace tovik {

class PageAppBar;

// At most 720 wide: 14 at the sides; wider: 4 % of the width within 28 to 48.
double xrayPageGutter(double windowWidth);
bool isNarrowWindow(double windowWidth);

QLabel* xrayText(const QString& text, TextToken token, ColorRole role, bool selectable = false);

// A column laid on `widget`, without margins, `spacing` between its parts.
QVBoxLayout* xrayColumn(QWidget* widget, int spacing);

// A push button with an accessible name (the control's key).
QPushButton* xrayButton(const QString& label, const QString& key, std::optional<ButtonVariant> variant = std::nullopt);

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
