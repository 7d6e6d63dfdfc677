#include "pages/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QResource>
#include <QtDebug>

namespace tovik {

const AppFontsReport& registerAppFonts() {
  static const AppFontsReport report = [] {
    AppFontsReport result;
    const QDir folder(QStringLiteral(":/fonts"));
    for (const QString& name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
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
        result.failed << name;
        continue;
      }
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        if (!result.families.contains(family)) result.families << family;
      }
    }
    return result;
  }();
  return report;
}

}  // namespace tovik
