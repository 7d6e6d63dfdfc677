/*
 * Turns a page's requests into calls on its window: toasts, dialogs, file pickers, the address
 * handler and the router. Requests that need the page test its guarded pointer first and give a
 * negative or empty answer once the widget is destroyed. One navigator serves all instances, so
 * setNavigator has to run before the first push.
 */
#include "pages/shared/widget_page_ui.h"

#include <QFileDialog>

#include "core/tools/file_tool.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/file_dialog_choice.h"
#include "pages/shared/file_dialog_save_dialog.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/url_opener.h"

namespace tovik {

namespace {

// Built at first use, so installing does not depend on the order of static initialisation. It
// starts with both functions empty, which pop and pushSegment test for.
WidgetPageUi::Navigator& navigator() {
  static WidgetPageUi::Navigator installed;
  return installed;
}

}  // namespace

void WidgetPageUi::setNavigator(Navigator navigator_) { navigator() = std::move(navigator_); }

WidgetPageUi::WidgetPageUi(QWidget* page) : page_(page) {
  // Before the page makes its first control, so that a screen reader meets each as the kit's.
  installAccessibleControls();
}

const AppLocalizations& WidgetPageUi::texts() const { return KitLocalizations::current(); }

void WidgetPageUi::toast(const QString& message) {
  if (page_) ContextAlert::showToast(page_, message);
}

QCoro::Task<bool> WidgetPageUi::confirm(AppConfirmationDialog dialog) {
  if (!page_) co_return false;
  // Nothing after the await reads a member, so the answer still gets through if the page goes
  // meanwhile.
  const bool confirmed = co_await showAppConfirmationDialog(std::move(dialog), page_);
  co_return confirmed;
}

QCoro::Task<std::optional<QString>> WidgetPageUi::pickFile(OpenFileRequest request) {
  if (!page_) co_return std::nullopt;
  QFileDialog* dialog = newFileDialog();
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // Plain: the desktop draws a window's title and lays it out itself.
  if (!request.title.isEmpty()) dialog->setWindowTitle(request.title);
  if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
  std::optional<QString> path = co_await chosenPathOf(dialog);
  co_return path;
}

QCoro::Task<bool> WidgetPageUi::saveFile(SaveFileRequest request) {
  if (!page_) co_return false;
  // Lives in the coroutine's frame, so the tool lasts as long as the suspended save.
  const FileTool files(makeFileDialogSaveDialog());
  const bool saved = co_await files.saveData(std::move(request.bytes), std::move(request.suggestedName));
  co_return saved;
}

QCoro::Task<bool> WidgetPageUi::openUrl(QUrl url) {
  if (!page_) co_return false;
  const bool opened = co_await UrlOpener::instance().open(std::move(url));
  co_return opened;
}

void WidgetPageUi::pop(std::optional<QVariant> result) {
  if (!page_) return;
  if (navigator().pop) {
    navigator().pop(page_, std::move(result));
  } else {
    AppDialog::pop(page_, std::move(result));
  }
}

bool WidgetPageUi::isCurrent() const {
  if (!page_ || !page_->isVisible()) return false;
  // Inside a dialog route that route decides; any other page is current only while its window's
  // route stack is empty, so one open route makes it answer false.
  if (const DialogRoute* route = DialogRoute::of(page_)) return route->isCurrent();
  return DialogRoute::stackOf(page_->window()).isEmpty();
}

std::function<bool()> screenShownCheck(QWidget* screen) {
  // Captures a guarded pointer and tests it at each call; a null or destroyed screen answers
  // false.
  return [screen = QPointer<QWidget>(screen)] { return screen && WidgetPageUi(screen).isCurrent(); };
}

QCoro::Task<std::optional<QVariant>> WidgetPageUi::pushSegment(QString segment, RouteExtra extra) {
  if (!page_ || !navigator().push) co_return std::nullopt;
  std::optional<QVariant> answer = co_await navigator().push(page_, std::move(segment), std::move(extra));
  co_return answer;
}

}  // namespace tovik
