/*
 * Fills the page state with the interfaces the core may send through and writes the chosen one
 * into the draft through the base editor's setValue.
 */
#include "pages/advanced/policy/outbound_interface_controller.h"

#include "core/errors/failure_details.h"
#include "service/advanced/tunnel/outbound_interface_query.h"

namespace tovik {

QCoro::Task<void> OutboundInterfaceController::readInterfaces() {
  PageCubit::update([](PolicyEditorPageState& s) {
    s.interfacesLoading = true;
    s.interfacesFailed = false;
    s.error.reset();
  });
  try {
    auto query = context().interfaces;
    // The context's query takes precedence; this one is the default when none is given.
    if (!query) query = [] { return OutboundInterfaceQuery().queryXrayOutboundInterfaces(); };
    std::vector<OutboundInterfaceOption> found = co_await guard(query());
    PageCubit::update([&](PolicyEditorPageState& s) { s.interfaces = std::move(found); });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    const QString details = QString::fromStdString(currentFailureDetails());
    PageCubit::update([&](PolicyEditorPageState& s) {
      s.interfacesFailed = true;
      s.error = details;
    });
  }
  PageCubit::update([](PolicyEditorPageState& s) { s.interfacesLoading = false; });
}

void OutboundInterfaceController::choose(const QString& name) {
  // A missing key reads as an empty name, so choosing "" then writes nothing; a value that is not
  // a string is replaced.
  const Json current = value().value("xrayOutboundInterfaceName", Json(""));
  if (current.is_string() && QString::fromStdString(current.get<std::string>()) == name) return;
  setValue("xrayOutboundInterfaceName", name.toStdString());
}

}  // namespace tovik
