#pragma once

// The QR code reader plugin: reads QR codes with ZXing, which only this plugin links.

#include <QObject>

#include "core/plugins/interfaces/qr_code_reader_plugin.h"

namespace tovik {

class QrReaderPlugin : public QObject, public QrCodeReaderPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.tovik.QrCodeReaderPlugin/1")
  Q_INTERFACES(tovik::QrCodeReaderPlugin)

 public:
  std::optional<std::string> readQrCode(const QImage& image) const override;
};

}  // namespace tovik
