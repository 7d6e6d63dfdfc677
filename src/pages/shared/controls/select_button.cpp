#include "pages/shared/controls/select_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "pages/shared/kit_icons.h"

namespace tovik {

SelectButton::SelectButton(QWidget* parent) : QPushButton(parent) {}

QSize SelectButton::sizeHint() const { return QPushButton::sizeHint() + QSize(kChevronSize + kChevronGap, 0); }

QSize SelectButton::minimumSizeHint() const {
  return QPushButton::minimumSizeHint() + QSize(kChevronSize + kChevronGap, 0);
}

void SelectButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString shown = option.text;
  option.text.clear();
  option.icon = QIcon();
  // The box as the theme draws a button of this kind, then the choice and the chevron in it.
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QRect chevron(0, content.center().y() - kChevronSize / 2 + 1, kChevronSize, kChevronSize);
  chevron.moveLeft(rtl ? content.left() : content.right() - kChevronSize + 1);
  const QRect text =
      content.adjusted(rtl ? kChevronSize + kChevronGap : 0, 0, rtl ? 0 : -(kChevronSize + kChevronGap), 0);
  const QString elided = fontMetrics().elidedText(shown, Qt::ElideRight, text.width());
  QPalette colours = palette();
  colours.setCurrentColorGroup(isEnabled() ? QPalette::Active : QPalette::Disabled);
  style()->drawItemText(&painter, text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, colours, isEnabled(),
                        elided, QPalette::ButtonText);
  kitThemeIcon(KitGlyph::chevronDown, &AppPalette::mutedForeground)
      .paint(&painter, chevron, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace tovik
