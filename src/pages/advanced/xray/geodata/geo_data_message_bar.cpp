/*
 * Shows the result line of a page: follow() takes the holder's message with its serial, and a
 * one-shot timer hides the label again.
 */
#include "pages/advanced/xray/geodata/geo_data_message_bar.h"

#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

GeoDataMessageBar::GeoDataMessageBar(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("geodata-message"));
  setWordWrap(true);
  setKitRole(this, KitRole::callout);
  setTextStyle(this, TextToken::supporting);
  setColorRole(this, ColorRole::foreground);
  setAccessibleDescription(QStringLiteral("status"));
  hide();
  timer_.setSingleShot(true);
  timer_.setInterval(kShownMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

// The serial starts at 0, so serial 0 shows nothing. A new serial restarts a running timer, even
// for the same text.
void GeoDataMessageBar::follow(const std::optional<QString>& message, int serial) {
  if (serial == shownSerial_) return;
  shownSerial_ = serial;
  if (!message) return;
  setKitText(this, *message);
  setAccessibleName(*message);
  show();
  timer_.start();
}

}  // namespace tovik
