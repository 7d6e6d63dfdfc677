/*
 * Adapts libqrencode to the plugin interface by copying its result into QrModules, so the
 * library's own memory is released before the caller uses the grid.
 */
#include "pages/shared/share/qr_writer_plugin/qr_writer_plugin.h"

#include <memory>
#include <qrencode.h>

namespace tovik {

std::optional<QrModules> QrWriterPlugin::encode(const QByteArray& bytes) const {
  // Version 0 lets the library pick the size; null means it could not encode.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_H),
      &QRcode_free);
  if (!code) return std::nullopt;
  QrModules modules;
  modules.width = code->width;
  const std::size_t count = std::size_t(code->width) * std::size_t(code->width);
  modules.dark.resize(count);
  // The lowest bit of each module byte says dark.
  for (std::size_t i = 0; i < count; ++i) modules.dark[i] = (code->data[i] & 1) != 0;
  return modules;
}

}  // namespace tovik
