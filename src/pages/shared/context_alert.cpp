/*
 * Gives the user feedback through toasts and two modal dialogs. Each dialog is a coroutine that
 * pushes a route, builds a surface, lets its buttons pop the route with a bool, hands the route a
 * layout callback for the window's size, and then waits for the result. The permission dialog goes
 * on to run the caller's settings opener and turns a failure into a toast. Closing a page after a
 * save goes through one process-wide function, which has to be set beforehand for the close to
 * happen.
 */
#include "pages/shared/context_alert.h"

#include <QLabel>
#include <QPointer>
#include <stdexcept>

#include "pages/shared/dialog_route.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/feedback_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/toaster.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// A function-local static is built on first use, so the closer can be set at any point of
// start-up; until then it is empty and tests false.
std::function<void(QWidget*)>& pageCloser() {
  static std::function<void(QWidget*)> closer;
  return closer;
}

QPushButton* dialogAction(const QString& label, bool outline, bool fullWidth, double windowWidth, QWidget* context) {
  auto* button = new QPushButton;
  setKitText(button, label);
  if (outline) setVariant(button, ButtonVariant::outline);
  setKitRole(button, KitRole::dialogAction);
  // This height and the width below are starting values from the route's width; the dialogs'
  // layout callbacks set the height again for the window they are given.
  button->setMinimumHeight(int(dialogButtonMinHeight(windowWidth)));
  // An outlined button spends its 2 extra pixels on the outline: both kinds are equally wide.
  if (!fullWidth) button->setFixedWidth(int(dialogActionWidth(controlLabelWidth(label, context), false)));
  return button;
}

QToolButton* closeButtonFor(DialogSurface* surface, int size, int top, int end) {
  QToolButton* close = surface->addCloseButton(size, top, end);
  close->setIcon(kitIcon(KitGlyph::close, 20, ColorManager::instance().palette().mutedForeground));
  close->setIconSize(QSize(20, 20));
  setKitToolTip(close, KitLocalizations::current().prototypeCloseDialog());
  close->setAccessibleName(KitLocalizations::current().prototypeCloseDialog());
  return close;
}

}  // namespace

void ContextAlert::showToast(QWidget* context, const QString& message) {
  // Without a toaster for this context the message is dropped silently.
  if (Toaster* toaster = Toaster::of(context)) toaster->show(message);
}

// The strings are taken by value because the coroutine outlives the call; `context` is used only
// to push the route, before the wait, so it needs no guard here.
QCoro::Task<bool> ContextAlert::showConfirmDialog(QWidget* context, QString title, std::optional<QString> content,
                                                  std::optional<QString> confirmLabel) {
  const AppLocalizations& l10n = KitLocalizations::current();
  const QString cancelText = l10n.prototypeCancel();
  const QString confirmText = confirmLabel.value_or(l10n.buttonOK());
  DialogRoute* route = DialogRoute::push(context, {AppBarrier::confirmation(), true, false});
  // When no route could be pushed, the caller gets the same answer as for a cancel.
  if (!route) co_return false;

  auto* surface = new DialogSurface(KitRole::confirmationDialog, 24, 8);
  const double closeSize = dialogCloseButtonSize();
  auto* titleLabel = kitLabel(title, TextToken::confirmationTitle, ColorRole::foreground, surface);
  titleLabel->setAccessibleDescription(QStringLiteral("heading"));
  // The end padding grows with the close button, so that a long title does not run under it: a
  // button of 40 reserves 24.
  surface->column()->addWidget(withEndPadding(titleLabel, int(closeSize - 16), surface));
  if (content) {
    auto* body = kitLabel(*content, TextToken::confirmationBody, ColorRole::mutedForeground, surface);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    surface->column()->addWidget(body);
  }
  surface->column()->addStretch(1);
  auto* buttons = new DialogButtonRow(10, surface);
  const double windowWidth = route->width();
  auto* cancel = dialogAction(cancelText, true, false, windowWidth, surface);
  auto* confirm = dialogAction(confirmText, false, false, windowWidth, surface);
  buttons->addButton(cancel);
  buttons->addButton(confirm);
  surface->setActions(buttons, false);
  QToolButton* close = closeButtonFor(surface, int(closeSize), 0, 0);

  // The route is also the connection's context object: the connection ends with it, so the
  // captured pointer is not used after the route is gone.
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(false); });
  QObject::connect(confirm, &QPushButton::clicked, route, [route] { route->pop(true); });
  QObject::connect(close, &QToolButton::clicked, route, [route] { route->pop(false); });

  // Both texts are captured by value, since this callback can run after the coroutine has
  // suspended and must measure the same labels the buttons show.
  route->setBody(surface, [surface, buttons, cancelText, confirmText](QWidget&, const QSize& window) {
    const ConfirmDialogLayout layout =
        confirmDialogLayout(window.width(), window.height(), window.width(), controlLabelWidth(cancelText, surface),
                            controlLabelWidth(confirmText, surface));
    buttons->setStacked(layout.stacked);
    for (QPushButton* button : buttons->buttons()) {
      button->setMinimumHeight(int(dialogButtonMinHeight(window.width())));
      if (layout.stacked) {
        // setFixedWidth pins the minimum and the maximum alike, so both have to be released before
        // a stacked button can stretch across the dialog.
        button->setMinimumWidth(0);
        button->setMaximumWidth(QWIDGETSIZE_MAX);
      } else {
        button->setFixedWidth(int(dialogActionWidth(controlLabelWidth(button->text(), surface), false)));
      }
    }
    surface->setSquare(layout.cornerRadius == 0);
    surface->placeCentred(QRect(QPoint(0, 0), window), int(layout.width), int(layout.maxHeight));
  });

  // The result sits in a local that lives in the coroutine's frame during the wait, and the route
  // is not touched again after it.
  auto result = route->result();
  const std::optional<QVariant> answer = co_await result->wait();
  // An empty answer means that no value came back, which counts as a refusal.
  co_return answer && answer->toBool();
}

QCoro::Task<void> ContextAlert::showPermissionDialog(QWidget* context, QString message, OpenSettings openSettings,
                                                     QString title) {
  // The page may be destroyed while the dialog is open or the settings are being opened; the guard
  // then turns null and the final toast is skipped.
  QPointer<QWidget> guard(context);
  const AppLocalizations& l10n = KitLocalizations::current();
  DialogRoute* route = DialogRoute::push(context, {AppBarrier::dialog(), true, false});
  if (!route) co_return;

  auto* surface = new DialogSurface(KitRole::permissionDialog, 24, 8);
  auto* header = new QWidget(surface);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(12);
  auto* icon = new QLabel(header);
  icon->setPixmap(
      kitGlyph(KitGlyph::settings, 20, ColorManager::instance().palette().primary, header->devicePixelRatioF()));
  icon->setFixedSize(20, 20);
  auto* titleLabel = kitLabel(title, TextToken::dialogTitle, ColorRole::foreground, header);
  titleLabel->setAccessibleDescription(QStringLiteral("heading"));
  headerLayout->addWidget(icon, 0, Qt::AlignTop);
  headerLayout->addWidget(titleLabel, 1, Qt::AlignTop);
  surface->column()->addWidget(header);

  auto* descriptionScroll = new QScrollArea(surface);
  descriptionScroll->setWidgetResizable(true);
  descriptionScroll->setFrameShape(QFrame::NoFrame);
  descriptionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent, because setWidget below hands the label to the scroll area, which then
  // owns it.
  auto* description = kitLabel(message, TextToken::dialogSubtitle, ColorRole::mutedForeground);
  description->setTextInteractionFlags(Qt::TextSelectableByMouse);
  descriptionScroll->setWidget(description);
  surface->column()->addWidget(descriptionScroll);

  auto* buttons = new DialogButtonRow(8, surface);
  const double windowWidth = route->width();
  auto* cancel = dialogAction(l10n.prototypeCancel(), true, true, windowWidth, surface);
  auto* open = dialogAction(l10n.buttonOpenSettings(), false, true, windowWidth, surface);
  buttons->addButton(cancel);
  buttons->addButton(open);
  buttons->setStacked(true);
  surface->setActions(buttons, true);
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(false); });
  QObject::connect(open, &QPushButton::clicked, route, [route] { route->pop(true); });

  route->setBody(surface, [surface, description, descriptionScroll, buttons](QWidget&, const QSize& window) {
    const PermissionDialogLayout layout = permissionDialogLayout(window.width(), window.height());
    // The width is 440 at most unless the layout's minimum is larger: a maximum of 328 gives 328,
    // one of 900 gives 440, which leaves 392 for the text.
    const int width = int(std::max(layout.minWidth, std::min(layout.maxWidth, 440.0)));
    const int textWidth = std::max(0, width - 48);
    const int textHeight = description->heightForWidth(textWidth);
    // A short message takes just its own height; a longer one is cut at the layout's limit and
    // scrolls, so the buttons stay in view.
    descriptionScroll->setFixedHeight(std::min(textHeight, int(layout.descriptionMaxHeight)));
    for (QPushButton* button : buttons->buttons()) button->setMinimumHeight(int(dialogButtonMinHeight(window.width())));
    surface->placeCentred(QRect(QPoint(0, 0), window), width, window.height());
  });

  auto result = route->result();
  const std::optional<QVariant> answer = co_await result->wait();
  if (!answer || !answer->toBool()) co_return;

  std::exception_ptr failure;
  try {
    // `openSettings` is a by-value parameter and lives in this coroutine's frame, so whatever its
    // lambda captured stays alive while its task runs. An empty function throws here and ends in
    // the same toast.
    auto opening = openSettings();
    const bool opened = co_await std::move(opening);
    // A plain false is turned into an exception, so that both ways of failing share the one path
    // below.
    if (!opened) throw std::runtime_error("The system settings page could not be opened.");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && guard) showToast(guard, appFailureMessage(KitLocalizations::current(), failure));
}

void ContextAlert::settingsSaved(QWidget* context, bool closePage) {
  // The toast comes before the close, since `context` may not outlive it.
  showToast(context, KitLocalizations::current().prototypeSettingsSaved());
  if (!closePage || !context || !pageCloser()) return;
  if (!DialogRoute::stackOf(context->window()).isEmpty()) return;  // something lies above the page
  pageCloser()(context);
}

// Replaces the closer set before; an empty function leaves pages open after a save.
void ContextAlert::setPageCloser(std::function<void(QWidget* page)> closer) { pageCloser() = std::move(closer); }

}  // namespace tovik
