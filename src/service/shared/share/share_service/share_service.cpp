#include "service/shared/share/share_service/share_service.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "core/errors/errors.h"
#include "service/shared/share/app_links/app_link_intake.h"

#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>
// The reader's headers define a macro of this name; ours is the error class.
#undef FormatError

namespace tovik {

namespace {

std::optional<std::string> decodeQr(const QImage& decoded) {
  const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
  const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::RGBX,
                              static_cast<int>(image.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
  try {
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

namespace {
ShareService* installedShareService = nullptr;  // owned by the composition root
}  // namespace

ShareService& ShareService::instance() {
  if (installedShareService == nullptr) throw StateError("The share service is not set up");
  return *installedShareService;
}

void ShareService::setInstance(ShareService* service) { installedShareService = service; }

void ShareService::startAppLinks() { intake_.startAppLinks(); }

QCoro::Task<void> ShareService::captureInitialLink() { co_await intake_.captureInitialLink(); }

QCoro::Task<void> ShareService::init() { co_await intake_.init(); }

void ShareService::dispose() { intake_.dispose(); }

std::optional<std::string> ShareService::readImageFileNow(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() && info.size() > kMaxShareImageBytes) throw FormatError("Image is too large");
  QImageReader reader(path);
  reader.setAllocationLimit(kMaxShareImageAllocationMiB);
  QImage image;
  if (!reader.read(&image)) return std::nullopt;
  return decodeQr(image);
}

QCoro::Task<std::optional<std::string>> ShareService::readImageFile(QString path) { co_return readImageFileNow(path); }

}  // namespace tovik
