/*
 * Marks the state busy, awaits the opener, then records the outcome if the controller still
 * exists.
 */
#include "pages/launch/setup/setup_privacy_controller.h"

#include <QDebug>
#include <QPointer>

#include "pages/shared/url_opener.h"
#include "service/shared/event_bus/doc_url_helper.h"

namespace tovik {

SetupPrivacyController::SetupPrivacyController(QObject* parent)
    : PageCubit<SetupPrivacyState>(SetupPrivacyState{}, parent) {}

QCoro::Task<void> SetupPrivacyController::openPolicy() {
  if (state().busy) co_return;
  // Also clears an earlier failure.
  emitState({true, false});
  QPointer<SetupPrivacyController> self(this);
  // Stays true when open() throws, so an exception and an answer of false end alike.
  bool failed = true;
  try {
    const bool opened = co_await UrlOpener::instance().open(DocURLHelper::privacyUri());
    failed = !opened;
  } catch (const std::exception& error) {
    qWarning() << "Opening the privacy policy failed:" << error.what();
  } catch (...) {
    qWarning() << "Opening the privacy policy failed";
  }
  if (self) emitState({false, failed});
}

}  // namespace tovik
