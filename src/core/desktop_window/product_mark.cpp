#include "core/desktop_window/product_mark.h"

#include <QCoreApplication>
#include <QString>

#include "core/constants/asset_catalogue.h"
#include "core/desktop_window/png_resource.h"

namespace tovik {

namespace {

QPixmap* decodedMark = nullptr;

void dropDecodedMark() {
  delete decodedMark;
  decodedMark = nullptr;
}

}  // namespace

QPixmap productMark() {
  if (!decodedMark) {
    decodedMark = new QPixmap(
        QPixmap::fromImage(readPngResource(QStringLiteral(":/") + QString::fromLatin1(Assets::kTovikMarkPng))));
    // A pixmap must not outlive the GUI application; a later application decodes it again.
    qAddPostRoutine(dropDecodedMark);
  }
  return *decodedMark;
}

}  // namespace tovik
