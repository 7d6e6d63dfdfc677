/*
 * Supplies a page for every destination, using a placeholder where the route list builds none.
 * buildRoutedPage makes that choice, so its callers need no null check. The placeholder shows the
 * destination's title and its path segment; the title is set again at each language change, while
 * the segment stays as it is.
 */
#include "pages/main/placeholder_page.h"

#include "pages/main/app_language.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

QString placeholderTitle(AppPageDestination destination) {
  const auto& l10n = AppLanguage::instance().l10n();
  switch (destination) {
    case AppPageDestination::connect: return l10n.prototypeConnect();
    case AppPageDestination::servers: return l10n.prototypeServers();
    case AppPageDestination::advanced: return l10n.prototypeAdvanced();
    case AppPageDestination::settings: return l10n.prototypeSettings();
    // These names do not come from the language catalogue, so they stay the same in every
    // language.
    default: return pageDestinationName(destination);
  }
}

PlaceholderPage::PlaceholderPage(AppPageDestination destination, QWidget* parent)
    : SimplePage(parent), destination_(destination) {
  setObjectName(QStringLiteral("placeholder-") + pageDestinationSegment(destination));
  name_ = new QLabel;
  setTextStyle(name_, TextToken::pageTitle);
  setColorRole(name_, ColorRole::foreground);
  name_->setAlignment(Qt::AlignCenter);
  body()->addStretch(1);
  body()->addWidget(name_);
  // The path reads left to right also among right-to-left text.
  auto* segment =
      newKitLabel(QStringLiteral("\u2066/") + pageDestinationSegment(destination) + QStringLiteral("\u2069"));
  setTextStyle(segment, TextToken::supporting);
  setColorRole(segment, ColorRole::mutedForeground);
  segment->setAlignment(Qt::AlignCenter);
  body()->addWidget(segment);
  // Twice the stretch of the top, so the text sits about a third of the way down the free space.
  body()->addStretch(2);
  relabel();
  connect(&AppLanguage::instance(), &AppLanguage::changed, this, &PlaceholderPage::relabel);
}

void PlaceholderPage::relabel() {
  // The title has to be set first, since the label below copies it through title().
  setTitle(placeholderTitle(destination_));
  setKitText(name_, title());
}

QWidget* buildRoutedPage(AppPageDestination destination, const RouteState& state) {
  QWidget* page = AppRouteList::instance().build(destination, state);
  // The placeholder gets the same parent that the state names for a registered page, so ownership
  // does not depend on which one is made.
  return page ? page : new PlaceholderPage(destination, state.parent);
}

}  // namespace tovik
