#pragma once

// What a location shows when its page cannot be built with the argument it was given: the
// "Temporarily unavailable" page, or the dialog of the same name for dialog routes.

#include <QCoroTask>

#include "pages/main/simple_page.h"

namespace tovik {

class InvalidRoutePage : public SimplePage {
  Q_OBJECT

 public:
  explicit InvalidRoutePage(QWidget* parent = nullptr);

 private:
  void relabel();
  QLabel* message_ = nullptr;
};

// The alert with the same title and text and one "Close" button; the body for a dialog route.
QWidget* makeInvalidRouteDialog(QWidget* dialogContext);

}  // namespace tovik
