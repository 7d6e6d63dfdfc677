/*
 * Builds the privacy page's address from a fixed site and a path chosen by the current language.
 */
#include "service/shared/event_bus/doc_url_helper.h"

#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {
const char kDocumentationSite[] = "https://tovik.app";
}  // namespace

QUrl DocURLHelper::privacyUri() {
  const AppEventBus* bus = AppEventBus::instance();
  // Without a live bus the language counts as system, which leads to the default page.
  const LanguageCode language = bus ? bus->state().languageCode : LanguageCode::system;
  // Traditional Chinese also takes the default path.
  const char* path = language == LanguageCode::zh   ? "/zh/docs/privacy/"
                     : language == LanguageCode::ru ? "/ru/docs/privacy/"
                                                    : "/docs/privacy/";
  return QUrl(QString::fromLatin1(kDocumentationSite) + QLatin1String(path));
}

}  // namespace tovik
