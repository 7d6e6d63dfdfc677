/*
 * Keeps the typed port as text beside the policy draft and writes it into the draft only when
 * saving. Loading fills the text and raises a serial that tells the page to refill its field;
 * typing updates the text alone. A refused port and a failed save share the state's single error,
 * and a flag decides which of the two places shows it.
 */
#include "pages/advanced/xray/dialing/lan_proxy_controller.h"

#include "core/async/launch.h"

namespace tovik {

namespace {

PolicyEditorContext lanProxyContext(PolicyEditorContext context) {
  context.requireInterface = false;
  return context;
}

}  // namespace

// The whole trimmed text must be a number in range: " 8080 " gives 8080, while "80", "70000",
// "80a" and an empty text give none.
std::optional<int> parseProxyPort(const QString& text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok, 10);
  if (!ok || port < 1024 || port > 65535) return std::nullopt;
  return port;
}

LanProxyController::LanProxyController(PolicyEditorContext context, PageUi& ui)
    : PolicyEditorController(lanProxyContext(std::move(context)), std::nullopt, ui) {
  launch(this, QStringLiteral("Load LAN proxy"), load());
}

void LanProxyController::draftLoaded() {
  // A missing port, or one that is not an integer such as the string "8080", falls back to 11024.
  const Json port = group("lanProxy").value("port", Json(11024));
  portText_ = QString::number(port.is_number_integer() ? port.get<int>() : 11024);
  portField_ = portText_;
  // Raised even if the text is the same as before, so that a reload also replaces an unsaved edit
  // in the field.
  ++portFieldSerial_;
  portRefused_ = false;
}

void LanProxyController::portChanged(const QString& text) {
  if (text == portText_) return;
  portText_ = text;
  // Only a refused port's message is cleared by typing; an error from a failed save stays.
  if (!portRefused_) return;
  portRefused_ = false;
  PageCubit::update([](PolicyEditorPageState& s) { s.error.reset(); });
}

std::optional<QString> LanProxyController::portError() const {
  return portRefused_ ? state().error : std::nullopt;
}

std::optional<QString> LanProxyController::panelError() const {
  return portRefused_ ? std::nullopt : state().error;
}

QCoro::Task<bool> LanProxyController::save(bool pop) {
  if (blocked() || runtimeBusy() || !state().draft) co_return false;
  const std::optional<int> port = parseProxyPort(portText_);
  if (!port) {
    // Set before the state changes, so that anyone reading the new error already finds it in
    // portError() and not in panelError(). The signal follows last, when the message is in place.
    portRefused_ = true;
    const QString message = texts().localApiPortInvalid();
    PageCubit::update([&message](PolicyEditorPageState& s) { s.error = message; });
    emit portRefused();
    co_return false;
  }
  // From here on an error belongs to the save itself and must reach the panel.
  portRefused_ = false;
  setValue("port", *port, std::string("lanProxy"));
  const bool saved = co_await PolicyEditorController::save(pop);
  co_return saved;
}

}  // namespace tovik
