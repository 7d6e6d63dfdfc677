#pragma once

// The page of one group on a narrow window, opened from the servers page with its holder: the
// group's name in the bar (with "Clear" while a search text is set, the sort menu and the
// data-update indicator), and the group's card listing all its rows, whatever the search.
// A group that has gone shows "No servers yet" under "Servers".

#include <QWidget>
#include <memory>

#include "pages/routes/declared_route_extras.h"

class QLabel;
class QToolButton;

namespace tovik {

class AppEventBus;
class BrowserGroups;
class PageAppBar;
class PageUi;
class ServerGroupView;
class ServerSortButton;

class ServerGroupPage : public QWidget {
  Q_OBJECT

 public:
  ServerGroupPage(ServerGroupParams params, AppEventBus* bus, QWidget* parent = nullptr);
  ~ServerGroupPage() override;

  void render();

  PageAppBar* appBar() const { return appBar_; }
  ServerGroupView* view() const { return view_; }
  QToolButton* clearButton() const { return clear_; }
  QLabel* missing() const { return missing_; }

 private:
  ServerGroupParams params_;
  // Closes the page when its group went through the group's own menu.
  std::unique_ptr<PageUi> ui_;
  BrowserGroups* groups_ = nullptr;
  PageAppBar* appBar_ = nullptr;
  QToolButton* clear_ = nullptr;
  ServerSortButton* sort_ = nullptr;
  ServerGroupView* view_ = nullptr;
  QLabel* missing_ = nullptr;
};

}  // namespace tovik
