/*
 * Lays out and paints one setting row and switches it between a wide and a compact form. The
 * constructor builds the labels for both forms once. After that, relayout picks the form from the
 * window's width and shows the matching labels, while restyle applies fonts, colours, icon size,
 * focus and cursor. relayout calls restyle when the form changes, and setRowEnabled calls it when
 * the enabled state does. Mouse, keyboard and screen reader all lead to options_.onTap, and each
 * path tests isTappable first. The row also watches its window, because the form can change while
 * the row's own size does not.
 */
#include "pages/connect/routing/shared/routing_setting_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/shared/controls/accessible_control.h"
#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Pixels. kGap is used twice: as the spacing of the top line and in the indent that relayout
// computes, so both follow when it changes.
constexpr int kSide = 18;
constexpr int kVertical = 10;
constexpr int kGap = 13;

}  // namespace

RoutingSettingRow::RoutingSettingRow(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  if (!options_.key.isEmpty()) setObjectName(options_.key);
  setAccessibleName(options_.title);
  // A row that opens something is a button for a screen reader; a switch's row leaves that to
  // its switch.
  if (options_.onTap) {
    // The button is set up once, if there is an onTap at all. Whether it acts is tested at each
    // press, so a row disabled later ignores it.
    setAccessibleControl(this, AccessibleControl::button([this] {
                           if (isTappable()) options_.onTap();
                         }));
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kSide, kVertical, kSide, kVertical);
  column->setSpacing(0);

  top_ = new QHBoxLayout;
  top_->setSpacing(kGap);
  // With a leading control icon_ stays null, which is why restyle tests it before setting a
  // pixmap.
  if (options_.leading) {
    top_->addWidget(options_.leading, 0, Qt::AlignVCenter);
  } else {
    icon_ = new QLabel;
    top_->addWidget(icon_, 0, Qt::AlignVCenter);
  }
  titlePart_ = new QWidget;
  auto* titleColumn = new QVBoxLayout(titlePart_);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  titleColumn->setSpacing(4);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(2);
  title_ = newKitLabel(options_.title);
  title_->setWordWrap(true);
  if (options_.help) {
    // The help button follows the title on its line.
    titleLine->addWidget(title_);
    titleLine->addWidget(new PageHelpButton(options_.title, {*options_.help}), 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the help button stays next to a short title. Without
    // help the title label takes that width itself.
    titleLine->addStretch(1);
  } else {
    titleLine->addWidget(title_, 1);
  }
  titleColumn->addLayout(titleLine);
  if (options_.description) {
    description_ = newKitLabel(*options_.description);
    description_->setWordWrap(true);
    setTextStyle(description_, TextToken::routingRowDescription);
    setColorRole(description_, ColorRole::mutedForeground);
    titleColumn->addWidget(description_);
  }
  top_->addWidget(titlePart_, 2);
  valueInline_ = new QLabel;
  valueInline_->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
  valueInline_->setMinimumWidth(0);
  setTextStyle(valueInline_, TextToken::routingRowValue);
  setColorRole(valueInline_, ColorRole::mutedForeground);
  top_->addWidget(valueInline_, 1);
  chevron_ = new QLabel;
  top_->addWidget(chevron_, 0, Qt::AlignVCenter);
  column->addLayout(top_);

  valueLine_ = new QLabel;
  valueLine_->setWordWrap(true);
  setTextStyle(valueLine_, TextToken::routingRowValue);
  setColorRole(valueLine_, ColorRole::mutedForeground);
  column->addWidget(valueLine_);

  if (options_.below) {
    belowBox_ = new QWidget;
    auto* belowLayout = new QVBoxLayout(belowBox_);
    belowLayout->setContentsMargins(0, 0, 0, 15);
    belowLayout->addWidget(options_.below);
    column->addWidget(belowBox_);
  }
  // These calls come last because setValue already runs relayout, which uses the labels, top_ and
  // belowBox_. restyle needs its own call: compact_ starts as false, so in a wide window relayout
  // sees no change and would leave the row unstyled.
  setValue(options_.value);
  restyle();
  relayout();
}

// Both value labels get the text, so a change of form has only to swap their visibility. No value
// hides them and the chevron, while an empty string still counts as a value and keeps the chevron.
void RoutingSettingRow::setValue(const std::optional<QString>& value) {
  options_.value = value;
  setKitText(valueInline_, value.value_or(QString()));
  setKitText(valueLine_, value.value_or(QString()));
  setAccessibleDescription(value.value_or(QString()));
  relayout();
}

void RoutingSettingRow::setRowEnabled(bool enabled) {
  if (options_.enabled == enabled) return;
  options_.enabled = enabled;
  restyle();
}

void RoutingSettingRow::restyle() {
  const bool enabled = options_.enabled;
  setTextStyle(title_, compact_ ? TextToken::routingRowTitleMobile : TextToken::routingRowTitle);
  setColorRole(title_, enabled ? ColorRole::foreground : ColorRole::mutedForeground);
  // The metrics are looked up by width, but the form is already decided here. A width at the limit
  // stands for compact and one pixel more for wide, so the icon size follows compact_ and not the
  // window at this moment.
  const RoutingRowMetrics metrics = routingRowMetrics(compact_ ? kRoutingCompactWidth : kRoutingCompactWidth + 1);
  if (icon_) {
    icon_->setPixmap(kitThemeIcon(options_.icon, enabled ? &AppPalette::foreground : &AppPalette::mutedForeground)
                         .pixmap(metrics.iconSize, metrics.iconSize));
    icon_->setFixedSize(metrics.iconSize, metrics.iconSize);
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  chevron_->setPixmap(kitThemeIcon(KitGlyph::chevron, &AppPalette::mutedForeground, rtl).pixmap(18, 18));
  // A row that cannot be tapped leaves the Tab order, so the keyboard does not stop where nothing
  // would happen.
  setFocusPolicy(isTappable() ? Qt::TabFocus : Qt::NoFocus);
  setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // paintEvent draws the hover colour by isTappable, so a changed enabled state needs a repaint.
  update();
}

void RoutingSettingRow::relayout() {
  const bool hasValue = options_.value.has_value();
  // The window's width decides, not the row's: a row in a narrow column of a wide window keeps the
  // wide form.
  const RoutingRowMetrics metrics = routingRowMetrics(window() ? window()->width() : kRoutingCompactWidth + 1);
  const bool compactNow = metrics.valueOnOwnLine;
  if (compactNow != compact_) {
    // Set before restyle, which reads compact_ for the title style and the icon size.
    compact_ = compactNow;
    restyle();
  }
  setMinimumHeight(metrics.minHeight);
  valueInline_->setVisible(hasValue && !compact_);
  valueLine_->setVisible(hasValue && compact_);
  chevron_->setVisible(hasValue);
  if (description_) description_->setVisible(!(compact_ && hasValue));
  const int indent = metrics.iconSize + kGap;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  valueLine_->setContentsMargins(rtl ? 0 : indent - kGap, 6, rtl ? indent - kGap : 0, 0);
  if (belowBox_) belowBox_->setContentsMargins(rtl ? 0 : indent, 0, rtl ? indent : 0, 0);
  // With an inline value, title and value share the spare width 2 to 1. Otherwise the value's
  // share drops to 0 and the title gets all of it.
  top_->setStretch(top_->indexOf(titlePart_), hasValue && !compact_ ? 2 : 1);
  top_->setStretch(top_->indexOf(valueInline_), hasValue && !compact_ ? 1 : 0);
}

void RoutingSettingRow::mouseReleaseEvent(QMouseEvent* event) {
  // The release has to fall inside the row, so a press that is dragged off and let go elsewhere
  // does nothing.
  if (event->button() == Qt::LeftButton && isTappable() && rect().contains(event->position().toPoint())) {
    options_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void RoutingSettingRow::keyPressEvent(QKeyEvent* event) {
  if (isTappable() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
    options_.onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RoutingSettingRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppPalette& palette = ColorManager::instance().palette();
  if (isTappable() && underMouse()) painter.fillRect(rect(), palette.hover);
  // Drawn after the hover fill, which would otherwise cover it. In a row 56 high the line lies at
  // y 55.
  if (options_.divider) painter.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

void RoutingSettingRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void RoutingSettingRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window is not settled at construction: a row without a parent is its own window until it
  // is placed in a page. So the filter is installed on showing, and moved if the row has come into
  // another window since.
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
  }
  relayout();
}

bool RoutingSettingRow::eventFilter(QObject* watched, QEvent* event) {
  // Only acts on the resize and passes the event on, so the window still handles it.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tovik
