#pragma once

// The application's window over its services: the shell's actions, every screen's route, the
// root view inside the top-level window, and the start-up that shows it. The program makes one;
// the window tests make one over services on a temporary profile, so both run the same code.

#include <QCoroTask>
#include <QWidget>

namespace tovik {

class AppServices;
class BrandStateSource;
class GoRouteApp;

class AppWindow {
 public:
  // `window` is the top-level widget the root view fills; both must outlive this object.
  AppWindow(AppServices& services, QWidget& window, BrandStateSource& branding);
  // Takes the root view down first (closing its bus stops the services), then the window's ties.
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  GoRouteApp& root() { return *root_; }

  // Before the first frame: the start-up flags, the launch link, then the window shown or kept
  // hidden as the flags say.
  QCoro::Task<void> open();

 private:
  AppServices& services_;
  QWidget& window_;
  GoRouteApp* root_ = nullptr;
};

}  // namespace tovik
