#pragma once

// The add-servers page: the four ways in (subscription, paste, JSON, file), and the flow's
// steps laid over it. Closed with what the flow stored, if anything.

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "pages/servers/import/server_import_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QStackedWidget;
class QPushButton;

namespace tovik {

class ImportFeedback;
class ServerFormPage;
class ImportChoiceButton;

class ServersImportPage : public PageHost<ServerImportController> {
  Q_OBJECT

 public:
  ServersImportPage(ServerImportController::Services services, QString initialText = QString(), bool fromLink = false,
                    QWidget* parent = nullptr);

  ImportChoiceButton* choice(ServerImportAction action) const;
  // The step on screen, or the choice page.
  QWidget* currentScreen() const;

 protected:
  void render() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct StepView {
    ServerImportStep step;
    QWidget* widget = nullptr;
    std::function<void()> render;
  };
  void syncSteps();

  QString initialText_;
  bool fromLink_ = false;
  bool started_ = false;
  QStackedWidget* stack_ = nullptr;
  ServerFormPage* choicePage_ = nullptr;
  QWidget* choiceBody_ = nullptr;
  std::vector<ImportChoiceButton*> choices_;
  ImportFeedback* feedback_ = nullptr;
  std::vector<StepView> steps_;
};

// One choice of the add-servers page: its icon (a progress indicator while its source opens),
// its label and a chevron.
class ImportChoiceButton : public QPushButton {
  Q_OBJECT

 public:
  ImportChoiceButton(ServerImportAction action, QWidget* parent = nullptr);
  ServerImportAction action() const { return action_; }
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  QLabel* icon() const { return icon_; }
  QLabel* label() const { return label_; }
  // At least 74 px high, whatever the button style says.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  ServerImportAction action_;
  QLabel* icon_ = nullptr;
  QLabel* label_ = nullptr;
  QWidget* progress_ = nullptr;
  bool busy_ = false;
};

}  // namespace tovik
