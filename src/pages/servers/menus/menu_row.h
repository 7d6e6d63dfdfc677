#pragma once

// A row of the servers screens' menu dialogs: a full-width button at least 52 px high (68 with
// a hint line) holding a 20-pixel icon, the title with its hint under it, and at its end a
// chevron (mirrored right to left) or a check mark. A destructive row is drawn in the error
// colour; the other rows have a 1-pixel border under them.

#include <QPushButton>
#include <optional>

#include "pages/shared/kit_icons.h"

class QLabel;

namespace tovik {

class MenuRow : public QPushButton {
  Q_OBJECT

 public:
  enum class Trailing { none, chevron, check };
  struct Options {
    KitGlyph icon = KitGlyph::chevron;
    QString title;
    std::optional<QString> hint;
    bool destructive = false;
    Trailing trailing = Trailing::chevron;
    bool bottomBorder = true;
  };
  explicit MenuRow(Options options, QWidget* parent = nullptr);

  const Options& options() const { return options_; }
  QLabel* iconLabel() const { return icon_; }
  QLabel* trailingLabel() const { return trailing_; }
  // At least 52 px high (68 with a hint), or as high as its lines need (the style's button
  // height does not apply).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void paintGlyphs();

  Options options_;
  QLabel* icon_ = nullptr;
  QLabel* trailing_ = nullptr;
};

}  // namespace tovik
