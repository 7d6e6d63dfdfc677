#pragma once

// The line over the browser's lists: the search field bound to the holder's search text (with
// its clear button while it holds text), the sort menu and, with two manual groups or more,
// the button that arranges the groups.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tovik {

class ManualGroupOrderButton;
class ServerSortButton;
class ServersController;

class ServerSearchBar : public QWidget {
  Q_OBJECT

 public:
  explicit ServerSearchBar(ServersController& controller, QWidget* parent = nullptr);
  void render();
  void clear();

  QLineEdit* field() const { return field_; }
  QToolButton* clearButton() const { return clear_; }
  ServerSortButton* sortButton() const { return sort_; }
  ManualGroupOrderButton* orderButton() const { return order_; }

 private:
  ServersController& controller_;
  QLineEdit* field_ = nullptr;
  QToolButton* clear_ = nullptr;
  ServerSortButton* sort_ = nullptr;
  ManualGroupOrderButton* order_ = nullptr;
};

}  // namespace tovik
