#pragma once

// One choice of a picker list: a leading icon or a small code badge, a title, a one-line detail
// and a mark that tells the chosen row from the others (the chosen one on the highlighted
// background). A row without an action is drawn faded and cannot be pressed. Long lists hand a
// row on to other choices as they scroll: setOptions shows another choice in the same widgets.

#include <QAbstractButton>
#include <QString>
#include <optional>

#include "pages/shared/kit_icons.h"

class QLabel;

namespace tovik {

class RoutingChoiceRow : public QAbstractButton {
  Q_OBJECT

 public:
  struct Options {
    std::optional<KitGlyph> icon;
    std::optional<QString> badge;  // a code written left to right in a small square
    QString title;
    // The title is the user's (a server's name): it reads as one run in its own direction.
    bool titleIsName = false;
    QString detail;
    bool detailLeftToRight = false;
    bool selected = false;
    bool enabled = true;
    QString key;

    bool operator==(const Options&) const = default;
  };
  explicit RoutingChoiceRow(Options options, QWidget* parent = nullptr);
  // Shows another choice (or the same one with new facts) in place.
  void setOptions(Options options);
  const Options& options() const { return options_; }
  bool isSelected() const { return options_.selected; }
  QString title() const { return options_.title; }
  QString detail() const { return options_.detail; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  Options options_;
  bool shown_ = false;
  QLabel* badge_ = nullptr;
  QLabel* icon_ = nullptr;
  std::optional<KitGlyph> iconGlyph_;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* mark_ = nullptr;
};

}  // namespace tovik
