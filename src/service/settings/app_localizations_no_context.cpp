/*
 * Takes the language from the event bus, or from a default-constructed state without one, and
 * resolves it to a locale for appLocalizationsForLocale, which handles a failed lookup.
 */
#include "service/settings/app_localizations_no_context.h"

#include "service/settings/app_localizations_for_locale.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/event_bus/language_code.h"

namespace tovik {

std::unique_ptr<AppLocalizations> appLocalizationsNoContext() noexcept {
  const auto* bus = AppEventBus::instance();
  const LanguageCode language = bus ? bus->state().languageCode : AppEventBusState().languageCode;
  return appLocalizationsForLocale(languageCodeResolvedLocale(language));
}

}  // namespace tovik
