#pragma once

// The local API page: the enable switch and port (applied together by Save), whether the API
// listens and where, and the token's copy and reset buttons. The token itself is never shown.
// Save, Copy token and Reset token each show a progress indicator while their operation runs.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/advanced/xray/local_api/local_api_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppSwitch;
class IconProgressButton;
class FormSwitchRow;

class LocalApiPage : public PageHost<LocalApiController> {
  Q_OBJECT

 public:
  explicit LocalApiPage(LocalApiService& service, LocalApiController::WriteClipboard writeClipboard = {},
                        QWidget* parent = nullptr);

  QLineEdit* portField() const { return port_; }

 protected:
  void render() override;

 private:
  FormSwitchRow* toggle_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* lastError_ = nullptr;
  QLabel* endpoint_ = nullptr;
  IconProgressButton* copy_ = nullptr;
  IconProgressButton* reset_ = nullptr;
  QPushButton* retry_ = nullptr;
  IconProgressButton* save_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* sections_ = nullptr;
  QWidget* loading_ = nullptr;
  int shownPortSerial_ = -1;
};

}  // namespace tovik
