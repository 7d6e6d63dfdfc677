#pragma once

// The routing-data page: the default files with their Update button, the custom files and the
// sources not downloaded yet with their own buttons and error lines, "Add data source",
// "Update all", and the message bar. It draws its holder's state and nothing else. Both file
// lists are lazy row lists whose rows show each state in place (the download flag changes often
// while a file downloads: a focused button stays focused).

#include <QLabel>
#include <QPushButton>
#include <vector>

#include "pages/advanced/xray/geodata/geo_data_controller.h"
#include "pages/advanced/xray/geodata/geo_data_rows.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppEventBus;
class ButtonProgressIndicator;
class GeoDataMessageBar;
class IconProgressButton;
class LazyRowList;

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
  // One row of a file list.
  struct Item {
    enum Kind { file = 0, error = 1, pending = 2, note = 3 } kind;
    std::size_t index = 0;  // into the list's files, or the pending sources
    QString text;           // an error line's or the note's
  };
  GeoDataRowActions rowActions();
  void showItems(LazyRowList* list, const std::vector<Item>& items, bool custom);
  QWidget* createRow(const Item& item, bool custom);
  void bindRow(QWidget* widget, const Item& item, bool custom);

  AppEventBus* bus_;
  ButtonProgressIndicator* loading_ = nullptr;
  QLabel* failure_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* content_ = nullptr;
  IconProgressButton* updateDefaults_ = nullptr;
  LazyRowList* defaultRows_ = nullptr;
  LazyRowList* customRows_ = nullptr;
  // What the lists show now.
  std::vector<Item> defaultItems_;
  std::vector<Item> customItems_;
  std::vector<GeoDataFile> defaults_;
  std::vector<GeoDataFile> custom_;
  std::vector<GeoDataData> pending_;
  GeoDataRowFlags flags_;
  QPushButton* add_ = nullptr;
  IconProgressButton* updateAll_ = nullptr;
  GeoDataMessageBar* message_ = nullptr;
};

}  // namespace tovik
