/*
 * Shows the configuration viewer's state inside a scaffold with a title, a read-only status and an
 * export button. The constructor builds the frame, hands over the controller and starts the read;
 * render() then moves the panel from a progress indicator to either the text or a failure message.
 * That move happens once, while the export button is refreshed on each render.
 */
#include "pages/advanced/config_viewer/config_file_viewer_page.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "pages/advanced/config_viewer/runtime_code_scaffold.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// The comparisons use "greater than", so a page exactly 720 wide still gets the mobile text style.
constexpr int kNarrowWidth = 720;

QWidget* centredProgress() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->addStretch(1);
  layout->addWidget(new ButtonProgressIndicator(24), 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return box;
}

}  // namespace

ConfigFileViewerPage::ConfigFileViewerPage(ConfigFileViewerParams params, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("config-file-viewer-page"));
  const AppLocalizations& t = KitLocalizations::current();
  auto owned = std::make_unique<ConfigFileViewerController>(params, ui());
  RuntimeCodeScaffold::Options options;
  options.title = params.title;
  options.status = t.prototypeReadOnly();
  options.exportLabel = t.prototypeExportOriginalConfiguration();
  options.exportNotice = t.prototypeExportOriginalConfigurationWarning();
  options.onExport = [this] {
    launch(QStringLiteral("Export configuration"), [this] { return holder().shareFile(); });
  };
  scaffold_ = new RuntimeCodeScaffold(options);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold_);
  // render() uses scaffold_ without a null check, so the scaffold must exist before the controller
  // is hosted and the read is launched.
  host(std::move(owned));
  launch(QStringLiteral("Read configuration"), [this] { return holder().load(); });
}

void ConfigFileViewerPage::resizeEvent(QResizeEvent* event) {
  PageHost::resizeEvent(event);
  // code_ stays null while loading and after a failed read, so there may be nothing to restyle.
  if (code_) setTextStyle(code_, width() > kNarrowWidth ? TextToken::runtimeCodeDesktop : TextToken::runtimeCodeMobile);
}

void ConfigFileViewerPage::render() {
  const ConfigFileViewerPageState& s = holder().state();
  scaffold_->setExport(holder().canExport(), s.exporting);
  if (s.loading) {
    // shownLoading_ starts empty, which differs from true, so the first loading render sets the
    // indicator and later ones leave it running.
    if (shownLoading_ != true) scaffold_->setBody(centredProgress());
    shownLoading_ = true;
    return;
  }
  // Once the result is shown, later renders, such as those for a change of exporting, stop here.
  // Rebuilding the text view would lose the user's selection and scroll position.
  if (shownLoading_ == false) return;
  shownLoading_ = false;
  if (s.failed) {
    scaffold_->setBody(new RuntimeCodeUnavailable(appFailureMessage(KitLocalizations::current(), s.failure)));
    return;
  }
  code_ = new QPlainTextEdit;
  code_->setObjectName(QStringLiteral("runtime-config-code-scroll"));
  code_->setAccessibleName(s.title);
  code_->setReadOnly(true);
  code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  code_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  code_->setFrameShape(QFrame::NoFrame);
  // Code reads left to right in every language.
  code_->setLayoutDirection(Qt::LeftToRight);
  code_->document()->setDocumentMargin(18);
  setTextStyle(code_, width() > kNarrowWidth ? TextToken::runtimeCodeDesktop : TextToken::runtimeCodeMobile);
  setMonospace(code_);
  code_->setPlainText(s.displayText.value_or(s.text));
  scaffold_->setBody(code_);
}

}  // namespace tovik
