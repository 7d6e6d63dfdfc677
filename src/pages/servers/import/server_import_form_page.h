#pragma once

// A form step of the add-servers flow (paste, JSON or subscription), also the body of the
// subscription editor. It shows the flow's state and forwards typing and presses to the flow's
// state holder; it holds no state of its own.

#include <functional>

#include "pages/servers/editor/server_form_page.h"
#include "pages/servers/import/server_import_state.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace tovik {

class AppJsonEditor;
class IconProgressButton;
class ImportFeedback;
class ServerImportController;
class SubscriptionFormView;

class ServerImportFormPage : public ServerFormPage {
  Q_OBJECT

 public:
  // back: none on the subscription editor; close: none means the flow's closeFlow.
  ServerImportFormPage(ServerImportController& controller, ServerImportAction action, std::function<void()> back,
                       std::function<void()> close, QWidget* parent = nullptr);

  ServerImportAction action() const { return action_; }
  void render();
  // Starts the holder's operations bound to this page.
  void submit();

  QPlainTextEdit* pasteInput() const { return paste_; }
  SubscriptionFormView* subscriptionForm() const { return form_; }
  AppJsonEditor* jsonEditor() const { return editor_; }
  IconProgressButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Parts;
  ServerImportFormPage(ServerImportController& controller, ServerImportAction action, std::function<void()> back,
                       std::function<void()> close, Parts parts, QWidget* parent);

  ServerImportController& controller_;
  ServerImportAction action_;
  QVBoxLayout* margins_ = nullptr;
  QPlainTextEdit* paste_ = nullptr;
  SubscriptionFormView* form_ = nullptr;
  AppJsonEditor* editor_ = nullptr;
  ImportFeedback* feedback_ = nullptr;
  QPushButton* cancel_ = nullptr;
  IconProgressButton* submit_ = nullptr;
  int focusSerial_ = 0;
};

}  // namespace tovik
