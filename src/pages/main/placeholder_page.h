#pragma once

// The page of a destination whose screen is not part of the window yet: it names the
// destination and nothing else.

#include "pages/routes/app_page_destination.h"
#include "pages/main/simple_page.h"
#include "pages/routes/app_route_list.h"

namespace tovik {

class PlaceholderPage : public SimplePage {
  Q_OBJECT

 public:
  explicit PlaceholderPage(AppPageDestination destination, QWidget* parent = nullptr);

  AppPageDestination destination() const { return destination_; }

 private:
  void relabel();

  AppPageDestination destination_;
  QLabel* name_ = nullptr;
};

// The label of a destination on its placeholder page: the branch names of the catalogue for the
// four branch roots, the destination's own name for the rest.
QString placeholderTitle(AppPageDestination destination);

// The registered page of the destination, or the placeholder when its screen is not registered;
// made in the state's parent.
QWidget* buildRoutedPage(AppPageDestination destination, const RouteState& state);

}  // namespace tovik
