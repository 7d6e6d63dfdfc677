/*
 * Resolves a relative asset path against the executable's folder, not the working directory.
 */
#include "core/constants/asset_catalogue.h"

#include <QCoreApplication>
#include <QDir>

namespace tovik {

QString assetFilePath(const char* asset) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(asset));
}

}  // namespace tovik
