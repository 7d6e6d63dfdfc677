/*
 * Holds one subscription at a time for the button and sets its icon again only when the ink
 * changes. show() must run before a click can do anything, because it stores the source that the
 * click handler passes on. Later calls replace the source, tip, enabled state and ink.
 */
#include "pages/servers/menus/source_menu_button.h"

#include "core/async/launch.h"
#include "pages/servers/rows/brand_inks.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"

namespace tovik {

SourceMenuButton::SourceMenuButton(ServersController& controller, QWidget* parent)
    : QToolButton(parent), controller_(controller) {
  setAutoRaise(true);
  setMinimumSize(36, 42);
  setIconSize(QSize(18, 18));
  setCursor(Qt::PointingHandCursor);
  connect(this, &QToolButton::clicked, this, [this] {
    if (source_) launch(this, QStringLiteral("Subscription details"), controller_.openSourceDetails(*source_));
  });
}

void SourceMenuButton::show(const SubscriptionData& source, const QColor& surface) {
  source_ = source;
  const QString tip = controller_.texts().prototypeMoreActions() + QStringLiteral(": ") + source.name;
  // The tooltip isolates the name's direction; the accessible name takes the plain text.
  setKitToolTip(this, controller_.texts().prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(source.name));
  setAccessibleName(tip);
  // Work pending on other sources does not disable the button, only work on this one.
  setEnabled(controller_.state().pending.empty() || !controller_.sourceBusy(source.id));
  const ZoroColors brand = ZoroAppearance::instance().forSource(source.id);
  const QColor ink = sourceMenuInk(brand, ColorManager::instance().palette(), surface);
  // The null check lets the first call set an icon even if the ink equals the default one.
  if (ink == ink_ && !icon().isNull()) return;
  ink_ = ink;
  // Without a brand the theme's muted colour stands, and follows a theme change.
  setIcon(brand.active() ? kitIcon(KitGlyph::more, 18, ink_)
                         : kitThemeIcon(KitGlyph::more, &AppPalette::mutedForeground));
}

}  // namespace tovik
