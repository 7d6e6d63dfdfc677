#include "pages/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QResource>
#include <QSet>
#include <QtDebug>

namespace tovik {

namespace {

struct AppFontRegistry {
  AppFontsReport report;
  QSet<QString> files;
  bool everyFont = false;  // nothing is left to register
};

AppFontRegistry& appFontRegistry() {
  static AppFontRegistry state;
  return state;
}

// Only the editors, the logs and the connection clock draw with Geist Mono: never a first frame
// (the clock only once a connection is up), and an idle window may never draw with it.
bool drawnInTheFirstFrame(const QString& file) { return !file.startsWith(QLatin1String("GeistMono-")); }

void registerFonts(bool onlyFirstFrame) {
  AppFontRegistry& state = appFontRegistry();
  const QDir folder(QStringLiteral(":/fonts"));
  for (const QString& name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
    if (state.files.contains(name) || (onlyFirstFrame && !drawnInTheFirstFrame(name))) continue;
    state.files.insert(name);
    // Registered over the resource's own bytes (the fonts are embedded uncompressed): the
    // font database then reads them where the program's read-only data lies instead of
    // keeping a heap copy of every file for as long as the program runs.
    const QResource resource(folder.filePath(name));
    const QByteArray bytes =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
            : resource.uncompressedData();
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0) {
      qWarning().noquote() << "Registering font failed:" << name;
      state.report.failed << name;
      continue;
    }
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (!state.report.families.contains(family)) state.report.families << family;
    }
  }
}

}  // namespace

const AppFontsReport& registerFirstFrameFonts() {
  registerFonts(true);
  return appFontRegistry().report;
}

const AppFontsReport& registerAppFonts() {
  AppFontRegistry& state = appFontRegistry();
  if (!state.everyFont) {
    registerFonts(false);
    state.everyFont = true;
  }
  return state.report;
}

void registerMonospaceFonts() { registerAppFonts(); }

}  // namespace tovik
