#pragma once

// QR images made at test time by the qrencode command, and hand-made image files.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace tovik::test {

// A PNG of the text's QR code written by qrencode; empty when the command failed.
inline bool writeQrPng(const QString& text, const QString& path) {
  QProcess process;
  process.start(QStringLiteral("qrencode"), {QStringLiteral("-o"), path, QStringLiteral("-s"), QStringLiteral("6"),
                                             QStringLiteral("-m"), QStringLiteral("4"), QStringLiteral("--"), text});
  if (!process.waitForFinished(30000)) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool convertImage(const QString& from, const QString& to, const char* format) {
  QImage image(from);
  return !image.isNull() && image.save(to, format, 95);
}

inline bool padFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.resize(size);
}

inline QByteArray pngChunk(const char* type, const QByteArray& body) {
  QByteArray chunk;
  QByteArray length(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(body.size()), length.data());
  chunk += length;
  QByteArray typed = QByteArray(type) + body;
  chunk += typed;
  QByteArray crc(4, '\0');
  const uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size()));
  qToBigEndian<quint32>(static_cast<quint32>(sum), crc.data());
  chunk += crc;
  return chunk;
}

// A valid, tiny PNG file whose header declares width × height RGBA pixels.
inline QByteArray pngDeclaring(quint32 width, quint32 height) {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  header[8] = 8;  // bit depth
  header[9] = 6;  // RGBA
  QByteArray zeros(64, '\0');
  QByteArray packed(static_cast<int>(compressBound(zeros.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(zeros.constData()),
           static_cast<uLong>(zeros.size()));
  packed.resize(static_cast<int>(packedSize));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
         pngChunk("IEND", QByteArray());
}

}  // namespace tovik::test
