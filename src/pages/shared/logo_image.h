#pragma once

// A provider's logo as a small square picture with rounded corners, drawn sharp at the screen's
// pixel ratio. Bytes that are not a picture give a null pixmap, and the caller shows nothing.

#include <QByteArray>
#include <QPixmap>

namespace tovik {

QPixmap roundedLogo(const QByteArray& data, int size, double radius, qreal devicePixelRatio);

}  // namespace tovik
