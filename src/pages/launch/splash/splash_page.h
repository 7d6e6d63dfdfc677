#pragma once

// The first location: a progress indicator while the launch bootstrap runs, then a go to the
// chosen page (the splash leaves the history); on failure the message and "Retry".

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "pages/launch/splash/splash_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class SplashPage : public PageHost<SplashController> {
  Q_OBJECT

 public:
  // `go` replaces the location with the chosen route.
  SplashPage(SplashController::Bootstrap bootstrap, SplashController::ShowMainWindow showMainWindow,
             std::function<void(const QString&)> go, QWidget* parent = nullptr);

  SplashController& controller() { return holder(); }

 private:
  void render() override;

  std::function<void(const QString&)> go_;
  SplashPageState shown_;
  QProgressBar* progress_ = nullptr;
  QWidget* failure_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* retry_ = nullptr;
};

}  // namespace tovik
