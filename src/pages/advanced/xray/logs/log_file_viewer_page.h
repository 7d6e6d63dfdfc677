#pragma once

// The log viewer page on the runtime code scaffold, like the configuration viewer: the "Following"
// pill (a "Continue following" button once the user scrolled away), the export button with its
// progress, the followed lines of one core log in a read-only monospace list that keeps itself at
// the end while following, the scaffold's unavailable view while the file is missing, and the
// export failures' message bar. Its parts are made once and show each state in place.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "pages/advanced/xray/logs/log_file_viewer_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class RuntimeCodeScaffold;
class RuntimeCodeUnavailable;

class LogFileViewerPage : public PageHost<LogFileViewerController> {
  Q_OBJECT

 public:
  LogFileViewerPage(ConnectionCoordinator& coordinator, LogFileViewerParams params,
                    LogFileViewerController::Dependencies dependencies = {}, QWidget* parent = nullptr);

  RuntimeCodeScaffold* scaffold() const { return scaffold_; }
  QPlainTextEdit* lines() const { return lines_; }
  // The pill while it is a button ("Continue following"); disabled while following.
  QPushButton* followButton() const { return follow_; }
  QPushButton* exportButton() const { return export_; }
  QLabel* unavailable() const { return unavailable_; }
  QLabel* banner() const { return banner_; }
  QLabel* messageBar() const { return message_; }

 protected:
  void render() override;

 private:
  void scrollToEnd();
  void userScrolled();

  RuntimeCodeScaffold* scaffold_ = nullptr;
  QPlainTextEdit* lines_ = nullptr;
  QPushButton* follow_ = nullptr;
  QPushButton* export_ = nullptr;
  RuntimeCodeUnavailable* unavailableView_ = nullptr;
  QLabel* unavailable_ = nullptr;
  QLabel* banner_ = nullptr;
  QLabel* message_ = nullptr;
  QTimer messageTimer_;
  QStringList shown_;
  bool shownExists_ = false;
  bool shownFollow_ = true;
  int shownMessage_ = 0;
};

}  // namespace tovik
