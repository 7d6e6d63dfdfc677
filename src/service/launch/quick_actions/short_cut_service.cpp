/*
 * Maps quick action names to ShortCutAction values and passes them to one attached handler.
 * Without a handler, receive parks the action in pending_, and attach later replays it through
 * receive, so held and live actions share the same duplicate guard and failure logging.
 */
#include "service/launch/quick_actions/short_cut_service.h"

#include <QDebug>
#include <array>
#include <exception>
#include <utility>

#include "core/errors/failure_details.h"
#include "service/launch/startup/app_startup_service.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// A new ShortCutAction needs a row here too: without one its name is ignored on arrival and
// shortCutActionName gives an empty string.
constexpr std::array<std::pair<ShortCutAction, const char*>, 5> kNames{{
    {ShortCutAction::openConnect, "openConnect"},
    {ShortCutAction::startVpn, "startVpn"},
    {ShortCutAction::stopVpn, "stopVpn"},
    {ShortCutAction::chooseConfiguration, "chooseConfiguration"},
    {ShortCutAction::updateSubscriptions, "updateSubscriptions"},
}};

std::shared_ptr<ShortCutService>& processShortCutService() {
  static std::shared_ptr<ShortCutService> service;
  return service;
}

}  // namespace

std::optional<ShortCutAction> shortCutActionNamed(const QString& name) {
  for (const auto& [action, text] : kNames) {
    if (name == QLatin1String(text)) return action;
  }
  return std::nullopt;
}

QString shortCutActionName(ShortCutAction action) {
  for (const auto& [known, text] : kNames) {
    if (known == action) return QString::fromLatin1(text);
  }
  return {};
}

ShortCutService& ShortCutService::instance() {
  auto& service = processShortCutService();
  if (!service) throw StateError("The quick action service is not set up");
  return *service;
}

void ShortCutService::setInstance(std::shared_ptr<ShortCutService> service) {
  processShortCutService() = std::move(service);
}

ShortCutService::ShortCutService(std::function<void()> suppress)
    : suppress_(suppress ? std::move(suppress)
                         : std::function<void()>([] { AppStartupService::instance().suppressConnectOnAppLaunch(); })) {}

QCoro::Task<void> ShortCutService::receive(QString name) {
  const std::optional<ShortCutAction> action = shortCutActionNamed(name);
  if (!action) co_return;
  if (!handler_) {
    // A later arrival overwrites an earlier one: startVpn followed by stopVpn leaves only stopVpn
    // to replay. Each known kind suppresses the automatic connect, not just those that touch the
    // connection.
    pending_ = action;
    suppress_();
    co_return;
  }
  // A repeat of a kind still in progress is dropped, not queued, while another kind may run
  // alongside it. Nothing suspends between this check and the insert, so two calls on the UI
  // thread can't both pass.
  if (running_.count(*action)) co_return;
  running_.insert(*action);
  // The handler in use stays alive even when another one is attached meanwhile.
  const std::shared_ptr<Handler> handler = handler_;
  // Catching everything lets control reach the erase below; an escaping exception would leave this
  // kind marked as running and block it from then on.
  try {
    co_await (*handler)(*action);
  } catch (...) {
    qWarning().noquote() << "Quick action failed: " + QString::fromStdString(currentFailureDetails());
  }
  running_.erase(*action);
}

void ShortCutService::attach(Handler handler) {
  // The handler must be set before the replay, or receive would park the action again.
  handler_ = std::make_shared<Handler>(std::move(handler));
  const std::optional<ShortCutAction> pending = std::exchange(pending_, std::nullopt);
  // Runs on its own; its failures are logged by receive.
  if (pending) receive(shortCutActionName(*pending));
}

}  // namespace tovik
