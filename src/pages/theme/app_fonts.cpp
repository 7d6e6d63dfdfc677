#include "pages/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QtDebug>

namespace tovik {

const AppFontsReport& registerAppFonts() {
  static const AppFontsReport report = [] {
    AppFontsReport result;
    const QDir folder(QStringLiteral(":/fonts"));
    for (const QString& name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
      const int id = QFontDatabase::addApplicationFont(folder.filePath(name));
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
