#pragma once

// The transfer tools under a configuration editor's JSON: import from a file, import from the
// clipboard, export to a JSON file and share, then the last operation's notice and, after a
// failure, a button that copies it. Everything they show comes from the transfer controller.

#include <QList>
#include <QWidget>
#include <memory>

#include "pages/shared/transfer/configuration_transfer_controller.h"
#include "service/shared/share/share_service/outgoing_share.h"

class QLabel;
class QPushButton;

namespace tovik {

class IconProgressButton;
class ShareAction;

class ConfigurationTransferTools : public QWidget {
  Q_OBJECT

 public:
  // The controller must outlive the tools. further: controls placed after the built-in ones.
  // share: the sheet the Share button sends to (the desktop one when null).
  ConfigurationTransferTools(ConfigurationTransferController& controller, bool disabled, QList<QWidget*> further = {},
                             QWidget* parent = nullptr, std::unique_ptr<OutgoingShare> share = nullptr);

  void setToolsDisabled(bool disabled);
  // Reads the editor's text again (a blank one disables export and share).
  void refresh();

  IconProgressButton* importFileButton() const { return importFile_; }
  IconProgressButton* clipboardButton() const { return clipboard_; }
  IconProgressButton* exportButton() const { return export_; }
  ShareAction* shareButton() const { return share_; }
  QLabel* noticeLabel() const { return notice_; }
  QPushButton* copyErrorButton() const { return copyError_; }

 protected:
  // The buttons' height follows the window's width.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void copyNotice();
  void run(QCoro::Task<void> task);

  ConfigurationTransferController& controller_;
  bool disabled_;
  bool downloading_ = false;
  IconProgressButton* importFile_ = nullptr;
  IconProgressButton* clipboard_ = nullptr;
  IconProgressButton* export_ = nullptr;
  ShareAction* share_ = nullptr;
  QLabel* notice_ = nullptr;
  QPushButton* copyError_ = nullptr;
};

}  // namespace tovik
