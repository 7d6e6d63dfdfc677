#pragma once

// The view around the branch navigators. It starts the application's services once, shows a
// progress indicator or a retry screen while they start, and once they are up attaches the
// tray, quick-action and link handlers (once per shell) and shows the current branch. It has
// no branch switcher.

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>

namespace tovik {

struct ShellHooks {
  // The service manager's start: once per process; the same run while one is under way.
  std::function<QCoro::Task<void>()> serviceInit;
  // Installs the handlers with the shell as their context.
  std::function<void(QWidget* context)> attach;
  // Removes them again (the shell is going).
  std::function<void()> detach;
  // Relabels the quick actions (language changes); does nothing on this platform.
  std::function<void()> refreshShortcuts;
};

class AdaptiveMainShell : public QWidget {
  Q_OBJECT

 public:
  enum class Phase { starting, failed, running };

  // Makes its own container of the branch navigators (branches()).
  explicit AdaptiveMainShell(ShellHooks hooks, QWidget* parent = nullptr);
  // Shows `branches` once the services are up.
  AdaptiveMainShell(QStackedWidget* branches, ShellHooks hooks, QWidget* parent = nullptr);
  ~AdaptiveMainShell() override;

  Phase phase() const { return phase_; }
  bool handlersAttached() const { return attached_; }
  QStackedWidget* branches() const { return branches_; }

  // Starts the services again (the retry button).
  void retry();

 signals:
  void phaseChanged(tovik::AdaptiveMainShell::Phase phase);

 private:
  QCoro::Task<void> start(int generation);
  void setPhase(Phase phase);
  void buildFailurePage();
  void attachMenus();

  ShellHooks hooks_;
  QStackedWidget* stack_ = nullptr;
  QWidget* progressPage_ = nullptr;
  QWidget* failurePage_ = nullptr;  // built on the first failed start
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QStackedWidget* branches_ = nullptr;
  Phase phase_ = Phase::starting;
  bool attached_ = false;
  int generation_ = 0;
};

}  // namespace tovik
