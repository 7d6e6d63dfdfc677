#include "core/desktop_window/product_mark.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <algorithm>

#include "core/constants/asset_catalogue.h"
#include "core/desktop_window/png_resource.h"

namespace tovik {

namespace {

// The bundled pictures' sizes: the drawing rendered at 384 pixels, and that scaled to 64.
constexpr int kFullPixels = 384;
constexpr int kSmallPixels = 64;

QString markResource(const char* asset) { return QStringLiteral(":/") + QString::fromLatin1(asset); }

// Decodes the mark for each size asked for, so that no decoded copy outlives its use: the
// platform copies the icon's pixels into the window's title bar, and nothing in the window
// draws it from the icon.
class ProductMarkEngine final : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int pixels = std::min(size.width(), size.height());
    if (pixels <= 0) return {};
    return QPixmap::fromImage(productMarkImage(std::min(pixels, kFullPixels)));
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap shown = pixmap(rect.size() * ratio, mode, state);
    shown.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, shown);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int pixels = std::min({size.width(), size.height(), kFullPixels});
    return QSize(pixels, pixels);
  }
  bool isNull() override { return false; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(kFullPixels, kFullPixels)}; }
  QIconEngine* clone() const override { return new ProductMarkEngine; }
  QString key() const override { return QStringLiteral("tovik-product-mark"); }
};

}  // namespace

QImage productMarkImage(int pixels) {
  if (pixels <= 0) return {};
  const char* asset = pixels <= kSmallPixels ? Assets::kTovikMarkSmallPng : Assets::kTovikMarkPng;
  return readPngResource(markResource(asset), QSize(pixels, pixels));
}

QIcon productMarkIcon() { return QIcon(new ProductMarkEngine); }

}  // namespace tovik
