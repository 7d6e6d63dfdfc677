/*
 * Asks the host for the system's VPN capabilities and keeps the answer, or the reason there is
 * none, in the policy editor's page state.
 */
#include "pages/advanced/policy/apple_vpn_controller.h"

#include "core/errors/app_failure.h"
#include "core/ffi/app_host_api.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

QCoro::Task<void> AppleVpnController::readCapabilities() {
  PageCubit::update([](PolicyEditorPageState& s) {
    s.appleCapabilitiesLoading = true;
    s.error.reset();
  });
  try {
    // Copied into the coroutine, so the callable stays alive while its task is awaited.
    auto read = context().appleCapabilities;
    if (!read) throw AppFailure(FailureCategory::runtime, "vpnCapabilitiesUnavailable");
    const AppleVpnCapabilities capabilities = co_await guard(read());
    PageCubit::update([&](PolicyEditorPageState& s) { s.appleCapabilities = capabilities; });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    // The detail line in the window's language: the platform channel's own words say nothing
    // to a user.
    const QString details = appFailureDetails(texts(), std::current_exception());
    PageCubit::update([&](PolicyEditorPageState& s) {
      // An answer from an earlier read is dropped too; the page allows Save only while one is
      // held.
      s.appleCapabilities.reset();
      s.error = details;
    });
  }
  PageCubit::update([](PolicyEditorPageState& s) { s.appleCapabilitiesLoading = false; });
}

}  // namespace tovik
