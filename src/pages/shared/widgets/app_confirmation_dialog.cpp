/*
 * Asks a yes-or-no question in a dialog route and suspends until the route has a result. The route
 * is pushed first; a surface with the texts and buttons is then built and handed to it together
 * with a callback that sizes the surface for a given window size. Each button only pops the route
 * with a bool, and the waiting coroutine turns that into the answer.
 */
#include "pages/shared/widgets/app_confirmation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "pages/shared/dialog_route.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/feedback_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_style.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Without an AppStyle installed there is no theme to read, so text counts as unscaled.
double currentTextScale() {
  const auto* style = qobject_cast<const AppStyle*>(QApplication::style());
  return style ? style->theme().textScale : 1.0;
}

}  // namespace

QCoro::Task<bool> AppConfirmationDialog::show(QWidget* context) const {
  AppConfirmationDialog copy = *this;  // the caller's value may be gone when the answer comes
  auto task = showAppConfirmationDialog(std::move(copy), context);
  const bool answer = co_await std::move(task);
  co_return answer;
}

QCoro::Task<bool> showAppConfirmationDialog(AppConfirmationDialog dialog, QWidget* context) {
  using M = ConfirmationDialogMetrics;
  DialogRoute* route = DialogRoute::push(context, {AppBarrier::confirmation(), dialog.barrierDismissible, false});
  if (!route) co_return false;

  auto* surface = new DialogSurface(KitRole::confirmationDialog, M::padding, M::gap);
  const double closeSize = dialogCloseButtonSize();
  auto* title = kitLabel(dialog.title, TextToken::confirmationTitle, ColorRole::foreground, surface);
  title->setAccessibleDescription(QStringLiteral("heading"));
  // The padding grows with the close button, so that a long title does not run beneath it: a
  // 40-pixel button would give 24.
  surface->column()->addWidget(withEndPadding(title, int(closeSize - 16), surface));
  if (dialog.subject)
    surface->column()->addWidget(
        kitLabel(*dialog.subject, TextToken::confirmationSubject, ColorRole::foreground, surface));
  auto* message = kitLabel(dialog.message, TextToken::confirmationBody, ColorRole::mutedForeground, surface);
  surface->column()->addWidget(message);
  // Takes up the spare height, so the texts stay together at the top.
  surface->column()->addStretch(1);

  auto* buttons = new DialogButtonRow(M::buttonGap, surface);
  auto* cancel = new QPushButton;
  setKitText(cancel, dialog.cancelLabel);
  setVariant(cancel, ButtonVariant::outline);
  auto* confirm = new QPushButton;
  setKitText(confirm, dialog.confirmLabel);
  // Screen readers and the window journeys find the answers by name.
  cancel->setAccessibleName(dialog.cancelLabel);
  confirm->setAccessibleName(dialog.confirmLabel);
  confirm->setProperty("shape", QStringLiteral("pill"));
  if (dialog.destructive) setVariant(confirm, ButtonVariant::destructive);
  buttons->addButton(cancel);
  buttons->addButton(confirm);
  surface->setActions(buttons, true);

  QToolButton* close = surface->addCloseButton(int(closeSize), 8, 8);
  close->setIcon(kitIcon(KitGlyph::close, 20, ColorManager::instance().palette().mutedForeground));
  close->setIconSize(QSize(20, 20));
  setKitToolTip(close, KitLocalizations::current().prototypeCloseDialog());
  close->setAccessibleName(KitLocalizations::current().prototypeCloseDialog());

  // With the route as context object these connections end when it is destroyed, so the captured
  // pointer is not used after that.
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->pop(false); });
  QObject::connect(confirm, &QPushButton::clicked, route, [route] { route->pop(true); });
  QObject::connect(close, &QToolButton::clicked, route, [route] { route->pop(false); });

  // Copies for the callback below, which must not refer to `dialog`: that parameter goes when this
  // coroutine ends.
  const QString cancelText = dialog.cancelLabel;
  const QString confirmText = dialog.confirmLabel;
  route->setBody(surface, [surface, buttons, cancelText, confirmText](QWidget&, const QSize& window) {
    const QRect area =
        QRect(QPoint(0, 0), window).adjusted(M::margin, M::marginTopBottom, -M::margin, -M::marginTopBottom);
    // Label widths and text scale are measured on each run, so the choice between stacked and
    // side-by-side buttons follows the current font.
    const ConfirmationDialogLayout layout =
        confirmationDialogLayout(window.width(), window.height(), controlLabelWidth(cancelText, surface),
                                 controlLabelWidth(confirmText, surface), currentTextScale());
    buttons->setStacked(layout.stacked);
    for (QPushButton* button : buttons->buttons()) button->setMinimumHeight(int(layout.buttonMinHeight));
    // Pinning also needs 380 pixels of usable height: a maxHeight of 500 in an area 360 high
    // leaves 360, so the buttons are not pinned even if the layout asks for it.
    surface->setPinned(layout.buttonsPinned && std::min<double>(layout.maxHeight, area.height()) >= 380);
    surface->setSquare(layout.cornerRadius == 0);
    // Gives the side margins back, so the surface is centred in the full window width and only the
    // top and bottom margins limit the area.
    surface->placeCentred(area.adjusted(-M::margin, 0, M::margin, 0), int(layout.width),
                          int(std::min<double>(layout.maxHeight, area.height())));
  });

  surface->playOpening();

  auto result = route->result();
  const std::optional<QVariant> answer = co_await result->wait();
  // A route that closes without a value counts as a refusal, the same as pop(false).
  co_return answer && answer->toBool();
}

}  // namespace tovik
