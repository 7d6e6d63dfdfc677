#pragma once

// The QR image of a share text: error correction H in the smallest version that holds the
// text, modules of floor(800 / modules) pixels (at least 1), an 80-pixel white quiet zone on
// every side, black on white, written as PNG. Big enough to save and print; the share page
// shows it scaled down without filtering.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tovik {

// Fails with AppFailure (input, "qrEncoding") and the reason as its cause.
QByteArray drawQrCode(const QString& text);

// drawQrCode on a worker: QR encoding and PNG writing never run on the UI thread.
QCoro::Task<QByteArray> encodeQrCode(QString text);

}  // namespace tovik
