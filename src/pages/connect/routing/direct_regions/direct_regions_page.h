#pragma once

// The direct regions page: the regions the installed routing data supports, searchable, one of
// which is chosen; Done answers the chosen codes, Cancel nothing.

#include "pages/connect/routing/direct_regions/direct_regions_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovik {

class RoutingSearchField;

class DirectRegionsPage : public PageHost<DirectRegionsController> {
  Q_OBJECT

 public:
  DirectRegionsPage(QStringList initialSelection, DirectRegionsController::RegionCodes regionCodes,
                    QWidget* parent = nullptr);

  DirectRegionsController& controller() { return holder(); }

 private:
  void render() override;

  RoutingSearchField* search_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* clear_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QPushButton* done_ = nullptr;
  std::optional<DirectRegionsState> drawn_;
};

}  // namespace tovik
