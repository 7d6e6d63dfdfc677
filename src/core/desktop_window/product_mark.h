#pragma once

// The product mark, decoded at the size it is drawn and never kept decoded. The window's icon
// and the connect page's title show it; the title draws it at 32 pixels, so holding a copy
// decoded at the bundled 384 pixels would cost about half a megabyte for the whole session, and
// decoding that size before the first frame costs as much as building a small page.

#include <QIcon>
#include <QImage>

namespace tovik {

// The mark `pixels` square, scaled from the smallest bundled picture that is at least that
// large; null when it cannot be read.
QImage productMarkImage(int pixels);

// An icon of the mark that decodes it only when a size is asked for (the title bar, the task
// switcher), at that size, and keeps nothing decoded. Needs the GUI application object.
QIcon productMarkIcon();

}  // namespace tovik
