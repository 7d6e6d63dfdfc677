#pragma once

// Screenshots of a screen for people to look at (not pixel comparisons): the screen is drawn in
// light and dark, in English and in Persian (right to left), at a narrow and a wide window
// size; each picture must show more than a flat fill, and is saved as
// <build>/screenshots/<screen>_<variant>.png (variant: "light_en_narrow", ...).
//
//   test::shootScreen("share", [&](QWidget& window) { /* put the screen into window */ });
//
// The builder runs once per language (after the texts and the direction are set, so that the
// screen is built with them); the theme and the size change around the built screen. Needs the
// kit's theme (tovik_theme) and a running QApplication.

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <set>

#include "l10n/lookup_app_localizations.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "support/right_to_left_checks.h"
#include "support/settle.h"
#include "support/test_paths.h"
#include "support/window_checks.h"

namespace tovik::test {

// The window sizes of the shots: at most 720 wide is narrow.
inline constexpr QSize kNarrowWindow{480, 800};
inline constexpr QSize kWideWindow{1200, 800};

// Whether the picture shows more than a flat fill (a blank or single-colour window).
inline bool showsSomething(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 5) {
    for (int x = 0; x < image.width(); x += 5) colours.insert(image.pixel(x, y));
  }
  return colours.size() > 3;
}

inline QString screenshotFolder() {
  const QString path = requiredTestPath("TOVIK_BINARY_DIR") + QStringLiteral("/screenshots");
  QDir().mkpath(path);
  return path;
}

// Draws the window (dialogs at rest, not mid-way through opening) into <screen>_<variant>.png.
// Returns the picture.
inline QImage saveScreenshot(QWidget& window, const QString& screen, const QString& variant) {
  settle();
  for (auto* surface : window.findChildren<DialogSurface*>()) {
    for (QVariantAnimation* motion : {&surface->opening(), &surface->shapeTransition()}) {
      if (motion->state() == QAbstractAnimation::Running) motion->setCurrentTime(motion->duration());
    }
  }
  const QImage image = window.grab().toImage();
  image.save(screenshotFolder() + QLatin1Char('/') + screen + QLatin1Char('_') + variant + QStringLiteral(".png"));
  return image;
}

// Shoots the eight variants; answers the variants that came out blank (empty when all drew).
// Every text of the Persian variants must be laid out right to left and start at its edge
// (right_to_left_checks.h); each text that is not fails the calling test once. Every icon of
// every variant must be the kit's (window_checks.h), and a meaning that has its own glyph must
// show that one (English variants); each one that is not fails it once too.
inline QStringList shootScreen(const QString& screen, const std::function<void(QWidget& window)>& build) {
  registerAppFonts();
  QStringList blank;
  QStringList directionFaults;
  QStringList icons;
  QStringList borrowed;
  struct Language {
    const char* code;
    Qt::LayoutDirection direction;
  };
  for (const Language language : {Language{"en", Qt::LeftToRight}, Language{"fa", Qt::RightToLeft}}) {
    KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QString::fromLatin1(language.code), {}, {}}));
    QApplication::setLayoutDirection(language.direction);
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      const BrandPalettes palettes = BrandPalette::resolve(std::nullopt);
      AppTheme::apply(
          AppTheme::material(brightness, false, brightness == Brightness::light ? palettes.light : palettes.dark));
      QWidget window;
      window.setLayoutDirection(language.direction);
      window.resize(kWideWindow);
      build(window);
      window.show();
      for (const auto& [sizeName, size] : {std::pair{"narrow", kNarrowWindow}, std::pair{"wide", kWideWindow}}) {
        window.resize(size);
        const QString variant =
            QStringLiteral("%1_%2_%3").arg(brightness == Brightness::light ? "light" : "dark", language.code, sizeName);
        if (!showsSomething(saveScreenshot(window, screen, variant))) blank << variant;
        for (const QString& fault : iconFaults(&window)) {
          if (!icons.contains(fault)) icons << fault;
        }
        if (language.direction == Qt::LeftToRight) {
          for (const QString& fault : borrowedGlyphs(&window)) {
            if (!borrowed.contains(fault)) borrowed << fault;
          }
        }
        if (language.direction == Qt::RightToLeft) {
          for (const QString& fault : rightToLeftFaults(window)) {
            if (!directionFaults.contains(fault)) directionFaults << fault;
          }
        }
      }
    }
  }
  for (const QString& fault : directionFaults)
    ADD_FAILURE() << screen.toStdString() << " in Persian: " << fault.toStdString();
  for (const QString& fault : icons)
    ADD_FAILURE() << screen.toStdString() << ", not a kit icon: " << fault.toStdString();
  for (const QString& fault : borrowed)
    ADD_FAILURE() << screen.toStdString() << ", a glyph borrowed from another meaning: " << fault.toStdString();
  QApplication::setLayoutDirection(Qt::LeftToRight);
  KitLocalizations::setCurrent(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}}));
  AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
  return blank;
}

}  // namespace tovik::test
