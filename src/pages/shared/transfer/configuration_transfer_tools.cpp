/*
 * Lays out the transfer controls and starts the controller's import and export on clicks. Their
 * results come back through the state: stateChanged calls render(), which sets the controls from
 * that state, the disabled and downloading flags and the editor's text. Share takes its own path,
 * asking the controller for its text when ShareAction needs it. No signal here reports edits of
 * the editor's text, so the owner calls refresh() after them.
 */
#include "pages/shared/transfer/configuration_transfer_tools.h"

#include "core/async/launch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>

#include "pages/shared/context_alert.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/share/share_action.h"
#include "pages/theme/style_roles.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

constexpr int kGap = 10;
constexpr int kWideMinHeight = 42;
constexpr int kNarrowMinHeight = 48;
// The limit belongs to the narrow side: a window 720 wide gets buttons at least 48 high, one 721
// wide gets 42.
constexpr int kNarrowWidth = 720;

IconProgressButton* toolButton(KitGlyph icon, const QString& label, const char* name, QWidget* parent) {
  auto* button = new IconProgressButton(kitTextIcon(icon), label, parent);
  button->setObjectName(QString::fromLatin1(name));
  setVariant(button, ButtonVariant::outline);
  button->setLabelStyle(TextToken::configurationTool);
  return button;
}

}  // namespace

ConfigurationTransferTools::ConfigurationTransferTools(ConfigurationTransferController& controller, bool disabled,
                                                       QList<QWidget*> further, QWidget* parent,
                                                       std::unique_ptr<OutgoingShare> share)
    : QWidget(parent), controller_(controller), disabled_(disabled) {
  setObjectName(QStringLiteral("configuration-transfer-tools"));
  const AppLocalizations& t = texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* rowHost = new QWidget(this);
  auto* row = new EndFlowLayout(kGap, true, rowHost);
  importFile_ = toolButton(KitGlyph::folder, t.prototypeImportFile(), "transfer-import-file", rowHost);
  clipboard_ = toolButton(KitGlyph::clipboard, t.prototypeReadClipboard(), "transfer-read-clipboard", rowHost);
  export_ = toolButton(KitGlyph::save, t.prototypeExportJson(), "transfer-export", rowHost);
  // Holding a QPointer instead of the reference lets a share requested after the controller is
  // gone end in an exception rather than touch a dead object.
  QPointer<ConfigurationTransferController> source(&controller_);
  share_ = new ShareAction(
      [source]() -> QCoro::Task<ShareText> {
        if (!source) throw std::runtime_error("The editor is closed");
        auto [title, text] = co_await source->prepareShareText();
        co_return ShareText{title, text};
      },
      std::nullopt, false, rowHost, std::move(share));
  setVariant(share_, ButtonVariant::outline);
  share_->setLabelStyle(TextToken::configurationTool);
  // The list order is the order in the row, with the caller's controls last. setParent moves those
  // under rowHost, which then owns and deletes them.
  for (QWidget* control : QList<QWidget*>{importFile_, clipboard_, export_, share_} + further) {
    control->setParent(rowHost);
    row->addWidget(control);
  }
  column->addWidget(rowHost);

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("transfer-notice"));
  notice_->setWordWrap(true);
  setTextStyle(notice_, TextToken::rawNote);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Announced when it changes.
  notice_->setAccessibleDescription(QStringLiteral("live"));
  column->addWidget(notice_);
  copyError_ = new QPushButton(kitThemeIcon(KitGlyph::copy, &AppPalette::primary), QString(), this);
  setKitText(copyError_, t.jsonEditorCopyError());
  copyError_->setObjectName(QStringLiteral("transfer-copy-error"));
  setVariant(copyError_, ButtonVariant::text);
  column->addWidget(copyError_, 0, Qt::AlignLeading);

  connect(importFile_, &QPushButton::clicked, this, [this] { run(controller_.import(false)); });
  connect(clipboard_, &QPushButton::clicked, this, [this] { run(controller_.import(true)); });
  connect(export_, &QPushButton::clicked, this, [this] { run(controller_.exportJson()); });
  connect(copyError_, &QPushButton::clicked, this, &ConfigurationTransferTools::copyNotice);
  connect(&controller_, &PageCubitBase::stateChanged, this, &ConfigurationTransferTools::render);
  if (AppEventBus* bus = AppEventBus::instance()) {
    // The signal tells only of later changes, so a download already running is read here. Without
    // a bus the flag stays false.
    downloading_ = bus->state().downloading;
    connect(bus, &AppEventBus::stateChanged, this, [this](const AppEventBusState& state) {
      // The bus state may change for other reasons; only a change of downloading affects these
      // tools.
      if (state.downloading == downloading_) return;
      downloading_ = state.downloading;
      render();
    });
  }
  // Must come last, because render() uses every control made above. It also hides the notice and
  // the copy button, which would otherwise show empty until the first state change.
  render();
}

void ConfigurationTransferTools::setToolsDisabled(bool disabled) {
  if (disabled_ == disabled) return;
  disabled_ = disabled;
  render();
}

void ConfigurationTransferTools::refresh() { render(); }

void ConfigurationTransferTools::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();
}

void ConfigurationTransferTools::run(QCoro::Task<void> task) {
  // The controller turns every expected failure into its notice; anything else is logged.
  launch(this, QStringLiteral("Configuration transfer"), std::move(task));
}

// Sets everything afresh from current values and keeps nothing between calls, so it can be called
// after any change once the constructor has built the controls.
void ConfigurationTransferTools::render() {
  const ConfigurationTransferState& s = controller_.state();
  const AppLocalizations& t = texts();
  const bool enabled = !disabled_ && !s.busy;
  const bool blank = controller_.editorText().trimmed().isEmpty();
  // The width is that of the whole window, not of this widget, so a narrow column in a wide window
  // still gets the lower buttons.
  const int minHeight = window() && window()->width() > kNarrowWidth ? kWideMinHeight : kNarrowMinHeight;
  for (IconProgressButton* button : {importFile_, clipboard_, export_, static_cast<IconProgressButton*>(share_)}) {
    button->setMinimumHeight(minHeight);
  }
  importFile_->setEnabled(enabled);
  // A download marks both import buttons busy, while an action marks only its own. During a
  // clipboard import with no download, only clipboard_ shows busy, though all four tools are
  // disabled.
  importFile_->setBusy(downloading_ || s.action == ConfigurationTransferAction::file);
  clipboard_->setEnabled(enabled);
  clipboard_->setBusy(downloading_ || s.action == ConfigurationTransferAction::clipboard);
  // Blank text blocks export and share, which would have nothing to send, but not the imports that
  // can fill the editor.
  export_->setEnabled(enabled && !blank);
  export_->setBusy(s.action == ConfigurationTransferAction::exportFile);
  share_->setWarning(controller_.kind() == ConfigurationKind::raw ? t.prototypeRawJsonShareWarning()
                                                                  : t.prototypeCustomShareWarning());
  share_->setShareEnabled(enabled && !blank);

  notice_->setVisible(s.notice.has_value());
  setKitText(notice_, s.notice.value_or(QString()));
  setColorRole(notice_, s.failed ? ColorRole::destructive : ColorRole::mutedForeground);
  // A style does not look up property-based rules again by itself. Taking the label out of the
  // style and putting it back makes a change from muted to destructive visible.
  notice_->style()->unpolish(notice_);
  notice_->style()->polish(notice_);
  // Success notices use the same label, so failed decides whether there is an error to copy.
  copyError_->setVisible(s.notice.has_value() && s.failed);
}

void ConfigurationTransferTools::copyNotice() {
  const std::optional<QString>& notice = controller_.state().notice;
  if (!notice) return;
  const AppLocalizations& t = texts();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard) clipboard->setText(*notice);
  // setText() reports no result, so the text is read back: success is announced only if the
  // clipboard really holds the notice.
  if (clipboard && clipboard->text() == *notice) {
    ContextAlert::showToast(this, t.actionResult(t.jsonEditorCopyError(), t.resultSuccess()));
  } else {
    ContextAlert::showToast(this, t.prototypeCopyFailed());
  }
}

}  // namespace tovik
