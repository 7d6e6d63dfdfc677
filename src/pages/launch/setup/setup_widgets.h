#pragma once

// The building blocks of the setup screens: the action button with its progress, the tappable
// row card, the two welcome points, the failure text, the step indicator and the list of
// interface tiles.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "pages/launch/setup/setup_layout_rules.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/style_roles.h"

namespace tovik {

class ButtonProgressIndicator;

// `text` with the base direction of the interface language: a Persian sentence that starts
// with a Latin word still reads right to left.
QString setupDirected(const QString& text);

// A button whose label is preceded by a 16 px progress indicator while loading.
class SetupActionButton : public QPushButton {
  Q_OBJECT

 public:
  enum class Kind { filled, outlined, text };

  // `textStyle` is the label's token; `minHeight` 0 for none.
  SetupActionButton(QString label, Kind kind, bool loading, TextToken textStyle, int minHeight,
                    QWidget* parent = nullptr);
  QString label() const { return label_->text(); }
  bool isLoading() const;
  void setLoading(bool loading);
  // A fixed width (the wide footer's 210 px); the style sheet cannot narrow it.
  // At least `width` wide, wider when the label needs it (a long translation).
  void setMinimumButtonWidth(int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QLabel* label_ = nullptr;
  ButtonProgressIndicator* indicator_ = nullptr;
  int floor_ = 0;
  int minimumWidth_ = 0;
};

// The scrolling body of the setup screens: one column, centred, at most 620 px (compact) or
// 808 px (wide), 24 px at the sides, `topInset` above and 28 or 36 px below; at least as high
// as the visible area. The form follows the window's width.
class SetupBody : public QScrollArea {
  Q_OBJECT

 public:
  explicit SetupBody(int topInset, QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int topInset_;
  QWidget* columnWidget_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

// The leading back button of the setup satellites' app bars: an arrow against the reading
// direction, tooltip "Back".
QToolButton* makeSetupBackButton(std::function<void()> onPressed);

// A card in `card` ringed with `borderStrong`: icon (or progress), title and detail, chevron.
// Without a tap handler it does not react.
class SetupRow : public QWidget {
  Q_OBJECT

 public:
  SetupRow(KitGlyph icon, QString title, QString detail, std::function<void()> onTap, bool loading, bool compact,
           QWidget* parent = nullptr);
  bool isTappable() const { return bool(onTap_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> onTap_;
};

// One of the welcome step's points: a 23 px icon in `primary`, 12 px, the text.
QWidget* makeSetupPoint(KitGlyph icon, const QString& text, bool compact);

// 14 px, then the failure text in `setupError` and `destructive`.
QWidget* makeSetupError(const QString& text, const char* objectName = "setup-error");

// The step indicator "Setup progress": circles joined by lines with the labels under them in
// the wide form; the current label, its number of two and two bars in the compact form.
class SetupProgress : public QWidget {
  Q_OBJECT

 public:
  SetupProgress(SetupStep current, bool compact, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The line the compact form shows ("System setup ·" and "2 / 2").
  QString compactText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintWide(QPainter& painter);
  void paintCompact(QPainter& painter);

  SetupStep current_;
  bool compact_;
  QString labels_[2];
};

// A tile of the interface list: a radio ring, 14 px, title and detail; filled with
// `selectedRow` when selected, framed as its place in the list says.
class SetupChoiceTile : public QWidget {
  Q_OBJECT

 public:
  SetupChoiceTile(QString value, QString title, QString detail, bool selected, ChoiceTileFrame frame,
                  std::function<void(QString)> onTap, QWidget* parent = nullptr);
  QString value() const { return value_; }
  bool isSelected() const { return selected_; }
  ChoiceTileFrame frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString value_;
  bool selected_;
  ChoiceTileFrame frame_;
  std::function<void(QString)> onTap_;
};

}  // namespace tovik
