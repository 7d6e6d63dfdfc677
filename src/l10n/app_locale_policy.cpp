/*
 * Chooses the catalogue locale for a requested one, going from the strictest match to the loosest.
 * Language and country codes are compared in canonical form, so a deprecated code still finds its
 * current entry. Chinese is settled by script or country before the looser passes, and English is
 * the last resort.
 */
#include "l10n/app_locale_policy.h"

#include "l10n/lookup_app_localizations.h"

namespace tovik {
namespace {

AppLocale english() { return {QStringLiteral("en"), {}, {}}; }

AppLocale chinese(const char16_t* script) { return {QStringLiteral("zh"), QString::fromUtf16(script), {}}; }

}  // namespace

QList<AppLocale> AppLocalePolicy::normalizeSupportedLocales() {
  QList<AppLocale> result;
  for (const auto& locale : appLocalizationsSupportedLocales()) {
    if (locale.languageCode == u"zh") {
      // A Chinese entry without a script counts as Hans.
      result.append(chinese(locale.scriptCode == u"Hant" ? u"Hant" : u"Hans"));
    } else {
      result.append(locale);
    }
  }
  return result;
}

AppLocale AppLocalePolicy::resolve(const std::optional<AppLocale>& locale, const QList<AppLocale>& supportedLocales,
                                   const std::optional<QString>& abi) {
  if (!locale) return english();
  const QString language = locale->canonicalLanguage();
  const QString country = locale->canonicalCountry();

  // An empty `abi` never equals the constant, so an unknown platform keeps these languages.
  if ((language == u"zh" || language == u"ja" || language == u"ko") && abi == linuxArm64Abi) return english();

  for (const auto& supported : supportedLocales) {
    if (supported.canonicalLanguage() == language && supported.scriptCode == locale->scriptCode &&
        supported.canonicalCountry() == country) {
      return supported;
    }
  }

  if (language == u"zh") {
    const bool traditional = locale->scriptCode == u"Hant" || country == u"TW" || country == u"HK" || country == u"MO";
    // Built without consulting `supportedLocales`: zh_TW gives zh_Hant even if the list lacks it.
    return chinese(traditional ? u"Hant" : u"Hans");
  }

  // en_US can reach this pass and find plain en, as the country is ignored here.
  for (const auto& supported : supportedLocales) {
    if (supported.canonicalLanguage() == language && supported.scriptCode == locale->scriptCode) return supported;
  }
  for (const auto& supported : supportedLocales) {
    if (supported.canonicalLanguage() == language) return supported;
  }
  return english();
}

}  // namespace tovik
