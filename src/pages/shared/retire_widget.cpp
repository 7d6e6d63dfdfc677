#include "pages/shared/retire_widget.h"

#include <QLayout>
#include <QWidget>

namespace tovik {

void retireWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  // Out of the page's children at once, so that nothing finds it there any more.
  widget->setParent(nullptr);
  widget->deleteLater();
}

void retireLayoutItems(QLayout* layout) {
  if (!layout) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    retireWidget(item->widget());
    if (QLayout* inner = item->layout()) retireLayoutItems(inner);
    delete item;
  }
}

}  // namespace tovik
