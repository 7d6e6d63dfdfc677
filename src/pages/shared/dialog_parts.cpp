/*
 * Builds a message box with an icon beside wrapped text, and a dialog button set up from its
 * options. The callout paints its own rounded background and takes its colours from the current
 * palette, choosing between two sets by the destructive flag it was made with. The button passes
 * icon and label to its base class and adds role, variant, busy state and action.
 */
#include "pages/shared/dialog_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {
constexpr int kCalloutIcon = 21;
}  // namespace

ConnectCallout::ConnectCallout(KitGlyph icon, QString text, bool destructive, QWidget* parent)
    : QFrame(parent), glyph_(icon), destructive_(destructive) {
  setObjectName(destructive ? QStringLiteral("destructive-callout") : QStringLiteral("callout"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(11);
  icon_ = new QLabel;
  icon_->setObjectName(QStringLiteral("callout-icon"));
  icon_->setFixedSize(kCalloutIcon, kCalloutIcon);
  text_ = new QLabel;
  setKitText(text_, text);
  text_->setObjectName(QStringLiteral("callout-text"));
  // Plain text keeps Qt from reading markup in a message; it is shown as it is written.
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  setTextStyle(text_, TextToken::dialogCallout);
  setColorRole(text_, destructive ? ColorRole::destructive : ColorRole::mutedForeground);
  text_->setAccessibleName(text);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  paintIcon();
}

// The colour is fixed in the pixmap, so a new palette needs a new pixmap: this runs at
// construction and on each style change.
void ConnectCallout::paintIcon() {
  const AppPalette& p = ColorManager::instance().palette();
  icon_->setPixmap(kitGlyph(glyph_, kCalloutIcon, destructive_ ? p.destructive : p.primary, devicePixelRatioF()));
}

void ConnectCallout::changeEvent(QEvent* event) {
  // A theme change restyles the widget: the icon follows the new palette.
  if (event->type() == QEvent::StyleChange) paintIcon();
  QFrame::changeEvent(event);
}

void ConnectCallout::paintEvent(QPaintEvent* event) {
  const AppPalette& p = ColorManager::instance().palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(destructive_ ? p.destructiveSurface : p.muted);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  // The base class paints after the background, so whatever the frame draws lies on top of it.
  QFrame::paintEvent(event);
}

ConnectDialogButton::ConnectDialogButton(Options options, QWidget* parent)
    : IconProgressButton(options.icon ? kitTextIcon(*options.icon) : QIcon(), options.label, parent),
      glyph_(options.icon) {
  setKitRole(this, KitRole::dialogAction);
  if (options.outlined) setVariant(this, ButtonVariant::outline);
  // Outlined wins when both options are set, since a button takes only one of the two variants
  // here.
  if (options.destructive && !options.outlined) setVariant(this, ButtonVariant::destructive);
  setBusy(options.busy);
  setEnabled(bool(options.action));
  // The handler keeps its own copy of the action, because options ends with the constructor.
  if (options.action) connect(this, &QPushButton::clicked, this, [action = options.action] { action(); });
}

}  // namespace tovik
