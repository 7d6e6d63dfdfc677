#pragma once

// The direct regions page: the regions the installed routing data supports, searchable, one of
// which is chosen; Done answers the chosen codes, Cancel nothing. The regions are a lazy row
// list: a choice redraws the rows in sight in place, a search gives the list its new rows.

#include "pages/connect/routing/direct_regions/direct_regions_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QPushButton;

namespace tovik {

class LazyRowList;
class RoutingChoiceRow;
class RoutingSearchField;

class DirectRegionsPage : public PageHost<DirectRegionsController> {
  Q_OBJECT

 public:
  DirectRegionsPage(QStringList initialSelection, DirectRegionsController::RegionCodes regionCodes,
                    QWidget* parent = nullptr);

  DirectRegionsController& controller() { return holder(); }
  LazyRowList& rowList() const { return *rows_; }
  // The row of the region in sight, or none.
  RoutingChoiceRow* row(const QString& code) const;

 private:
  void render() override;

  RoutingSearchField* search_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* clear_ = nullptr;
  QWidget* progress_ = nullptr;
  QPushButton* retry_ = nullptr;
  QLabel* none_ = nullptr;
  LazyRowList* rows_ = nullptr;
  QPushButton* done_ = nullptr;
  // The codes the list shows and what they were picked from.
  QStringList visible_;
  std::optional<std::pair<QStringList, QString>> listed_;
};

}  // namespace tovik
