#pragma once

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
class ManualGroupOrderButton;
class PageAppBar;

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
};

}  // namespace tovik
