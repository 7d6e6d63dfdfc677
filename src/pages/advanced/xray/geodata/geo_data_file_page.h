#pragma once

// One routing-data file, read only: its source address (copied with a button), type and number
// of categories, and the searchable list of its categories with the rule reference of each.

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "pages/advanced/xray/geodata/geo_data_file_controller.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppEventBus;
class ButtonProgressIndicator;
class GeoDataCategoryList;
class GeoDataMessageBar;
class PageAppBar;

class GeoDataFilePage : public PageHost<GeoDataFileController> {
  Q_OBJECT

 public:
  GeoDataFilePage(GeoDataService& service, AppEventBus* bus, RoutingDataFileParams params,
                  GeoDataFileController::WriteClipboard writeClipboard = {}, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return search_; }
  GeoDataCategoryList* categories() const { return list_; }
  QLabel* noMatches() const { return noMatches_; }
  QLabel* unavailable() const { return unavailable_; }
  GeoDataMessageBar* messageBar() const { return message_; }
  PageAppBar* appBar() const { return bar_; }

 protected:
  void render() override;

 private:
  PageAppBar* bar_ = nullptr;
  ButtonProgressIndicator* loading_ = nullptr;
  QLabel* unavailable_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* url_ = nullptr;
  QLabel* type_ = nullptr;
  QLabel* count_ = nullptr;
  QLineEdit* search_ = nullptr;
  GeoDataCategoryList* list_ = nullptr;
  QLabel* noMatches_ = nullptr;
  GeoDataMessageBar* message_ = nullptr;
  int shownSerial_ = -1;
};

}  // namespace tovik
