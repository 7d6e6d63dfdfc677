#pragma once

// One choice of the final-exit picker: a leading icon, a title, a one-line detail and a mark that
// tells the chosen row from the others (the chosen one on the highlighted background). A row
// without an action is drawn faded and cannot be pressed. The row is one painted widget: the
// list makes and styles a row for every server that comes into sight, and a row of several
// styled labels costs a style pass for each of them when it is made. The row never changes its
// own choice when pressed: the page decides what is chosen and shows it through setOptions.

#include <QAbstractButton>
#include <QString>

#include "pages/shared/kit_icons.h"

class QFont;

namespace tovik {

class ExitChoiceRow : public QAbstractButton {
  Q_OBJECT

 public:
  struct Options {
    KitGlyph icon = KitGlyph::network;
    QString title;
    // The title is the user's (a server's name): it reads as one run in its own direction.
    bool titleIsName = false;
    QString detail;
    bool selected = false;
    bool enabled = true;
    QString key;

    bool operator==(const Options&) const = default;
  };

  static constexpr int kMinimumHeight = 56;

  explicit ExitChoiceRow(Options options, QWidget* parent = nullptr);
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
