#pragma once

// The server editor page: the outbound JSON of one manually added server in the JSON editor,
// with Cancel and Save. Closed with the server's id after a save, with nothing otherwise.

#include <cstdint>

#include "pages/servers/editor/server_editor_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QPushButton;

namespace tovik {

class AppJsonEditor;
class IconProgressButton;
class ServerFormPage;

class ServerEditorPage : public PageHost<ServerEditorController> {
  Q_OBJECT

 public:
  ServerEditorPage(std::int64_t serverId, ServerAssetService::Dependencies services, QWidget* parent = nullptr);

  AppJsonEditor* editor() const { return editor_; }
  IconProgressButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  ServerFormPage* frame() const { return frame_; }

 protected:
  void render() override;

 private:
  ServerFormPage* frame_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* loadError_ = nullptr;
  AppJsonEditor* editor_ = nullptr;
  QPushButton* cancel_ = nullptr;
  IconProgressButton* save_ = nullptr;
};

}  // namespace tovik
