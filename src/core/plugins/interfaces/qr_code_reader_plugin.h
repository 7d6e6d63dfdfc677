#pragma once

// What the QR code reader plugin offers: the text of a QR code in a picked image.

#include <QtPlugin>
#include <optional>
#include <string>

class QImage;

namespace tovik {

inline constexpr char kQrCodeReaderPlugin[] = "tovik_qr_reader";

class QrCodeReaderPlugin {
 public:
  virtual ~QrCodeReaderPlugin() = default;

  // The text of the first QR code found in the image; nothing when none reads.
  virtual std::optional<std::string> readQrCode(const QImage& image) const = 0;
};

}  // namespace tovik

Q_DECLARE_INTERFACE(tovik::QrCodeReaderPlugin, "org.tovik.QrCodeReaderPlugin/1")
