#include "pages/shared/controls/select_button.h"

#include <QAction>
#include <algorithm>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr const char* kChoiceValue = "selectChoiceValue";
constexpr int kMarkSize = 16;
// The entries' inset at the start, where the mark sits (the list's style gives them 36 px).
constexpr int kMarkInset = 12;

// The open list of a select: the menu's entries, with the kit's check drawn on the current one
// at the start of its row in the list's direction (the style's own icon column stays on the
// left in a right-to-left menu).
class SelectList : public QMenu {
 public:
  explicit SelectList(SelectButton* select) : QMenu(select), select_(select) {
    setObjectName(QStringLiteral("select-list"));
    setKitRole(this, KitRole::selectList);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QMenu::paintEvent(event);
    QAction* current = select_->markedChoice();
    if (!current) return;
    const QRect row = actionGeometry(current);
    if (!row.isValid()) return;
    const int x = isRightToLeft() ? row.right() + 1 - kMarkInset - kMarkSize : row.left() + kMarkInset;
    QPainter painter(this);
    painter.drawPixmap(
        x, row.center().y() - kMarkSize / 2 + 1,
        kitGlyph(KitGlyph::check, kMarkSize, ColorManager::instance().palette().primary, devicePixelRatioF()));
  }

 private:
  SelectButton* select_;
};

}  // namespace

SelectButton::SelectButton(QWidget* parent) : QPushButton(parent) {
  // Every select of the window has the one box: card fill, border, 7-px corners, its text at the start.
  setKitRole(this, KitRole::settingSelect);
  setVariant(this, ButtonVariant::outline);
  setMinimumHeight(kMinimumHeight);
}

QAction* SelectButton::addChoice(const QVariant& value, const QString& label) {
  if (!list_) list_ = new SelectList(this);
  QAction* action = addKitAction(list_, label);
  action->setProperty(kChoiceValue, value);
  connect(action, &QAction::triggered, this, [this, value] { emit chosen(value); });
  return action;
}

void SelectButton::clearChoices() {
  if (list_) list_->clear();
}

void SelectButton::markChoice(const QVariant& value) {
  if (value == marked_) return;
  marked_ = value;
  if (list_) list_->update();
}

QAction* SelectButton::markedChoice() const {
  if (!list_ || !marked_.isValid()) return nullptr;
  for (QAction* action : list_->actions()) {
    if (action->property(kChoiceValue) == marked_) return action;
  }
  return nullptr;
}

void SelectButton::toggleList() {
  if (!list_) return;
  if (list_->isVisible()) {
    list_->close();
    return;
  }
  // Never narrower than the box, and read in the box's direction: a right-to-left list hangs
  // from the box's right edge, where its text starts.
  list_->setLayoutDirection(layoutDirection());
  list_->setMinimumWidth(width());
  list_->adjustSize();
  const QSize size = list_->sizeHint().expandedTo(list_->minimumSize());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QPoint at = mapToGlobal(QPoint(rtl ? width() - size.width() : 0, height()));
  // Kept on the screen: a list that would leave it moves along, or opens above the box.
  if (const QScreen* shown = screen()) {
    const QRect area = shown->availableGeometry();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    if (at.y() + size.height() > area.bottom() + 1)
      at.setY(std::max(area.top(), mapToGlobal(QPoint(0, 0)).y() - size.height()));
  }
  list_->popup(at);
  // The menu's own placement may turn a right-to-left point into its right edge; the list goes
  // where it was meant to be.
  if (list_->pos() != at) list_->move(at);
}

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
