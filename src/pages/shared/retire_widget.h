#pragma once

// How a page takes a widget it made out of the window (a select made again for a new state, the
// rows of a list drawn again, a body built again for a new language): hidden now, while it is
// whole, so that a screen reader hears it go, and out of the page's children; deleted from the
// event loop, once no code that reached it is still running on it (its own signal, the menu it
// opened, a screen reader's action). A widget deleted at once under such code is read after it
// was freed.

class QLayout;
class QWidget;

namespace tovik {

void retireWidget(QWidget* widget);

// Takes every item out of `layout`, retiring its widgets.
void retireLayoutItems(QLayout* layout);

}  // namespace tovik
