#pragma once

// The QR code writer plugin: encodes with libqrencode, which only this plugin links.

#include <QObject>

#include "core/plugins/interfaces/qr_code_writer_plugin.h"

namespace tovik {

class QrWriterPlugin : public QObject, public QrCodeWriterPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.tovik.QrCodeWriterPlugin/1")
  Q_INTERFACES(tovik::QrCodeWriterPlugin)

 public:
  std::optional<QrModules> encode(const QByteArray& bytes) const override;
};

}  // namespace tovik
