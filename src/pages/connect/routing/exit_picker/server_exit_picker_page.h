#pragma once

// The final-exit picker page: "No additional exit", the searchable stored servers grouped like
// the server lists, and a note; Done answers the choice, Cancel nothing. The server list is a
// lazy row list made off the UI thread: only the rows in sight exist, and a choice, a phase or a
// latency result redraws those rows in place.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pages/connect/routing/exit_picker/exit_picker_rows.h"
#include "pages/connect/routing/exit_picker/server_exit_picker_controller.h"
#include "pages/shared/latest_build.h"
#include "pages/shared/page_host.h"
#include "pages/shared/rows/row_offsets.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tovik {

class LazyRowList;
class RoutingCard;
class RoutingChoiceRow;
class RoutingSearchField;
class ServerLoadState;

class ServerExitPickerPage : public PageHost<ServerExitPickerController> {
  Q_OBJECT

 public:
  ServerExitPickerPage(AppDatabase& database, ConnectionCoordinator& coordinator, ServerExitPickerParams params,
                       AppEventBus* bus = nullptr,
                       std::chrono::milliseconds catalogWindow = std::chrono::milliseconds(250),
                       QWidget* parent = nullptr);
  ~ServerExitPickerPage() override;

  ServerExitPickerController& controller() { return holder(); }
  LazyRowList& rowList() const { return *list_; }
  // The list shows the holder's current catalogue and search text.
  bool listCurrent() const;
  // The row of this server in sight, or none.
  RoutingChoiceRow* row(std::int64_t id) const;
  // Scrolls the server's row into sight; its widget, or none when the list does not show it.
  RoutingChoiceRow* showRow(std::int64_t id);

 private:
  // A list with its rows' heights laid out ahead (each at the choice's height): with a hundred
  // thousand servers, laying them out on the UI thread took a good part of the turn the list
  // arrived in.
  struct BuiltRows {
    std::shared_ptr<const ExitPickerRows> rows;
    RowOffsets offsets;
  };

  void render() override;
  // The card (the choice of none, the search, the list and the note), made in the idle turns
  // after the page's first frame, one part in each, hidden and styled, and shown in the turn
  // after its last part: made and shown in one turn, it held the window up for a few frames.
  void buildCardTop();
  // Runs `step` in an idle turn of its own (the card's parts one after another).
  void inNextTurn(std::function<void()> step);
  void buildCardList();
  void showCard();
  // Asks for the list of the holder's catalogue and search text, when it is not the one asked for.
  void requestRows();
  void showRows(BuiltRows built);
  QWidget* create(int index);
  QWidget* newRow(bool header);
  // Makes rows for the list's first screen in the idle turns while the servers are read, until
  // this turn's share is spent; the list takes them before it makes any.
  void makeRowsAhead();
  void bind(QWidget* widget, int index);

  RoutingSearchField* search_ = nullptr;
  ServerLoadState* load_ = nullptr;
  RoutingCard* card_ = nullptr;
  // The card is shown and shows the holder's state.
  bool cardShown_ = false;
  RoutingChoiceRow* none_ = nullptr;
  LazyRowList* list_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* done_ = nullptr;
  std::shared_ptr<const ExitPickerRows> rows_;
  // A list that came before the card that shows it was shown.
  std::optional<BuiltRows> pending_;
  // What the last requested build was made from.
  std::optional<std::pair<ServerCatalog, QString>> requested_;
  std::unique_ptr<LatestBuild<BuiltRows>> build_;
  // Made ahead, styled and hidden: group headings and server rows.
  std::vector<QWidget*> headingsAhead_;
  std::vector<QWidget*> rowsAhead_;
  QTimer* ahead_ = nullptr;
  QTimer* steps_ = nullptr;
  std::function<void()> nextStep_;
};

}  // namespace tovik
