#include "pages/advanced/xray/logs/log_file_viewer_page.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "pages/advanced/xray/logs/log_file_window.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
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
  auto made = std::make_unique<LogFileViewerController>(coordinator, params, ui(), std::move(dependencies));
  const AppLocalizations& texts = ui().texts();

  follow_ = xrayButton(texts.prototypeFollowing(), QStringLiteral("log-follow"), ButtonVariant::secondary);
  export_ = xrayButton(texts.prototypeExport(), QStringLiteral("log-export"), ButtonVariant::outline);
  auto* bar = new PageAppBar(params.title, {follow_, export_});

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* panel = new QWidget;
  setKitRole(panel, KitRole::card);
  panel->setAttribute(Qt::WA_StyledBackground, true);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(12, 12, 12, 12);
  banner_ = xrayText(texts.logFileViewerShowingRecent(), TextToken::badge, ColorRole::mutedForeground);
  lines_ = new QPlainTextEdit;
  lines_->setObjectName(QStringLiteral("runtime-log-lines"));
  lines_->setAccessibleName(params.title);
  lines_->setReadOnly(true);
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines_->setLayoutDirection(Qt::LeftToRight);
  setMonospace(lines_);
  lines_->setMinimumHeight(240);
  unavailable_ = xrayText(QString(), TextToken::supporting, ColorRole::mutedForeground, true);
  unavailable_->setAlignment(Qt::AlignCenter);
  panelColumn->addWidget(banner_);
  panelColumn->addWidget(lines_, 1);
  panelColumn->addWidget(unavailable_, 1);
  column->addWidget(panel, 1);
  message_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  setKitRole(message_, KitRole::errorCallout);
  message_->hide();
  column->addWidget(message_);
  column->addWidget(xrayText(texts.prototypeLocalLogNotice(), TextToken::supporting, ColorRole::mutedForeground));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  outer->addWidget(bar);
  auto* padded = new QWidget;
  auto* paddedLayout = new QVBoxLayout(padded);
  paddedLayout->setContentsMargins(14, 16, 14, 16);
  paddedLayout->addWidget(body);
  outer->addWidget(padded, 1);

  messageTimer_.setSingleShot(true);
  messageTimer_.setInterval(kMessageMilliseconds);
  connect(&messageTimer_, &QTimer::timeout, message_, &QWidget::hide);
  // Only the user's drags of the scroll bar decide following; jumps made here emit no sliderMoved.
  connect(lines_->verticalScrollBar(), &QScrollBar::sliderMoved, this, [this] { userScrolled(); });
  connect(lines_->verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { userScrolled(); });
  connect(follow_, &QPushButton::clicked, this, [this] {
    holder().setFollowTail(true);
    scrollToEnd();
  });
  connect(export_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Export log"), holder().exportLog()); });
  host(std::move(made));
}

void LogFileViewerPage::userScrolled() {
  QScrollBar* bar = lines_->verticalScrollBar();
  const double line = lines_->fontMetrics().lineSpacing();
  holder().setFollowTail(followsTailAt(bar->maximum() * line, bar->value() * line));
}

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
    const bool appended = !shown_.isEmpty() && s.lines.size() > shown_.size() &&
                          std::equal(shown_.begin(), shown_.end(), s.lines.begin());
    if (appended) {
      lines_->appendPlainText(s.lines.mid(shown_.size()).join(u'\n'));
    } else {
      lines_->setPlainText(s.lines.join(u'\n'));
      if (!s.followTail) bar->setValue(position);
    }
    shown_ = s.lines;
  }
  lines_->setVisible(s.fileExists);
  banner_->setVisible(s.fileExists && s.truncated);
  unavailable_->setVisible(!s.fileExists);
  if (!s.fileExists) {
    const std::exception_ptr error =
        s.failure ? s.failure : std::make_exception_ptr(FileSystemError("Log file does not exist."));
    setKitText(unavailable_, appFailureMessage(texts, error));
  }
  const QString followLabel = s.followTail ? texts.prototypeFollowing() : texts.logFileViewerContinueFollowing();
  setKitText(follow_, followLabel);
  follow_->setAccessibleName(followLabel);
  follow_->setEnabled(!s.followTail && s.fileExists);
  export_->setEnabled(s.fileExists && !s.exporting);
  if (s.exportMessageSerial != shownMessage_ && s.exportMessage) {
    setKitText(message_, *s.exportMessage);
    message_->show();
    messageTimer_.start();
  }
  shownMessage_ = s.exportMessageSerial;
  const bool followSwitchedOn = s.followTail && !shownFollow_;
  if (s.followTail && (linesChanged || s.fileExists != shownExists_ || followSwitchedOn)) scrollToEnd();
  shownExists_ = s.fileExists;
  shownFollow_ = s.followTail;
}

}  // namespace tovik
