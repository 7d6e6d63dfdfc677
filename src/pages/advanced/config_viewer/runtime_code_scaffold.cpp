/*
 * Builds the frame around a read-only text: header, panel and notice, plus a centred message view
 * for when there is no text. The owner fills the panel and updates the header through setters, and
 * each resize goes through relayout(), which alone decides between the narrow and the wide
 * arrangement. The header widgets are created once and only moved between arrangements, so their
 * text, connections and state survive a change of width.
 */
#include "pages/advanced/config_viewer/runtime_code_scaffold.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kScaffoldNarrowWidth = 720;
constexpr double kMaxWidth = 980;

// The side gutter of wide advanced pages: 4 % of the width, kept within 28 to 48.
int desktopGutter(int width) { return std::clamp(static_cast<int>(width * 0.04), 28, 48); }

}  // namespace

RuntimeCodeScaffold::RuntimeCodeScaffold(Options options, QWidget* parent) : QWidget(parent) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new PageAppBar(options.title));

  content_ = new QWidget;
  auto* body = new QVBoxLayout(content_);
  body->setSpacing(12);
  header_ = new QBoxLayout(QBoxLayout::LeftToRight);
  header_->setSpacing(10);
  pill_ = newKitLabel(options.status);
  pill_->setObjectName(QStringLiteral("runtime-code-status"));
  pill_->setAttribute(Qt::WA_StyledBackground, true);
  setKitRole(pill_, KitRole::latencyPill);
  setTextStyle(pill_, TextToken::runtimeCodePill);
  pill_->setContentsMargins(9, 4, 9, 4);
  // The button exists only when there is a handler for it, so later code must check statusButton_
  // for null.
  if (options.onStatus) {
    statusButton_ = new QPushButton;
    statusButton_->setObjectName(QStringLiteral("runtime-code-status-button"));
    setKitText(statusButton_, options.status);
    statusButton_->setAccessibleName(options.status);
    setVariant(statusButton_, ButtonVariant::secondary);
    setTextStyle(statusButton_, TextToken::runtimeCodePill);
    statusButton_->setMinimumSize(36, 28);
    statusButton_->setCursor(Qt::PointingHandCursor);
    // Starts hidden because the pill shows the status at first; setStatus() swaps the two, and
    // only one of them is shown at a time.
    statusButton_->hide();
    connect(statusButton_, &QPushButton::clicked, this, options.onStatus);
  }
  export_ = new IconProgressButton(kitTextIcon(KitGlyph::save), options.exportLabel);
  export_->setObjectName(QStringLiteral("runtime-code-export"));
  export_->setAccessibleName(options.exportLabel);
  setVariant(export_, ButtonVariant::outline);
  // An empty std::function would throw when called, so without a handler the click is left
  // unconnected.
  if (options.onExport) connect(export_, &QPushButton::clicked, this, options.onExport);
  body->addLayout(header_);

  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("runtime-code-panel"));
  panel_->setAttribute(Qt::WA_StyledBackground, true);
  setKitRole(panel_, KitRole::card);
  auto* panelLayout = new QVBoxLayout(panel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the panel the height left over by the header and the notice.
  body->addWidget(panel_, 1);

  auto* notice = new QHBoxLayout;
  notice->setSpacing(8);
  auto* info = new QLabel;
  info->setPixmap(
      kitGlyph(KitGlyph::info, 16, ColorManager::instance().palette().mutedForeground, devicePixelRatioF()));
  notice->addWidget(info, 0, Qt::AlignTop);
  auto* noticeText = newKitLabel(options.exportNotice);
  noticeText->setWordWrap(true);
  setTextStyle(noticeText, TextToken::runtimeCodeNote);
  setColorRole(noticeText, ColorRole::mutedForeground);
  notice->addWidget(noticeText, 1);
  body->addLayout(notice);

  column->addWidget(new ResponsiveContent(content_, kMaxWidth), 1);
  // The pill and the buttons are in no layout until now. With narrow_ still unset, this first call
  // always fills the header, which also makes content_ their parent.
  relayout();
}

void RuntimeCodeScaffold::setBody(QWidget* body) {
  // Without this check, setting the current body again would schedule the deletion of the widget
  // being shown.
  if (body_ == body) return;
  // Deletion waits for the event loop, so this may be called from a handler that is still running
  // inside the old body.
  if (body_) body_->deleteLater();
  body_ = body;
  panel_->layout()->addWidget(body);
}

// Both widgets receive the text, whichever is visible, so that they agree when pressable changes.
void RuntimeCodeScaffold::setStatus(const QString& status, bool pressable) {
  setKitText(pill_, status);
  // Asking for a pressable status without an onStatus handler still gives the plain pill.
  const bool button = pressable && statusButton_;
  pill_->setVisible(!button);
  if (!statusButton_) return;
  setKitText(statusButton_, status);
  statusButton_->setAccessibleName(status);
  statusButton_->setEnabled(button);
  statusButton_->setVisible(button);
}

void RuntimeCodeScaffold::setExport(bool enabled, bool exporting) {
  export_->setEnabled(enabled);
  export_->setBusy(exporting);
}

void RuntimeCodeScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void RuntimeCodeScaffold::relayout() {
  const bool narrow = width() <= kScaffoldNarrowWidth;
  // The gutter follows the width of the scaffold, not the capped width of the content. A width of
  // 720 gives 14, 721 gives 28 (28.84 cut to an integer), 1000 gives 40, and 1500 gives 48 because
  // 60 is over the limit.
  const int side = narrow ? 14 : desktopGutter(width());
  content_->layout()->setContentsMargins(side, 20, side, narrow ? 18 : 24);
  panel_->setMinimumHeight(narrow ? 470 : 420);
  export_->setMinimumHeight(narrow ? 48 : 42);
  // Margins and minimum heights are set on each resize, since the gutter varies among wide widths.
  // The header is rebuilt only when the width crosses the limit, or on the first call, when
  // narrow_ is empty.
  if (narrow_ == narrow) return;
  narrow_ = narrow;
  // removeWidget() takes a widget out of the layout without deleting it. What the loop below then
  // finds is the stretch of the wide arrangement, which would otherwise stay in the narrow header.
  header_->removeWidget(pill_);
  if (statusButton_) header_->removeWidget(statusButton_);
  header_->removeWidget(export_);
  while (QLayoutItem* item = header_->takeAt(0)) delete item;
  if (narrow) {
    // The pill above the button.
    header_->setDirection(QBoxLayout::TopToBottom);
    header_->addWidget(pill_, 0, Qt::AlignLeading);
    if (statusButton_) header_->addWidget(statusButton_, 0, Qt::AlignLeading);
    header_->addWidget(export_);
  } else {
    header_->setDirection(QBoxLayout::LeftToRight);
    header_->addWidget(pill_, 0, Qt::AlignVCenter);
    if (statusButton_) header_->addWidget(statusButton_, 0, Qt::AlignVCenter);
    // The stretch pushes the export button to the far end, away from the status.
    header_->addStretch(1);
    header_->addWidget(export_);
  }
}

RuntimeCodeUnavailable::RuntimeCodeUnavailable(const QString& message, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  // This stretch and the equal one at the end keep the icon and the message in the vertical
  // middle.
  column->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(
      kitGlyph(KitGlyph::info, 36, ColorManager::instance().palette().mutedForeground, devicePixelRatioF()));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  text_ = newKitLabel(message);
  text_->setObjectName(QStringLiteral("runtime-code-unavailable"));
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignCenter);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setColorRole(text_, ColorRole::mutedForeground);
  column->addWidget(text_);
  column->addStretch(1);
}

void RuntimeCodeUnavailable::setMessage(const QString& message) { setKitText(text_, message); }

}  // namespace tovik
