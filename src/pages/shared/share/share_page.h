#pragma once

// The share dialog of one stored server or subscription: the text to share, its QR image on
// demand (with a button that saves it), a warning about what the text gives away, and the
// Cancel and Share buttons. Everything it shows comes from its ShareController.

#include <memory>

#include "core/db/sql_executor.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/page_host.h"
#include "pages/shared/share/share_controller.h"
#include "service/shared/share/share_service/outgoing_share.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tovik {

class IconProgressButton;
class ShareAction;

class SharePage : public PageHost<ShareController, AppDialog> {
  Q_OBJECT

 public:
  // share: the sheet the Share button sends to (the desktop one when null).
  SharePage(SqlExecutor& database, SharePageParams params, ShareController::Dependencies dependencies = {},
            std::unique_ptr<OutgoingShare> share = nullptr);

  ShareController& controller() { return holder(); }

 private:
  struct Parts;
  SharePage(SqlExecutor& database, SharePageParams params, ShareController::Dependencies dependencies, Parts parts);

  void render() override;
  QString title() const;

  SharePageParams params_;
  QWidget* loading_ = nullptr;
  QWidget* sections_ = nullptr;
  QPlainTextEdit* link_ = nullptr;
  QLabel* linkError_ = nullptr;
  IconProgressButton* qrToggle_ = nullptr;
  QWidget* qrSection_ = nullptr;
  QLabel* qrImage_ = nullptr;
  QLabel* qrError_ = nullptr;
  IconProgressButton* saveQr_ = nullptr;
  QLabel* warning_ = nullptr;
  ShareAction* share_ = nullptr;
};

}  // namespace tovik
