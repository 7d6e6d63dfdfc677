#pragma once

// The one rule that maps a requested locale onto a locale the message catalogue supports.

#include <QList>
#include <QString>
#include <optional>

#include "l10n/app_locale.h"

namespace tovik {

class AppLocalePolicy {
 public:
  // The platform binary interface on which Chinese, Japanese and Korean fall back to English.
  static inline const QString linuxArm64Abi = QStringLiteral("linux_arm64");

  // The catalogue's locales in their order, every Chinese entry with an explicit script:
  // en, fa, ru, zh_Hans, zh_Hant.
  static QList<AppLocale> normalizeSupportedLocales();

  // The supported locale to use for a requested one (English when nothing fits). `abi` is the
  // platform's binary interface, when the caller knows it.
  static AppLocale resolve(const std::optional<AppLocale>& locale, const QList<AppLocale>& supportedLocales,
                           const std::optional<QString>& abi = std::nullopt);
};

}  // namespace tovik
