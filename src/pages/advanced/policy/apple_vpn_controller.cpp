#include "pages/advanced/policy/apple_vpn_controller.h"

#include "core/errors/failure_details.h"
#include "core/errors/app_failure.h"
#include "core/ffi/app_host_api.h"

namespace tovik {

QCoro::Task<void> AppleVpnController::readCapabilities() {
  PageCubit::update([](PolicyEditorPageState& s) {
    s.appleCapabilitiesLoading = true;
    s.error.reset();
  });
  try {
    auto read = context().appleCapabilities;
    if (!read) throw AppFailure(FailureCategory::runtime, "vpnCapabilitiesUnavailable");
    const AppleVpnCapabilities capabilities = co_await guard(read());
    PageCubit::update([&](PolicyEditorPageState& s) { s.appleCapabilities = capabilities; });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    const QString details = QString::fromStdString(currentFailureDetails());
    PageCubit::update([&](PolicyEditorPageState& s) {
      s.appleCapabilities.reset();
      s.error = details;
    });
  }
  PageCubit::update([](PolicyEditorPageState& s) { s.appleCapabilitiesLoading = false; });
}

}  // namespace tovik
