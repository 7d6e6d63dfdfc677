#pragma once

// Reads one of the program's own PNG images. A reader left to guess the format asks every
// image-format plugin first, which loads all of them and the libraries behind them (TIFF, WebP,
// JPEG, colour management) into a window that shows none of those formats.

#include <QImage>
#include <QSize>
#include <QString>

namespace tovik {

// The image at `path` (":/assets/..."), read as PNG only and, when `scaledTo` is valid, scaled
// smoothly to that size while it is read; null when it is not one.
QImage readPngResource(const QString& path, QSize scaledTo = {});

}  // namespace tovik
