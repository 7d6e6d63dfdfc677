/*
 * Runs the first-run setup as coroutines over one state. An action enters at handleAction, which
 * wraps its coroutine as a Work and hands it to perform; perform sets busy, awaits the work,
 * stores what it threw as the failure and clears busy. The steps change the state through update,
 * which emits a modified copy. The configuration step needs a finished load before the form counts
 * as ready.
 */
#include "pages/launch/setup/setup_controller.h"

#include <QPointer>
#include <algorithm>

#include "pages/launch/setup/setup_interface_params.h"
#include "pages/routes/declared_route_extras.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Rethrows to sort the error by its type: a SetupFailure keeps its field, by which failureText
// picks the message, and anything else is wrapped as a storage failure with the error as its
// cause.
SetupFailure asSetupFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SetupFailure& failure) {
    return failure;
  } catch (...) {
    return SetupFailure(FailureCategory::storage, "local", FailureCause(error), "local");
  }
}

}  // namespace

SetupController::SetupController(std::shared_ptr<SetupService> service, Push push, QObject* parent)
    : PageCubit<SetupPageState>(SetupPageState{}, parent), service_(std::move(service)), push_(std::move(push)) {
  Work first = [this]() -> QCoro::Task<void> {
    const SetupStep step = co_await service_->currentStep();
    update([&](SetupPageState& s) { s.step = step; });
    co_await load();
  };
  // The state starts out busy, so without the initial flag perform would return at once.
  perform(std::move(first), true);
}

bool SetupController::requiresInterface() const {
  return service_->platform() == ConnectionPlatform::windows || service_->platform() == ConnectionPlatform::linux;
}

void SetupController::start(Work work) { perform(std::move(work)); }

// Takes the work by value: a coroutine lambda reads its captures from the closure, which must live
// in this frame until the await ends. A second call while busy is dropped, not queued.
QCoro::Task<void> SetupController::perform(Work work, bool initial) {
  if (state().busy && !initial) co_return;
  update([](SetupPageState& s) {
    s.busy = true;
    s.failure.reset();
  });
  // The guard keeps the controller alive-checked: a page that closed drops the states.
  QPointer<SetupController> self(this);
  std::exception_ptr error;
  try {
    co_await work();
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    const SetupFailure failure = asSetupFailure(error);
    update([&](SetupPageState& s) { s.failure = failure; });
  }
  update([](SetupPageState& s) {
    s.busy = false;
    s.activeAction.reset();
  });
}

void SetupController::handleAction(SetupAction action) {
  // Handled before the busy check, so the policy can be read while an operation runs.
  if (action == SetupAction::privacy) {
    const QString path = QStringLiteral("/setup/privacy");
    push_(path, RouteExtra());
    return;
  }
  if (state().busy) return;
  if (action == SetupAction::back) {
    update([](SetupPageState& s) {
      s.step = SetupStep::welcome;
      s.failure.reset();
    });
    return;
  }
  // Set before perform raises busy, so that enables() switches off this action's control and no
  // progress line shows.
  update([&](SetupPageState& s) { s.activeAction = action; });
  switch (action) {
    case SetupAction::acceptPrivacy: start([this] { return acceptPrivacy(); }); break;
    case SetupAction::chooseInterface: start([this] { return chooseInterface(); }); break;
    case SetupAction::chooseRegion: start([this] { return chooseRegion(); }); break;
    case SetupAction::finish: start([this] { return finish(); }); break;
    case SetupAction::retry: start([this] { return load(); }); break;
    default: break;
  }
}

QCoro::Task<void> SetupController::acceptPrivacy() {
  co_await service_->acceptPrivacy();
  // load returns at once in any other step, so the step changes first. Clearing the action makes
  // the load that follows show the progress line.
  update([](SetupPageState& s) {
    s.step = SetupStep::configuration;
    s.activeAction.reset();
  });
  co_await load();
}

QCoro::Task<void> SetupController::load() {
  if (state().step != SetupStep::configuration) co_return;
  update([](SetupPageState& s) { s.localReady = false; });
  co_await service_->prepareLocal();
  const ConnectionConfiguration configuration = co_await service_->configuration();
  const std::vector<std::string> codes = co_await service_->regionCodes();
  // A name already picked survives a reload; the stored one only fills an empty field.
  const QString name = state().interfaceName.isEmpty()
                           ? QString::fromStdString(configuration.policy.xrayOutboundInterfaceName())
                           : state().interfaceName;
  update([&](SetupPageState& s) {
    s.localReady = true;
    s.interfaceName = name;
  });
  // An empty list is a choice too, so only untouched regions get the suggestion.
  if (state().regions) co_return;
  const std::optional<std::string> suggestion = co_await service_->suggestRegion();
  // A region the installed data does not know is dropped; a choice made meanwhile stays.
  if (!suggestion || std::find(codes.begin(), codes.end(), *suggestion) == codes.end()) co_return;
  if (state().regions) co_return;
  const QStringList chosen{QString::fromStdString(*suggestion)};
  update([&](SetupPageState& s) { s.regions = chosen; });
}

QCoro::Task<void> SetupController::chooseInterface() {
  QPointer<SetupController> self(this);
  const std::vector<OutboundInterfaceOption> options = co_await service_->interfaces();
  if (!self || !isPageActive()) co_return;
  SetupInterfaceParams params{options, state().interfaceName};
  const QString path = QStringLiteral("/setup/interface");
  const std::optional<QVariant> result = co_await push_(path, RouteExtra(params));
  if (!self || !result || !result->canConvert<QString>()) co_return;
  const QString name = result->toString();
  update([&](SetupPageState& s) { s.interfaceName = name; });
}

QCoro::Task<void> SetupController::chooseRegion() {
  QPointer<SetupController> self(this);
  // Untouched and empty regions both open the picker with an empty list, but an empty list that
  // comes back is stored as a choice.
  const QStringList current = state().regions.value_or(QStringList{});
  const QString path = QStringLiteral("/setup/region");
  const std::optional<QVariant> result = co_await push_(path, RouteExtra(DirectRegionsParams{current}));
  if (!self || !result || !result->canConvert<QStringList>()) co_return;
  const QStringList chosen = result->toStringList();
  update([&](SetupPageState& s) { s.regions = chosen; });
}

QCoro::Task<void> SetupController::finish() {
  // Untouched regions are passed as none and an empty choice as an empty list, so the service can
  // tell them apart.
  std::optional<std::vector<std::string>> regions;
  if (state().regions) {
    regions.emplace();
    for (const QString& code : *state().regions) regions->push_back(code.toStdString());
  }
  co_await service_->finish(state().interfaceName.toStdString(), regions);
  // Reached only when the service did not throw; after an error the step stays as it was.
  update([](SetupPageState& s) { s.step = SetupStep::complete; });
}

QString SetupController::failureText(const AppLocalizations& l10n, const SetupFailure& failure) {
  if (failure.field() == "interface") return l10n.prototypeChooseInterfaceNotice();
  return appFailureMessage(l10n, std::make_exception_ptr(failure));
}

}  // namespace tovik
