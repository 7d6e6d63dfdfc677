/*
 * Runs one press of the button as a coroutine that may outlive its holder. run() raises the busy
 * flag before its first await, so a second press returns at once, and lowers it at the end if the
 * holder still exists. After each await it tests the holder again before it touches a member.
 */
#include "pages/shared/share/share_action_cubit.h"

#include <QPointer>
#include <exception>

#include "service/settings/app_localizations_no_context.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

ShareActionCubit::ShareActionCubit(Ui ui, std::unique_ptr<OutgoingShare> share, QObject* parent)
    : PageCubit<bool>(false, parent),
      ui_(std::move(ui)),
      share_(share ? std::move(share) : std::make_unique<OutgoingShare>()) {
  if (!ui_.canUse) ui_.canUse = [] { return true; };
  if (!ui_.confirm) ui_.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
  if (!ui_.toast) ui_.toast = [](QString) {};
  if (!ui_.origin) ui_.origin = []() -> std::optional<QRect> { return std::nullopt; };
  if (!ui_.texts) {
    // The lambda keeps its own shared pointer, so the copy of it that run() takes keeps the
    // catalogue alive after this object is gone.
    ownTexts_ = appLocalizationsNoContext();
    ui_.texts = [texts = ownTexts_]() -> const AppLocalizations& { return *texts; };
  }
}

ShareActionCubit::~ShareActionCubit() = default;

QCoro::Task<void> ShareActionCubit::run(Loader loader, std::optional<QString> warning) {
  if (busy() || !canUse()) co_return;
  QPointer<ShareActionCubit> self(this);
  // The sheet and the catalogue outlive a holder that goes while the text is on its way.
  const std::shared_ptr<OutgoingShare> share = share_;
  const auto texts = ui_.texts;
  const auto confirm = ui_.confirm;
  emitState(true);
  try {
    // The loader is a by-value parameter and lives in this coroutine's frame, so a lambda's
    // captures stay valid while its task is suspended.
    ShareText text = co_await loader();
    if (self && canUse()) {
      bool send = true;
      if (warning) {
        const AppLocalizations& t = texts();
        send = co_await confirm(t.prototypeShare(), *warning, t.prototypeShare());
        // self is tested before canUse(), which reads members; a holder that went during the
        // question means nothing is sent.
        send = send && self && canUse();
      }
      if (send) {
        const std::optional<QRect> origin = ui_.origin();
        co_await share->sendText(std::move(text), origin);
      }
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self && canUse()) {
      const AppLocalizations& t = texts();
      ui_.toast(appFailureMessage(t, error, t.actionResult(t.prototypeShare(), t.resultFailed())));
    }
  }
  if (self) emitState(false);
}

}  // namespace tovik
