#pragma once

// A button that shows an icon before its label, or in the icon's place a small turning ring
// while the button's operation runs. The button paints the icon and the ring itself, in one
// place of the icon's size beside its label: a page has many such buttons, and a widget for the
// place, the icon and the ring were three more widgets for the style sheet to match and lay out
// on every page that shows one. Every label drawn inside a push button takes the button's text
// look (followButtonLook), so that a busy or iconed button reads like a plain one.

#include <QIcon>
#include <QPushButton>
#include <QString>
#include <optional>

#include "pages/shared/controls/small_controls.h"
#include "pages/theme/style_roles.h"

class QLabel;
class QSpacerItem;

namespace tovik {

// The push button a widget is drawn in (itself or its nearest ancestor), none outside buttons.
const QPushButton* enclosingButton(const QWidget* widget);
// The colour of a button's label for its variant (white on the filled primary button).
QColor buttonTextColour(const QWidget* button);

// Gives a label inside a push button the button's own text look: the colour of its variant and
// the font of its size (`control`, or `pageAction` in a compact action bar), also after the
// label is moved into a button or the button changes its variant or size. `token` overrides the
// font for tool rows that have a token of their own.
void followButtonLook(QLabel* label, std::optional<TextToken> token = std::nullopt);

class IconProgressButton : public QPushButton {
  Q_OBJECT

 public:
  IconProgressButton(QIcon icon, QString label, QWidget* parent = nullptr);

  // Busy shows the turning ring in the icon's place; it turns only while the button is shown.
  void setBusy(bool busy);
  // A page drawing its state: pressable only when enabled; busy shows the indicator.
  void setState(bool enabled, bool busy) {
    setEnabled(enabled);
    setBusy(busy);
  }
  // Another icon and label in the same button (a page showing a new state in place).
  void setContent(QIcon icon, const QString& label);
  bool isBusy() const { return busy_; }
  QString label() const;
  void setLabel(const QString& label);
  void setButtonIcon(QIcon icon);
  // A font of its own for the label (the configuration tools' row).
  void setLabelStyle(TextToken token);
  QLabel* labelWidget() const { return label_; }
  // The icon before the label (drawn in the button's text colour).
  QIcon buttonIcon() const { return glyph_; }
  // Where the icon or the ring is drawn, in the button's coordinates; empty while the button
  // shows neither (no icon, not busy).
  QRect markRect() const;
  // The ring is turning (busy and shown): each turn wakes the UI thread.
  bool isTurning() const { return turn_.isTurning(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void followTurning();

  QIcon glyph_;
  // The icon's place with the gap after it, in the layout (no widget): the icon and the ring
  // take the same place, so turning one into the other changes nothing the layout knows, and
  // neither the button nor the page around it is laid out again (a page sets its buttons busy
  // at every state it draws).
  QSpacerItem* slot_ = nullptr;
  QLabel* label_ = nullptr;
  bool busy_ = false;
  ProgressRingTurn turn_;
};

// A button of a form, made the one way: its object name (`key`), its label as its accessible
// name, a pointing cursor; filled without a variant. Busy shows the progress indicator before
// the label; `glyph` puts an icon there while it is not busy.
IconProgressButton* newKitProgressButton(const QString& key, const QString& label,
                                         std::optional<ButtonVariant> variant = std::nullopt, QIcon glyph = QIcon());

}  // namespace tovik
