#pragma once

// The final-exit picker page: "No additional exit", the searchable stored servers grouped like
// the server lists, and a note; Done answers the choice, Cancel nothing.

#include "pages/connect/routing/exit_picker/server_exit_picker_controller.h"
#include "pages/shared/page_host.h"

class QPushButton;
class QVBoxLayout;

namespace tovik {

class RoutingSearchField;
class ServerLoadState;

class ServerExitPickerPage : public PageHost<ServerExitPickerController> {
  Q_OBJECT

 public:
  ServerExitPickerPage(AppDatabase& database, ConnectionCoordinator& coordinator, ServerExitPickerParams params,
                       AppEventBus* bus = nullptr,
                       std::chrono::milliseconds catalogWindow = std::chrono::milliseconds(250),
                       QWidget* parent = nullptr);

  ServerExitPickerController& controller() { return holder(); }

 private:
  void render() override;

  RoutingSearchField* search_ = nullptr;
  ServerLoadState* load_ = nullptr;
  QWidget* noneSlot_ = nullptr;
  QVBoxLayout* noneLayout_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QPushButton* done_ = nullptr;
};

}  // namespace tovik
