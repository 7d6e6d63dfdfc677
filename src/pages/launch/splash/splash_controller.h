#pragma once

// The splash's state holder: runs the launch bootstrap and picks the first real location. A
// failed bootstrap shows the main window (the application may have started hidden) and the
// failure with a retry.

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "pages/shared/page_cubit.h"

namespace tovik {

// Where the launch bootstrap sends the user.
enum class LaunchDestination { connect, setup };

struct SplashPageState {
  std::optional<QString> route;
  bool failed = false;
  std::exception_ptr error;

  SplashPageState navigate(QString to) const { return SplashPageState{std::move(to), false, nullptr}; }
  friend bool operator==(const SplashPageState&, const SplashPageState&) = default;
};

class SplashController : public PageCubit<SplashPageState> {
  Q_OBJECT

 public:
  using Bootstrap = std::function<QCoro::Task<LaunchDestination>()>;
  using ShowMainWindow = std::function<QCoro::Task<void>()>;

  // The first attempt starts on the next turn of the event loop, after the first frame.
  SplashController(Bootstrap bootstrap, ShowMainWindow showMainWindow, QObject* parent = nullptr);

  // Runs the whole bootstrap again from the start.
  QCoro::Task<void> retry();

 private:
  Bootstrap bootstrap_;
  ShowMainWindow showMainWindow_;
};

}  // namespace tovik
