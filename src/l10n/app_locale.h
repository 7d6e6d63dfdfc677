#pragma once

// A locale as the catalogue and the locale policy see it: a language code with an optional
// script and an optional country (region) code.

#include <QLocale>
#include <QString>

namespace tovik {

struct AppLocale {
  QString languageCode;  // "en", "zh", ...
  QString scriptCode;    // "Hant", "Hans", ... or empty for none
  QString countryCode;   // "TW", "US", ... or empty for none

  // "zh", "zh_Hant", "zh_TW", "zh_Hant_TW".
  QString toString() const;

  // The language code with a deprecated code replaced by its current one ("iw" gives "he").
  QString canonicalLanguage() const;
  // The country code with a deprecated code replaced by its current one ("BU" gives "MM").
  QString canonicalCountry() const;

  // The codes of a platform locale (the system locale, for example).
  static AppLocale fromQLocale(const QLocale& locale);

  friend bool operator==(const AppLocale&, const AppLocale&) = default;
};

}  // namespace tovik
