/*
 * Shows the log lines held by the controller in a read-only text view, with a banner, an
 * unavailable view and a short-lived export message around it. The constructor builds everything
 * once; render() compares the new state with what was last shown and changes the text, the scroll
 * position and the message only where they differ. Following the tail is decided by the user's
 * scrolling and the status button, stored in the controller, and acted on in render().
 */
#include "pages/advanced/xray/logs/log_file_viewer_page.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "pages/advanced/config_viewer/runtime_code_scaffold.h"
#include "pages/advanced/xray/logs/log_file_window.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {
constexpr int kMessageMilliseconds = 4000;
}

LogFileViewerPage::LogFileViewerPage(ConnectionCoordinator& coordinator, LogFileViewerParams params,
                                     LogFileViewerController::Dependencies dependencies, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("log-file-viewer"));
  // params is passed as a copy because its title is still needed below.
  auto made = std::make_unique<LogFileViewerController>(coordinator, params, ui(), std::move(dependencies));
  const AppLocalizations& texts = ui().texts();

  RuntimeCodeScaffold::Options options;
  options.title = params.title;
  options.status = texts.prototypeFollowing();
  options.exportLabel = texts.prototypeExport();
  options.exportNotice = texts.prototypeLocalLogNotice();
  options.onExport = [this] { launch(QStringLiteral("Export log"), holder().exportLog()); };
  // Jumps to the end right away instead of waiting for new lines.
  options.onStatus = [this] {
    holder().setFollowTail(true);
    scrollToEnd();
  };
  scaffold_ = new RuntimeCodeScaffold(options);
  follow_ = scaffold_->statusButton();
  follow_->setObjectName(QStringLiteral("log-follow"));
  export_ = scaffold_->exportButton();
  export_->setObjectName(QStringLiteral("log-export"));

  // The panel's content is made once: the banner and the lines while the file exists, the
  // unavailable view while it does not.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  banner_ = xrayText(texts.logFileViewerShowingRecent(), TextToken::badge, ColorRole::mutedForeground);
  banner_->setContentsMargins(12, 8, 12, 8);
  lines_ = new QPlainTextEdit;
  lines_->setObjectName(QStringLiteral("runtime-log-lines"));
  lines_->setAccessibleName(params.title);
  lines_->setReadOnly(true);
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines_->setFrameShape(QFrame::NoFrame);
  // Log lines read left to right in every language.
  lines_->setLayoutDirection(Qt::LeftToRight);
  lines_->document()->setDocumentMargin(12);
  setMonospace(lines_);
  unavailableView_ = new RuntimeCodeUnavailable(QString());
  unavailable_ = unavailableView_->messageLabel();
  column->addWidget(banner_);
  column->addWidget(lines_, 1);
  column->addWidget(unavailableView_, 1);
  scaffold_->setBody(body);

  message_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  setKitRole(message_, KitRole::errorCallout);
  message_->setObjectName(QStringLiteral("log-export-message"));
  message_->hide();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(scaffold_, 1);
  outer->addWidget(message_);

  // Starting a running timer restarts it, so a second failure gets its full time on screen.
  messageTimer_.setSingleShot(true);
  messageTimer_.setInterval(kMessageMilliseconds);
  connect(&messageTimer_, &QTimer::timeout, message_, &QWidget::hide);
  // Only the user's drags of the scroll bar decide following; jumps made here emit no sliderMoved.
  connect(lines_->verticalScrollBar(), &QScrollBar::sliderMoved, this, [this] { userScrolled(); });
  connect(lines_->verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { userScrolled(); });
  host(std::move(made));
}

// The scroll bar of a plain text edit counts lines, not pixels, so both values are multiplied by
// the line height. With a height of 16, a maximum of 100 and a value of 98, the comparison gets
// 1600 and 1568, a distance of 32.
void LogFileViewerPage::userScrolled() {
  QScrollBar* bar = lines_->verticalScrollBar();
  const double line = lines_->fontMetrics().lineSpacing();
  holder().setFollowTail(followsTailAt(bar->maximum() * line, bar->value() * line));
}

// Deferred to the next turn of the event loop, when the new text and visibility have taken effect
// and the maximum fits them. With lines_ as the context, the call is dropped if the edit is
// destroyed first.
void LogFileViewerPage::scrollToEnd() {
  QTimer::singleShot(0, lines_, [edit = lines_] {
    if (edit->isVisible()) edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
  });
}

void LogFileViewerPage::render() {
  const LogFileViewerPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool linesChanged = s.lines != shown_;
  if (linesChanged) {
    QScrollBar* bar = lines_->verticalScrollBar();
    const int position = bar->value();
    // True when the old lines are an exact start of the new ones: from {a, b} to {a, b, c} only c
    // is added. Once the window is trimmed at the front the starts differ and the whole text is
    // replaced. The size test must precede std::equal, which would otherwise read past the shorter
    // list.
    const bool appended = !shown_.isEmpty() && s.lines.size() > shown_.size() &&
                          std::equal(shown_.begin(), shown_.end(), s.lines.begin());
    if (appended) {
      // appendPlainText() starts a new paragraph itself, so no leading line break is needed.
      lines_->appendPlainText(s.lines.mid(shown_.size()).join(u'\n'));
    } else {
      lines_->setPlainText(s.lines.join(u'\n'));
      // Replacing the text moves the view to the top, so a reader who is not following gets the
      // former position back.
      if (!s.followTail) bar->setValue(position);
    }
    shown_ = s.lines;
  }
  lines_->setVisible(s.fileExists);
  banner_->setVisible(s.fileExists && s.truncated);
  unavailableView_->setVisible(!s.fileExists);
  if (!s.fileExists) {
    // A missing file carries no failure in the state, so an error is made here and both cases take
    // the same path to a message.
    const std::exception_ptr error =
        s.failure ? s.failure : std::make_exception_ptr(FileSystemError("Log file does not exist."));
    unavailableView_->setMessage(appFailureMessage(texts, error));
  }
  // "Continue following" is a button only while the file exists to follow.
  scaffold_->setStatus(s.followTail ? texts.prototypeFollowing() : texts.logFileViewerContinueFollowing(),
                       !s.followTail && s.fileExists);
  scaffold_->setExport(s.fileExists && !s.exporting, s.exporting);
  // The message stays in the state after it has been hidden. Without the serial, the next render
  // would bring it back.
  if (s.exportMessageSerial != shownMessage_ && s.exportMessage) {
    setKitText(message_, *s.exportMessage);
    message_->show();
    messageTimer_.start();
  }
  shownMessage_ = s.exportMessageSerial;
  const bool followSwitchedOn = s.followTail && !shownFollow_;
  // Scrolls only when something changed since the last pass: the lines, the file's presence, or
  // following being switched on.
  if (s.followTail && (linesChanged || s.fileExists != shownExists_ || followSwitchedOn)) scrollToEnd();
  // Updated last, because the comparisons above need the values of the previous pass.
  shownExists_ = s.fileExists;
  shownFollow_ = s.followTail;
}

}  // namespace tovik
