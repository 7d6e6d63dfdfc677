#pragma once

// The product mark as a picture, decoded once for the process. The window's icon and the connect
// page's title both show it, and decoding the full-size PNG costs about as much as building a
// small page; the icon keeps the one decoded copy alive anyway, so sharing it holds no more
// memory than before.

#include <QPixmap>

namespace tovik {

// The bundled mark at its full size; null when it cannot be read. Needs the GUI application
// object; the copy is dropped when that object goes.
QPixmap productMark();

}  // namespace tovik
