#pragma once

// The full-window page on which a raw configuration or an advanced routing template is created
// or edited, by name and JSON text. The page only shows the controller's state and forwards
// its controls; the route completes with the saved document's id, or none.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "pages/advanced/config_editor/json_configuration_editor_controller.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tovik {

class AppJsonEditor;
class ConfigurationTransferTools;
class ButtonProgress;

class JsonConfigurationEditorPage : public QWidget {
  Q_OBJECT

 public:
  JsonConfigurationEditorPage(ConfigurationKind kind, std::optional<std::int64_t> id,
                              JsonConfigurationEditorController::Services services = {}, QWidget* parent = nullptr);
  ~JsonConfigurationEditorPage() override;

  JsonConfigurationEditorController& controller() { return *controller_; }
  ConfigurationTransferTools& transferTools() { return *tools_; }
  AppJsonEditor& editor() { return *editor_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void arrangeActions();
  void run(QCoro::Task<void> task);

  ConfigurationKind kind_;
  std::optional<std::int64_t> id_;
  std::unique_ptr<JsonConfigurationEditorController> controller_;
  bool loadStarted_ = false;
  QPushButton* back_ = nullptr;
  QLineEdit* name_ = nullptr;
  AppJsonEditor* editor_ = nullptr;
  ConfigurationTransferTools* tools_ = nullptr;
  QLabel* sharingNote_ = nullptr;
  QWidget* sharingRow_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* loadError_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  ButtonProgress* deleteLabel_ = nullptr;
  ButtonProgress* saveLabel_ = nullptr;
  QWidget* actionHost_ = nullptr;
  std::optional<bool> wideActions_;
};

}  // namespace tovik
