#pragma once

// The add page: type, saved file name and HTTPS address of a new custom source. Add checks the
// form, then the store downloads, validates and publishes the source; the page closes itself
// with true once that succeeded, and cannot be left while it runs.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/advanced/xray/geodata/geo_data_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppEventBus;
class GeoDataMessageBar;
class IconProgressButton;
class PageAppBar;
class SettingSelect;
class SettingSelect;

class GeoDataAddPage : public PageHost<GeoDataController> {
  Q_OBJECT

 public:
  GeoDataAddPage(GeoDataService& service, AppEventBus* bus, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return name_; }
  QLineEdit* urlField() const { return url_; }
  QLabel* formError() const { return error_; }

 protected:
  void render() override;

 private:
  void holdBackKeys(bool hold);

  AppEventBus* bus_;
  PageAppBar* bar_ = nullptr;
  SettingSelect* typeField_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  IconProgressButton* add_ = nullptr;
  GeoDataMessageBar* message_ = nullptr;
  int shownFieldSerial_ = 0;
  bool wasBusy_ = false;
};

}  // namespace tovik
