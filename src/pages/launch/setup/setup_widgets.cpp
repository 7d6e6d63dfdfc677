/*
 * Supplies the setup page's building blocks, from labels and an action button with a busy
 * indicator to a scrolling body and a two-step progress indicator. The selector row and the choice
 * tile are plain QWidgets that paint their own frame and lead mouse, keyboard and accessibility
 * activation to one stored callback. That callback is copied before it is called, as the call may
 * lead to the removal of the widget that holds it. Texts are fixed when a widget is constructed,
 * while the painted frames read the palette at each paint, so a new language needs new widgets.
 */
#include "pages/launch/setup/setup_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "pages/shared/controls/accessible_control.h"
#include "pages/main/app_language.h"
#include "pages/shared/controls/radio_mark.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

// Puts U+200F, the invisible right-to-left mark, before a text when the application runs right to
// left. A paragraph takes its direction from its first strongly directed character, so a line that
// begins with a Latin name would otherwise be laid out left to right. An empty text stays empty
// instead of becoming a string of one mark.
QString setupDirected(const QString& text) {
  if (QGuiApplication::layoutDirection() != Qt::RightToLeft || text.isEmpty()) return text;
  return QChar(0x200F) + text;
}

namespace {

QLabel* styledLabel(const QString& value, TextToken style, ColorRole role) {
  auto* label = new QLabel(setupDirected(value));
  label->setWordWrap(true);
  setTextStyle(label, style);
  setColorRole(label, role);
  return label;
}

QLabel* iconLabel(KitGlyph glyph, int size, const QColor& color) {
  auto* icon = new QLabel;
  icon->setPixmap(kitGlyph(glyph, size, color, qApp ? qApp->devicePixelRatio() : 1.0));
  icon->setFixedSize(size, size);
  return icon;
}

bool activates(QKeyEvent* event) {
  return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

// Label and indicator are child widgets in a layout, and the QPushButton's own text stays empty.
// That is why the accessible name is set by hand and sizeHint() is overridden: QPushButton would
// measure a button without text.
SetupActionButton::SetupActionButton(QString label, Kind kind, bool loading, TextToken textStyle, int minHeight,
                                     QWidget* parent)
    : QPushButton(parent) {
  setKitRole(this, KitRole::setupAction);
  if (kind == Kind::outlined) setVariant(this, ButtonVariant::outline);
  if (kind == Kind::text) setVariant(this, ButtonVariant::text);
  setAccessibleName(label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(8);
  row->addStretch(1);
  indicator_ = new ButtonProgressIndicator(16);
  indicator_->setVisible(loading);
  row->addWidget(indicator_);
  label_ = new QLabel(label);
  setTextStyle(label_, textStyle);
  label_->setAlignment(Qt::AlignCenter);
  row->addWidget(label_);
  row->addStretch(1);
  floor_ = minHeight;
}

// isHidden() reflects the setVisible() call itself. isVisible() would also be false while the
// button or one of its parents hasn't been shown yet.
bool SetupActionButton::isLoading() const { return !indicator_->isHidden(); }

// The width is a floor for sizeHint(), not a fixed size, and updateGeometry() makes the parent
// layout ask again. With 210, a button that needs 150 px hints 210 and one that needs 240 hints
// 240.
void SetupActionButton::setMinimumButtonWidth(int width) {
  minimumWidth_ = width;
  updateGeometry();
}

void SetupActionButton::setLoading(bool loading) {
  indicator_->setVisible(loading);
  updateGeometry();
}

QSize SetupActionButton::sizeHint() const {
  // The label sits in a layout, so the size is the layout's, never below the button's floor.
  QSize size = layout()->sizeHint().expandedTo(QSize(0, std::max(floor_, minimumHeight())));
  size.setWidth(std::max(size.width(), minimumWidth_));
  return size;
}

// Equal to the hint, so a layout doesn't squeeze the button until its label is cut.
QSize SetupActionButton::minimumSizeHint() const { return sizeHint(); }

// An empty onTap makes a disabled row: no hand cursor, no focus policy and no accessible action,
// though title and detail still show. Being disabled also keeps Qt from delivering mouse and key
// events to it.
SetupRow::SetupRow(KitGlyph icon, QString title, QString detail, std::function<void()> onTap, bool loading,
                   bool compact, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  const SetupMetrics m = setupMetrics(compact);
  const AppPalette& palette = ColorManager::instance().palette();
  setMinimumHeight(m.rowMinHeight);
  setAccessibleName(title);
  setAccessibleDescription(detail);
  setEnabled(bool(onTap_));
  if (onTap_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleControl(this, AccessibleControl::button([this] {
                           const auto tap = onTap_;
                           tap();
                         }));
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, m.rowVerticalInset, 14, m.rowVerticalInset);
  row->setSpacing(0);
  if (loading) {
    // The box has the icon's size, so the texts don't move when the indicator takes the icon's
    // place.
    auto* box = new QWidget;
    box->setFixedSize(m.rowIconSize, m.rowIconSize);
    auto* centre = new QHBoxLayout(box);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new ButtonProgressIndicator(16), 0, Qt::AlignCenter);
    box->setObjectName(QStringLiteral("setup-row-progress"));
    row->addWidget(box);
  } else {
    row->addWidget(iconLabel(icon, m.rowIconSize, palette.primary));
  }
  row->addSpacing(m.rowIconGap);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(
      styledLabel(title, compact ? TextToken::setupRowTitle : TextToken::setupDesktopRowTitle, ColorRole::foreground));
  texts->addWidget(styledLabel(detail, compact ? TextToken::setupSelectorDetail : TextToken::setupDesktopRowDetail,
                               ColorRole::mutedForeground));
  row->addLayout(texts, 1);
  row->addSpacing(12);
  const bool rtl = layoutDirection() == Qt::RightToLeft || QGuiApplication::layoutDirection() == Qt::RightToLeft;
  // The chevron points in the reading direction.
  auto* chevron = iconLabel(KitGlyph::chevron, 18, palette.iconForeground);
  if (rtl) chevron->setPixmap(QPixmap::fromImage(chevron->pixmap().toImage().mirrored(true, false)));
  row->addWidget(chevron);
}

void SetupRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& palette = ColorManager::instance().palette();
  // The keyboard focus shows as a ring in the focus colour.
  painter.setPen(hasFocus() ? QPen(palette.ring, 2) : QPen(palette.borderStrong, 1));
  painter.setBrush(palette.card);
  // A 2 px pen covers one pixel on each side of its path, so the inset of 1 keeps the focus ring
  // inside the widget, where it isn't clipped.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

void SetupRow::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release and only over the row, so moving away before letting go cancels the tap.
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // The local copy keeps the callable alive should the tap destroy this row. Return right after
    // the call and touch no member, since `this` may be gone.
    const auto tap = onTap_;
    tap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Space, Return and the keypad's Enter act as a tap. Other keys go to QWidget, which ignores them
// so that a parent can handle them.
void SetupRow::keyPressEvent(QKeyEvent* event) {
  if (onTap_ && activates(event)) {
    const auto tap = onTap_;
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The contents are one column, centred once the area is wider than the column's maximum width.
// That maximum isn't set here: it comes with the first resizeEvent(), which also replaces the
// margins given below.
SetupBody::SetupBody(int topInset, QWidget* parent) : QScrollArea(parent), topInset_(topInset) {
  setObjectName(QStringLiteral("setup-body"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab passes the frame by and goes to the controls inside it.
  setFocusPolicy(Qt::NoFocus);
  auto* centre = new QWidget;
  auto* row = new QHBoxLayout(centre);
  row->setContentsMargins(0, 0, 0, 0);
  columnWidget_ = new QWidget;
  column_ = new QVBoxLayout(columnWidget_);
  column_->setSpacing(0);
  row->addStretch(0);
  row->addWidget(columnWidget_, 1);
  row->addStretch(0);
  column_->setContentsMargins(24, topInset_, 24, setupMetrics(false).bodyBottomInset);
  setWidget(centre);
}

void SetupBody::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The window's width decides the form, not the body's own.
  const bool compact = setupIsCompact(window() ? window()->width() : width());
  const SetupMetrics m = setupMetrics(compact);
  columnWidget_->setMaximumWidth(m.bodyMaxWidth);
  // setContentsMargins() replaces all four margins at once, so the caller's top inset has to be
  // given again.
  column_->setContentsMargins(24, topInset_, 24, m.bodyBottomInset);
}

// The button is returned without a parent, so the caller has to place it in a layout or give it
// one. With an empty onPressed a click does nothing.
QToolButton* makeSetupBackButton(std::function<void()> onPressed) {
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("setup-app-bar-back"));
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  button->setIcon(kitThemeIcon(KitGlyph::back, &AppPalette::foreground, rtl));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  const QString back = AppLanguage::instance().l10n().prototypeBack();
  button->setToolTip(back);
  button->setAccessibleName(back);
  QObject::connect(button, &QToolButton::clicked, button, [onPressed] {
    if (onPressed) onPressed();
  });
  return button;
}

// The icon is held at the top, so it stays beside the first line when the text wraps. Its 23 px
// and the 12 px gap are counted again in SetupView::buildContent(), which sizes the block to the
// widest point.
QWidget* makeSetupPoint(KitGlyph icon, const QString& text, bool compact) {
  auto* point = new QWidget;
  point->setObjectName(QStringLiteral("setup-point"));
  auto* row = new QHBoxLayout(point);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(iconLabel(icon, 23, ColorManager::instance().palette().primary), 0, Qt::AlignTop);
  auto* label =
      styledLabel(text, compact ? TextToken::setupPoint : TextToken::setupDesktopPoint, ColorRole::iconForeground);
  label->setObjectName(QStringLiteral("setup-point-text"));
  row->addWidget(label, 1);
  return point;
}

QWidget* makeSetupError(const QString& text, const char* objectName) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 14, 0, 0);
  column->setSpacing(0);
  auto* label = styledLabel(text, TextToken::setupError, ColorRole::destructive);
  label->setObjectName(QLatin1String(objectName));
  // Read out when it appears.
  label->setAccessibleName(text);
  column->addWidget(label);
  return box;
}

SetupProgress::SetupProgress(SetupStep current, bool compact, QWidget* parent)
    : QWidget(parent), current_(current), compact_(compact) {
  setObjectName(QStringLiteral("setup-progress"));
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  setAccessibleName(l10n.prototypeSetupProgress());
  labels_[0] = l10n.prototypeWelcomePrivacy();
  labels_[1] = l10n.prototypeSystemSetup();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SetupProgress::compactText() const {
  // A step other than welcome counts as 2, so the text ends in "1 / 2" on welcome and in "2 / 2"
  // after it.
  const int number = current_ == SetupStep::welcome ? 1 : 2;
  return labels_[number - 1] + QStringLiteral(" \u00b7 ") + QStringLiteral("%1 / 2").arg(number);
}

// These sums repeat the geometry of the paint methods and must change with them. Compact is a text
// line, a 13 px gap and a 4 px bar; wide is a 28 px circle, a 10 px gap and a label line.
QSize SetupProgress::sizeHint() const {
  if (compact_) {
    return {200, QFontMetrics(AppTypography::font(AppTypography::setupProgress())).height() + 13 + 4};
  }
  const int label = QFontMetrics(AppTypography::font(AppTypography::setupStepActive())).height();
  return {320, 28 + 10 + label};
}

void SetupProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  compact_ ? paintCompact(painter) : paintWide(painter);
}

void SetupProgress::paintWide(QPainter& painter) {
  const AppPalette& palette = ColorManager::instance().palette();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Each step owns half the width, with its circle in the middle of that half. At 840 px the
  // centres lie at 210 and 630; right to left, step 1 is the one at 630.
  const double column = width() / 2.0;
  const double radius = 14;
  auto centreOf = [&](int index) {
    const double x = column * index + column / 2;
    return rtl ? width() - x : x;
  };
  // The line between the circles, 14 px clear of each.
  painter.setPen(QPen(palette.border, 1));
  const double a = centreOf(0);
  const double b = centreOf(1);
  // min and max make this work in both directions. With centres at 210 and 630 the line runs from
  // 238 to 602. Halves of 56 px or less leave no room, and then no line is drawn.
  const double from = std::min(a, b) + radius + 14;
  const double to = std::max(a, b) - radius - 14;
  if (to > from) painter.drawLine(QPointF(from, radius + 0.5), QPointF(to, radius + 0.5));

  const QFont number = AppTypography::font(AppTypography::setupStepActive());
  const QFont active = AppTypography::font(AppTypography::setupStepActive());
  const QFont other = AppTypography::font(AppTypography::setupStepLabel());
  for (int index = 0; index < 2; ++index) {
    const SetupStepMark mark = setupStepMark(index + 1, current_);
    const QPointF centre(centreOf(index), radius);
    const QRectF circle(centre.x() - radius, 0, 2 * radius, 2 * radius);
    if (mark == SetupStepMark::later) {
      painter.setPen(QPen(palette.borderStrong, 1));
      painter.setBrush(palette.card);
      // Half a pixel inwards, so the 1 px outline stays within the same 28 px as the filled
      // circle, which has no pen.
      painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(palette.primary);
      painter.drawEllipse(circle);
    }
    if (mark == SetupStepMark::done) {
      const QPixmap check = kitGlyph(KitGlyph::check, 15, palette.primaryForeground, devicePixelRatioF());
      painter.drawPixmap(QPointF(centre.x() - 7.5, centre.y() - 7.5), check);
    } else {
      painter.setFont(number);
      painter.setPen(mark == SetupStepMark::current ? palette.primaryForeground : palette.mutedForeground);
      painter.drawText(circle, Qt::AlignCenter, QString::number(index + 1));
    }
    painter.setFont(mark == SetupStepMark::current ? active : other);
    painter.setPen(mark == SetupStepMark::current ? palette.foreground
                   : mark == SetupStepMark::done  ? palette.iconForeground
                                                  : palette.mutedForeground);
    const QRectF labelBox(centre.x() - column / 2, 2 * radius + 10, column, height() - 2 * radius - 10);
    painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, labels_[index]);
  }
}

// Draws the wording of compactText() in two pieces, so that the count can keep its own direction
// beside a right-to-left label.
void SetupProgress::paintCompact(QPainter& painter) {
  const AppPalette& palette = ColorManager::instance().palette();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int current = current_ == SetupStep::welcome ? 1 : 2;
  const QFont font = AppTypography::font(AppTypography::setupProgress());
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(palette.foreground);
  const QString label = labels_[current - 1] + QStringLiteral(" \u00b7");
  // The count reads left to right in every language ("2 / 2").
  const QString count = QStringLiteral("%1 / 2").arg(current);
  const double labelWidth = metrics.horizontalAdvance(label);
  const double countWidth = metrics.horizontalAdvance(count);
  const double lineHeight = metrics.height();
  if (rtl) {
    painter.drawText(QRectF(width() - labelWidth, 0, labelWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter, label);
    // The count goes to the left of the label, 4 px away. At a width of 300, a label of 100 begins
    // at 200 and a count of 30 at 166.
    painter.drawText(QRectF(width() - labelWidth - 4 - countWidth, 0, countWidth, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, count);
  } else {
    painter.drawText(QRectF(0, 0, labelWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.drawText(QRectF(labelWidth + 4, 0, countWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, count);
  }
  const double barWidth = (width() - 6) / 2.0;
  const double top = lineHeight + 13;
  painter.setPen(Qt::NoPen);
  for (int index = 0; index < 2; ++index) {
    // Two bars share the width less a 6 px gap. At 300 px each is 147 wide and they start at 0 and
    // 153; right to left the first starts at 153 and the second at 0. Bars up to the current step
    // are filled, so step 2 fills both.
    const double x = rtl ? width() - (index + 1) * barWidth - index * 6 : index * (barWidth + 6);
    painter.setBrush(index + 1 <= current ? palette.primary : palette.border);
    painter.drawRoundedRect(QRectF(x, top, barWidth, 4), 2, 2);
  }
}

// Unlike SetupRow, the tile stays enabled and focusable with an empty onTap, so each way of
// activating it checks the callback first. `frame` tells which edges and corners the tile draws,
// so that tiles stacked without a gap look like one bordered list.
SetupChoiceTile::SetupChoiceTile(QString value, QString title, QString detail, bool selected, ChoiceTileFrame frame,
                                 std::function<void(QString)> onTap, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), selected_(selected), frame_(frame), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("setup-interface-choice"));
  setMinimumHeight(68);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleControl(this, AccessibleControl::choice(
                                 [this] {
                                   if (!onTap_) return;
                                   const auto tap = onTap_;
                                   tap(value_);
                                 },
                                 [this] { return selected_; }));
  setAccessibleName(title);
  setAccessibleDescription(detail);
  auto* row = new QHBoxLayout(this);
  // The top line belongs to the first tile only; keep the text clear of the lines.
  row->setContentsMargins(14 + 1, 14 + (frame.topLine ? 1 : 0), 14 + 1, 14 + 1);
  row->setSpacing(0);
  row->addWidget(new RadioMark(selected_), 0, Qt::AlignVCenter);
  row->addSpacing(14);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(styledLabel(title, TextToken::setupSelectorTitle, ColorRole::foreground));
  if (!detail.isEmpty()) {
    auto* line = styledLabel(detail, TextToken::setupSelectorDetail, ColorRole::mutedForeground);
    line->setObjectName(QStringLiteral("setup-choice-detail"));
    texts->addWidget(line);
  }
  row->addLayout(texts, 1);
}

void SetupChoiceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& palette = ColorManager::instance().palette();
  // The half-pixel insets centre the 1 px pen on a row of pixels. Without a top line the box
  // starts 1 px above the widget, so the fill and the side lines reach its upper edge: a 400 by 68
  // tile gets a box from (0.5, -1) to (399.5, 67.5).
  const QRectF box = QRectF(rect()).adjusted(0.5, frame_.topLine ? 0.5 : -1, -0.5, -0.5);
  const double top = frame_.roundTop ? 8 : 0;
  const double bottom = frame_.roundBottom ? 8 : 0;
  // Traced clockwise from the left edge. Qt measures arc angles counter-clockwise from three
  // o'clock, so each corner sweeps by -90, the first from 180 to 90. With a radius of 0 the arcs
  // are skipped and the lines meet in square corners.
  QPainterPath outline;
  outline.moveTo(box.left(), box.top() + top);
  if (top > 0) outline.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
  outline.lineTo(box.right() - top, box.top());
  if (top > 0) outline.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
  outline.lineTo(box.right(), box.bottom() - bottom);
  if (bottom > 0)
    outline.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
  outline.lineTo(box.left() + bottom, box.bottom());
  if (bottom > 0) outline.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
  outline.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(selected_ ? palette.selectedRow : palette.card);
  painter.drawPath(outline);
  // The previous tile's bottom line is this tile's top edge, so only the first draws one.
  painter.setPen(QPen(palette.border, 1));
  painter.setBrush(Qt::NoBrush);
  if (frame_.topLine) {
    painter.drawPath(outline);
  } else {
    // Left, bottom and right side only, with the top left open. This path runs counter-clockwise,
    // hence the sweeps of +90: from 180 to 270, then from 270 to 360.
    QPainterPath open;
    open.moveTo(box.left(), box.top());
    open.lineTo(box.left(), box.bottom() - bottom);
    if (bottom > 0) open.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 180, 90);
    open.lineTo(box.right() - bottom, box.bottom());
    if (bottom > 0)
      open.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, 90);
    open.lineTo(box.right(), box.top());
    painter.drawPath(open);
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette.ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
  }
}

void SetupChoiceTile::mouseReleaseEvent(QMouseEvent* event) {
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // As in SetupRow, the copy outlives a tile that the tap removes. The callback takes its
    // QString by value, so it doesn't depend on value_ either.
    const auto tap = onTap_;
    tap(value_);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void SetupChoiceTile::keyPressEvent(QKeyEvent* event) {
  // A handled key returns here; passed on to QWidget it would be ignored and travel to the parent
  // as well.
  if (onTap_ && activates(event)) {
    const auto tap = onTap_;
    tap(value_);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace tovik
