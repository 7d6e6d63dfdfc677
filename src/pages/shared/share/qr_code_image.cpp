/*
 * Turns a text into PNG bytes in one pass: UTF-8 bytes go to the QR writer plugin, the module grid
 * it returns is painted into an image, and the image is written to memory. Each step that fails
 * throws, so a caller gets a whole PNG or an exception.
 */
#include "pages/shared/share/qr_code_image.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "core/async/run_in_pool.h"
#include "core/errors/app_failure.h"
#include "core/plugins/plugin_loader.h"
#include "core/plugins/interfaces/qr_code_writer_plugin.h"

namespace tovik {
namespace {

constexpr int kQuietZone = 80;
constexpr int kTargetSize = 800;

}  // namespace

QByteArray drawQrCode(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // Byte mode keeps the text exactly as it is (no case folding, no mode guessing).
  const std::optional<QrModules> code = loadPluginInterface<QrCodeWriterPlugin>(kQrCodeWriterPlugin).encode(bytes);
  if (!code) {
    throw AppFailure(FailureCategory::input, "qrEncoding",
                     bytes.isEmpty() ? "Nothing to encode" : "The text does not fit in a QR code");
  }
  const int modules = code->width;
  // Whole pixels keep the modules equally large, so the side varies: 57 modules give a scale of 14
  // and a side of 798 + 160 = 958.
  const int scale = std::max(1, kTargetSize / modules);
  const int side = scale * modules + 2 * kQuietZone;
  QImage image(side, side, QImage::Format_RGBA8888);
  if (image.isNull()) throw AppFailure(FailureCategory::input, "qrEncoding", "The QR image could not be allocated");
  image.fill(QColor(255, 255, 255));
  {
    // The painter ends with this block, before the image is saved.
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
      for (int x = 0; x < modules; ++x) {
        // The grid is stored row by row: at width 21, column 3 of row 2 is element 45.
        if (code->dark[std::size_t(y) * std::size_t(modules) + std::size_t(x)]) {
          painter.fillRect(kQuietZone + scale * x, kQuietZone + scale * y, scale, scale, QColor(0, 0, 0));
        }
      }
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw AppFailure(FailureCategory::input, "qrEncoding", "PNG encoding failed");
  return png;
}

QCoro::Task<QByteArray> encodeQrCode(QString text) {
  co_return co_await runInPool([text] { return drawQrCode(text); });
}

}  // namespace tovik
