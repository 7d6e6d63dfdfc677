#include "service/shared/share/qr_reader_plugin/qr_reader_plugin.h"

#include <QImage>

#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

namespace tovik {

std::optional<std::string> QrReaderPlugin::readQrCode(const QImage& decoded) const {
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
    // The reader throws on images it cannot take; for the caller that is an image without a code.
    return std::nullopt;
  }
}

}  // namespace tovik
