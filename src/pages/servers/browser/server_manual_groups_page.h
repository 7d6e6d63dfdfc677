#pragma once

#include <vector>

// An overview of the manual groups over the servers page's holder: buttons for a new group,
// the group order, automatic selection and the manual additions, then one row per manual
// group (the ungrouped servers first) that opens the group, with its "More actions".

#include <QWidget>

#include "pages/routes/declared_route_extras.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovik {

class BrowserGroups;
class LazyRowList;
class ManualGroupOrderButton;
class PageAppBar;
class SettingRow;

class ServerManualGroupsPage : public QWidget {
  Q_OBJECT

 public:
  explicit ServerManualGroupsPage(ServerManualGroupsParams params, QWidget* parent = nullptr);

  void render();
  QWidget* section() const { return section_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ServerManualGroupsParams params_;
  BrowserGroups* groups_ = nullptr;
  PageAppBar* appBar_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QPushButton* newGroup_ = nullptr;
  ManualGroupOrderButton* order_ = nullptr;
  QPushButton* automatic_ = nullptr;
  QPushButton* manual_ = nullptr;
  QWidget* section_ = nullptr;
  QLabel* empty_ = nullptr;
  LazyRowList* list_ = nullptr;
  // The manual groups the list shows (indices into the built groups).
  std::vector<std::size_t> shown_;

  QWidget* makeRow();
  void bindRow(SettingRow* row, const ServerGroup& group);
};

}  // namespace tovik
