#pragma once

// Starts the application's services once per process, in their fixed order, for the shell:
// every caller during a start shares that start; once up, later calls complete at once; a
// failed start is forgotten (the next call starts again), shows the main window and fails.
// Each step is guarded: a failing step that the next ones can live without is logged with its
// name and the words "init error:", and the start goes on.

#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/completion.h"

namespace tovik {

class ServiceStart {
 public:
  struct Step {
    std::string name;
    std::function<QCoro::Task<void>()> run;
    bool required = false;  // a failure fails the whole start
  };

  ServiceStart(std::vector<Step> steps, std::function<QCoro::Task<void>()> showMainWindow);

  QCoro::Task<void> serviceInit();
  bool isUp() const { return up_; }

 private:
  struct Run {
    std::shared_ptr<Completion> done = Completion::create();
    std::exception_ptr error;
  };
  QCoro::Task<void> drive(std::shared_ptr<Run> run);

  std::vector<Step> steps_;
  std::function<QCoro::Task<void>()> showMainWindow_;
  std::shared_ptr<Run> running_;
  bool up_ = false;
};

}  // namespace tovik
