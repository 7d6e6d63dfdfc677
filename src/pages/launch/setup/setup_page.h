#pragma once

// The setup page at "/setup": one controller for the page's lifetime, the view rebuilt from
// every state, and the hand-over to "/connect" once the step becomes complete.

#include <QWidget>
#include <functional>
#include <memory>

#include "pages/launch/setup/setup_controller.h"
#include "pages/launch/setup/setup_interface_page.h"
#include "pages/launch/setup/setup_privacy_page.h"
#include "pages/shared/page_host.h"

namespace tovik {

class SetupView;

class SetupPage : public PageHost<SetupController> {
  Q_OBJECT

 public:
  // Makes the page's service (tests replace it); the default is a setup service over the
  // preferences the page is given.
  using ServiceFactory = std::function<std::shared_ptr<SetupService>()>;
  static void setServiceFactory(ServiceFactory factory);

  explicit SetupPage(PreferencesKey& preferences, QWidget* parent = nullptr);

  SetupController* controller() const { return &holder(); }

 protected:
  // The page cannot be left by the system back action (Escape, the back key or button).
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render() override;

  SetupView* view_ = nullptr;
  SetupStep lastStep_ = SetupStep::welcome;
};

}  // namespace tovik
