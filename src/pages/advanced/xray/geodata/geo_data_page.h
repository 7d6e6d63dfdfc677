#pragma once

// The routing-data page: the default files with their Update button, the custom files and the
// sources not downloaded yet with their own buttons and error lines, "Add data source",
// "Update all", and the message bar. It draws its holder's state and nothing else.

#include <QLabel>
#include <QPushButton>

#include "pages/advanced/xray/geodata/geo_data_controller.h"
#include "pages/advanced/xray/geodata/geo_data_rows.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppEventBus;
class ButtonProgressIndicator;
class GeoDataMessageBar;
class IconProgressButton;
class RebuildColumn;

class GeoDataPage : public PageHost<GeoDataController> {
  Q_OBJECT

 public:
  // bus: the window's event bus, whose download flag the button spinners follow (none in tests
  // that need no spinner).
  GeoDataPage(GeoDataService& service, AppEventBus* bus, QWidget* parent = nullptr);

  GeoDataMessageBar* messageBar() const { return message_; }

 protected:
  void render() override;

 private:
  GeoDataRowActions rowActions();

  AppEventBus* bus_;
  ButtonProgressIndicator* loading_ = nullptr;
  QLabel* failure_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* content_ = nullptr;
  IconProgressButton* updateDefaults_ = nullptr;
  RebuildColumn* defaultRows_ = nullptr;
  RebuildColumn* customRows_ = nullptr;
  QPushButton* add_ = nullptr;
  IconProgressButton* updateAll_ = nullptr;
  GeoDataMessageBar* message_ = nullptr;
};

}  // namespace tovik
