#pragma once

// What the QR code writer plugin offers: the modules of the QR code that holds some bytes.

#include <QByteArray>
#include <QtPlugin>
#include <optional>
#include <vector>

namespace tovik {

inline constexpr char kQrCodeWriterPlugin[] = "tovik_qr_writer";

// A square of `width` by `width` modules, row by row; true is dark.
struct QrModules {
  int width = 0;
  std::vector<bool> dark;
};

class QrCodeWriterPlugin {
 public:
  virtual ~QrCodeWriterPlugin() = default;

  // The bytes in byte mode (kept exactly), error correction H, in the smallest version that
  // holds them; nothing when they do not fit in a QR code.
  virtual std::optional<QrModules> encode(const QByteArray& bytes) const = 0;
};

}  // namespace tovik

Q_DECLARE_INTERFACE(tovik::QrCodeWriterPlugin, "org.tovik.QrCodeWriterPlugin/1")
