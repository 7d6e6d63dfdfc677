/*
 * A share button that leaves the work to its cubit: a click launches a run with the current loader
 * and warning, the run reaches the screen through the callbacks set up in the constructor, and
 * each state change comes back to render, which sets the busy and enabled look.
 */
#include "pages/shared/share/share_action.h"

#include "core/async/launch.h"

#include <QPointer>

#include "pages/shared/context_alert.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {

ShareAction::ShareAction(ShareActionCubit::Loader loader, std::optional<QString> warning, bool enabled, QWidget* parent,
                         std::unique_ptr<OutgoingShare> share)
    : IconProgressButton(kitTextIcon(KitGlyph::share), KitLocalizations::current().prototypeShare(), parent),
      loader_(std::move(loader)),
      warning_(std::move(warning)),
      enabled_(enabled) {
  setObjectName(QStringLiteral("share-action"));
  // The callbacks can be called after the button is gone, so those that use it test this pointer
  // first.
  QPointer<ShareAction> self(this);
  ShareActionCubit::Ui ui;
  ui.canUse = [self] { return self && self->canUse(); };
  ui.confirm = [self](QString title, QString content, QString label) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await ContextAlert::showConfirmDialog(self, std::move(title), std::move(content), std::move(label));
  };
  ui.toast = [self](QString message) {
    if (self) ContextAlert::showToast(self, message);
  };
  // The button's rectangle in screen coordinates, or none while it is hidden or has no area.
  ui.origin = [self]() -> std::optional<QRect> {
    if (!self || !self->isVisible()) return std::nullopt;
    const QRect global(self->mapToGlobal(QPoint(0, 0)), self->size());
    if (global.isEmpty()) return std::nullopt;
    return global;
  };
  ui.texts = []() -> const AppLocalizations& { return KitLocalizations::current(); };
  cubit_ = std::make_unique<ShareActionCubit>(std::move(ui), std::move(share));
  connect(cubit_.get(), &PageCubitBase::stateChanged, this, &ShareAction::render);
  connect(this, &QPushButton::clicked, this, [this] {
    if (!enabled_ || cubit_->busy()) return;
    // The holder checks after each wait that it is still there.
    launch(this, QStringLiteral("Share"), cubit_->run(loader_, warning_));
  });
  render();
}

ShareAction::~ShareAction() {
  // Disconnected first, so a state change during close cannot call render on a half-destroyed
  // button.
  cubit_->disconnect(this);
  auto closing = cubit_->close();
  Q_UNUSED(closing);
}

void ShareAction::setShareEnabled(bool enabled) {
  enabled_ = enabled;
  render();
}

// Read at the next click; a run already started is not given the new text.
void ShareAction::setWarning(std::optional<QString> warning) { warning_ = std::move(warning); }

bool ShareAction::canUse() const {
  if (!isVisible()) return false;
  // Inside a dialog the button counts only while that dialog is the current one; on a page, only
  // while its window has no dialogs open.
  if (const DialogRoute* route = DialogRoute::of(this)) return route->isCurrent();
  return DialogRoute::stackOf(window()).isEmpty();
}

void ShareAction::render() {
  setBusy(cubit_->busy());
  setEnabled(enabled_ && !cubit_->busy());
}

}  // namespace tovik
