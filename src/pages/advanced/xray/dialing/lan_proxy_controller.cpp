#include "pages/advanced/xray/dialing/lan_proxy_controller.h"

#include "core/async/launch.h"

namespace tovik {

std::optional<int> parseProxyPort(const QString& text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok, 10);
  if (!ok || port < 1024 || port > 65535) return std::nullopt;
  return port;
}

LanProxyController::LanProxyController(Services services, PageUi& ui) : PolicyDraftController(std::move(services), ui) {
  launch(this, QStringLiteral("Load LAN proxy"), load());
}

QCoro::Task<void> LanProxyController::load() {
  co_await PolicyDraftController::load();
  if (!isPageActive() || !state().draft) co_return;
  const Json port = state().draft->policy["lanProxy"].value("port", Json(11024));
  portText_ = QString::number(port.get<int>());
  portField_ = portText_;
  ++portFieldSerial_;
  PageCubit::update([](PolicyDraftPageState& s) { ++s.revision; });
}

void LanProxyController::portChanged(const QString& text) {
  if (text == portText_) return;
  portText_ = text;
  if (state().fieldError) PageCubit::update([](PolicyDraftPageState& s) { s.fieldError.reset(); });
}

QCoro::Task<bool> LanProxyController::save(bool pop) {
  if (state().busy || state().runtimeBusy() || !state().draft) co_return false;
  const std::optional<int> port = parseProxyPort(portText_);
  if (!port) {
    const QString message = pageUi()->texts().localApiPortInvalid();
    PageCubit::update([&message](PolicyDraftPageState& s) { s.fieldError = message; });
    co_return false;
  }
  PageCubit::update([](PolicyDraftPageState& s) { s.fieldError.reset(); });
  update("port", *port, "lanProxy");
  const bool saved = co_await PolicyDraftController::save(pop);
  co_return saved;
}

}  // namespace tovik
