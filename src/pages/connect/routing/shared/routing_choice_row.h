#pragma once

// One choice of a picker list: a leading icon or a small code badge, a title, a one-line detail
// and a mark that tells the chosen row from the others (the chosen one on the highlighted
// background). A row without an action is drawn faded and cannot be pressed. The row is one
// painted widget: a long list makes and styles a row for every choice that comes into sight, and
// a row of several styled labels costs a style pass for each of them when it is made. Long lists
// hand a row on to other choices as they scroll: setOptions shows another choice in place. The
// row never changes its own choice when pressed: the page decides what is chosen and shows it
// through setOptions.

#include <QAbstractButton>
#include <QString>
#include <optional>

#include "pages/shared/kit_icons.h"

class QFont;

namespace tovik {

class RoutingChoiceRow : public QAbstractButton {
  Q_OBJECT

 public:
  struct Options {
    KitGlyph icon = KitGlyph::network;
    // A code written left to right in a small square, in the icon's place.
    std::optional<QString> badge;
    QString title;
    // The title is the user's (a server's name): it reads as one run in its own direction.
    bool titleIsName = false;
    QString detail;
    // The detail reads left to right in any window (codes, addresses), from the start side.
    bool detailLeftToRight = false;
    bool selected = false;
    bool enabled = true;
    QString key;

    bool operator==(const Options&) const = default;
  };

  static constexpr int kMinimumHeight = 56;

  explicit RoutingChoiceRow(Options options, QWidget* parent = nullptr);
  // Shows another choice (or the same one with new facts) in place.
  void setOptions(Options options);
  const Options& options() const { return options_; }
  bool isSelected() const { return options_.selected; }
  QString title() const { return options_.title; }
  QString detail() const { return options_.detail; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The title's height when it wraps within `textWidth`.
  int titleHeight(const QFont& font, int textWidth) const;

  Options options_;
  bool shown_ = false;
  // What the texts measured at this width (-1: not measured since they changed).
  int measuredWidth_ = -1;
  int titleTall_ = 0;
  QString shownDetail_;
};

}  // namespace tovik
