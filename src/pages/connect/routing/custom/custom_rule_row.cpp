/*
 * Builds one rule row, with a handle, number, pressable text area and delete button, and reports
 * what the user does through callbacks. The constructor creates the widgets once and setContent
 * fills them, so the same row can be given another rule later. The handle's mouse events pass
 * through eventFilter, where a short press opens the position menu and a long one starts a drag.
 * The row never reorders anything itself: it passes a target index or a pixel distance to its
 * actions. Drag and selection states are drawn in paintEvent.
 */
#include "pages/connect/routing/custom/custom_rule_row.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// One line cut with an ellipsis at whatever width the row gives it.
class ElidedLabel : public QLabel {
 public:
  // The ignored width hint keeps a long summary from widening the row; the label takes what the
  // layout leaves it.
  ElidedLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }
  void setFull(QString text) {
    full_ = std::move(text);
    setKitToolTip(this, full_);
    setAccessibleName(full_);
    // Without a width there is nothing to cut to, so the full text is set and resizeEvent cuts it
    // later.
    setKitText(this, width() > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, width()) : full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Cuts from full_, not from the text on display, so a row that grows wider gets its hidden
    // words back.
    setKitText(this, fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

constexpr int kMinBodyHeight = 56;

// The rule's texts as one pressable area. A button does not take its height from the layout
// inside it, yet the name wraps to a second line in a narrow row and the action may stand under
// the summary: the height follows the width the row is given, whenever it is given.
class RuleBodyButton : public QPushButton {
 public:
  RuleBodyButton() {
    // Layouts ask for heightForWidth only when the size policy carries this flag.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The layout's height at this width wins once it exceeds 56 pixels; a shorter one is raised to
    // 56.
    return std::max(kMinBodyHeight, layout() ? layout()->totalHeightForWidth(width) : 0);
  }
  QSize sizeHint() const override {
    const QSize hint = layout() ? layout()->totalSizeHint() : QPushButton::sizeHint();
    return {hint.width(), std::max(kMinBodyHeight, hint.height())};
  }
  QSize minimumSizeHint() const override {
    // The width comes from the inner layout, so the button is not squeezed below what its parts
    // need.
    const int width = layout() ? layout()->totalMinimumSize().width() : 0;
    return {width, kMinBodyHeight};
  }
};

ColorRole actionColor(int kind) {
  // Any kind other than 1 and 2, 0 included, gets the primary colour.
  switch (kind) {
    case 1: return ColorRole::success;
    case 2: return ColorRole::destructive;
    default: return ColorRole::primary;
  }
}

}  // namespace

CustomRuleRow::CustomRuleRow(Content content, Actions actions, QWidget* parent) : QFrame(parent) {
  const AppLocalizations& t = KitLocalizations::current();
  setAttribute(Qt::WA_StyledBackground, false);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(8);

  handle_ = new QToolButton;
  handle_->setIcon(kitThemeIcon(KitGlyph::grip, &AppPalette::mutedForeground));
  handle_->setIconSize(QSize(18, 18));
  handle_->setAutoRaise(true);
  // A press opens the position menu; holding the handle starts dragging the row instead.
  menu_ = new QMenu(handle_);
  // Runs from the press on the handle; a release before it fires stops it and makes the press a
  // menu click.
  hold_ = new QTimer(this);
  hold_->setSingleShot(true);
  hold_->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  connect(hold_, &QTimer::timeout, this, [this] {
    if (!pressed_) return;
    setDragging(true);
    if (actions_.dragStarted) actions_.dragStarted();
  });
  // The filter sees the handle's events before the button does, which lets it replace the button's
  // own press handling.
  handle_->installEventFilter(this);
  row->addWidget(handle_, 0, Qt::AlignVCenter);

  number_ = kitLabel(QString(), TextToken::routeCount, ColorRole::mutedForeground);
  number_->setMinimumWidth(18);
  row->addWidget(number_, 0, Qt::AlignVCenter);

  body_ = new RuleBodyButton;
  body_->setFlat(true);
  setVariant(body_, ButtonVariant::ghost);
  auto* bodyRow = new QHBoxLayout(body_);
  bodyRow->setContentsMargins(6, 6, 6, 6);
  bodyRow->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = kitLabel(QString(), TextToken::ruleTitleDesktop, ColorRole::foreground);
  name_->setWordWrap(true);
  // Its style gives the font the two lines are measured in.
  name_->ensurePolished();
  // Caps the name at two lines, with 4 pixels to spare; a longer name does not make the row
  // taller.
  name_->setMaximumHeight(name_->fontMetrics().lineSpacing() * 2 + 4);
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  // A name in another script than the window's still starts at the row's start edge.
  const Qt::Alignment start =
      Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  name_->setAlignment(start | Qt::AlignVCenter);
  texts->addWidget(name_);
  auto* summary = new ElidedLabel;
  // setContent casts summary_ back to ElidedLabel, so it must point to nothing else.
  summary_ = summary;
  summary_->setWordWrap(false);
  setTextStyle(summary_, TextToken::routingRowDescription);
  setColorRole(summary_, ColorRole::mutedForeground);
  summary_->setAlignment(start | Qt::AlignVCenter);
  texts->addWidget(summary_);
  // The action text exists twice, here under the summary and again at the row's end; setCompact
  // shows one of the two.
  lineAction_ = kitLabel(QString(), TextToken::ruleAction, ColorRole::primary);
  texts->addWidget(lineAction_);
  bodyRow->addLayout(texts, 1);
  endAction_ = kitLabel(QString(), TextToken::ruleAction, ColorRole::primary);
  bodyRow->addWidget(endAction_, 0, Qt::AlignVCenter);
  chevron_ = new QLabel;
  chevron_->setPixmap(kitGlyph(KitGlyph::chevron, 16, ColorManager::instance().palette().mutedForeground,
                               devicePixelRatioF(), layoutDirection() == Qt::RightToLeft));
  bodyRow->addWidget(chevron_, 0, Qt::AlignVCenter);
  // The labels let mouse events through so that a click on a text presses the button. This must
  // follow the last addWidget, as it reaches only the children present now.
  for (QWidget* part : body_->findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each button runs the row's action as it is when pressed: setContent hands it new ones.
  connect(body_, &QPushButton::clicked, this, [this] {
    if (actions_.open) actions_.open();
  });
  row->addWidget(body_, 1);

  delete_ = new QPushButton;
  delete_->setIcon(kitThemeIcon(KitGlyph::trash, &AppPalette::destructive));
  setKitToolTip(delete_, t.prototypeDelete());
  delete_->setAccessibleName(t.prototypeDelete());
  setVariant(delete_, ButtonVariant::ghost);
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (actions_.remove) actions_.remove();
  });
  row->addWidget(delete_, 0, Qt::AlignVCenter);
  // Comes last because setContent writes to every widget created above.
  setContent(std::move(content), std::move(actions));
}

// Can be called again on a live row: all texts, object names, enabled states and callbacks are
// replaced, while the widgets and their connections stay.
void CustomRuleRow::setContent(Content content, Actions actions) {
  const AppLocalizations& t = KitLocalizations::current();
  // Must be worked out before content_ is overwritten, since it compares the old position with the
  // new one. The menu is rebuilt only when the number of rules or this row's position changed.
  const bool positions = menu_->actions().size() != content.count || content.position != content_.position;
  content_ = std::move(content);
  actions_ = std::move(actions);
  setObjectName(QStringLiteral("custom-rule-%1").arg(content_.position));
  setKitToolTip(handle_, t.prototypeChangeRulePosition(isolatedRun(content_.name)));
  handle_->setAccessibleName(t.prototypeChangeRulePosition(content_.name));
  handle_->setObjectName(QStringLiteral("custom-rule-position-%1").arg(content_.position));
  handle_->setEnabled(content_.enabled);
  if (positions) {
    menu_->clear();
    for (int i = 0; i < content_.count; ++i) {
      // Entries are counted from 1 for the user, while moveTo gets the zero-based index: "3" is
      // passed as 2.
      QAction* entry = addKitAction(menu_, t.prototypeRulePosition(i + 1));
      entry->setCheckable(true);
      entry->setChecked(i == content_.position);
      connect(entry, &QAction::triggered, this, [this, i] {
        // Choosing the position the rule already has does nothing. The position is read when the
        // entry is triggered, not when the menu is built.
        if (actions_.moveTo && i != content_.position) actions_.moveTo(i);
      });
    }
  }
  setKitText(number_, QString::number(content_.position + 1));
  body_->setObjectName(QStringLiteral("custom-rule-open-%1").arg(content_.position));
  body_->setAccessibleName(content_.name);
  body_->setEnabled(content_.enabled);
  setKitValue(name_, content_.name);
  static_cast<ElidedLabel*>(summary_)->setFull(content_.summary);
  summary_->setVisible(!content_.summary.isEmpty());
  // Both copies are kept up to date, hidden or not, so switching the layout needs no new texts.
  for (QLabel* action : {lineAction_, endAction_}) {
    setKitText(action, content_.action);
    setColorRole(action, actionColor(content_.actionKind));
  }
  delete_->setObjectName(QStringLiteral("custom-rule-delete-%1").arg(content_.position));
  delete_->setEnabled(content_.enabled);
  // Another name may take another number of lines.
  setCompact(compact_);
  // The selection is painted rather than held in a widget, so a change of it needs a repaint.
  update();
}

// In a narrow row the action moves below the summary and the chevron goes, leaving more width for
// the name.
void CustomRuleRow::setCompact(bool compact) {
  compact_ = compact;
  setMinimumHeight(compact ? 72 : 68);
  lineAction_->setVisible(compact);
  endAction_->setVisible(!compact);
  chevron_->setVisible(!compact);
  // Showing or hiding the lower action changes the body's height for its width, so the layout has
  // to ask again.
  body_->updateGeometry();
}

// Handles only an enabled handle; everything else goes to the base class. Returning true keeps the
// event from the button itself.
bool CustomRuleRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != handle_ || !handle_->isEnabled()) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      pressed_ = true;
      // The screen position is used because the row moves under the pointer during a drag, which
      // would shift local coordinates. Pressed at 500 and now at 540, the distance is 40.
      pressY_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
      hold_->start();
      return true;
    case QEvent::MouseMove:
      // The dragged row follows the pointer.
      if (!dragging_) break;
      if (actions_.dragMoved)
        actions_.dragMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() - pressY_);
      return true;
    case QEvent::MouseButtonRelease: {
      if (!pressed_) break;
      // Clearing the flag and stopping the timer first makes sure no drag can start after the
      // release.
      pressed_ = false;
      hold_->stop();
      if (dragging_) {
        setDragging(false);
        const int y = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
        // Passes the distance from the press, negative for upwards, and leaves it to the receiver
        // to find the new position.
        if (actions_.dropAt) actions_.dropAt(y - pressY_);
      } else {
        menu_->popup(handle_->mapToGlobal(QPoint(0, handle_->height())));
      }
      return true;
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Gives the keyboard the same position menu, as dragging needs a mouse.
      if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        menu_->popup(handle_->mapToGlobal(QPoint(0, handle_->height())));
        return true;
      }
      break;
    }
    default: break;
  }
  return QFrame::eventFilter(watched, event);
}

void CustomRuleRow::setDragging(bool dragging) {
  dragging_ = dragging;
  handle_->setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  update();
}

// Paints only what lies behind the child widgets, which draw themselves afterwards: first the
// raised card, then the selection over it. The card's painter ends with its block, because a
// widget can have only one active painter at a time.
void CustomRuleRow::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (dragging_) {
    // The dragged row is drawn as a raised card.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& p = ColorManager::instance().palette();
    painter.setPen(QPen(p.borderStrong, 1));
    painter.setBrush(p.card);
    // The larger inset at the bottom leaves room for the shadow line: in a row 68 high the card
    // ends at 65 and the line, 2 thick, is centred on 66.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -2, -3), 8, 8);
    painter.setPen(QPen(p.border, 2));
    painter.drawLine(QPointF(9, height() - 2), QPointF(width() - 9, height() - 2));
  }
  if (!content_.selected) return;
  QPainter painter(this);
  const AppPalette& p = ColorManager::instance().palette();
  painter.fillRect(rect(), p.selectedRow);
  // The stripe stands at the start edge, which is the right one in right-to-left text.
  const int x = layoutDirection() == Qt::RightToLeft ? width() - 2 : 0;
  // The stripe is 2 pixels wide, so in right-to-left layout a row 300 wide has it at 298.
  painter.fillRect(QRect(x, 0, 2, height()), p.primary);
}

}  // namespace tovik
