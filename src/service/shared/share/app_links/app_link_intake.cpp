/*
 * Passes links from the source to the dispatcher and keeps a launch link that arrives on both
 * paths from being handled twice. The streaming path remembers its first link and the launch path
 * remembers the link it passed on; whichever comes second compares with the other's memory.
 */
#include "service/shared/share/app_links/app_link_intake.h"

#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "service/shared/share/app_links/app_link_source.h"

namespace tovik {

namespace {

std::shared_ptr<AppLinkIntake>& processIntake() {
  static std::shared_ptr<AppLinkIntake> intake;
  return intake;
}

}  // namespace

AppLinkIntake& AppLinkIntake::instance() {
  auto& intake = processIntake();
  if (!intake) throw StateError("The link intake is not set up");
  return *intake;
}

void AppLinkIntake::setInstance(std::shared_ptr<AppLinkIntake> intake) { processIntake() = std::move(intake); }

AppLinkIntake::AppLinkIntake(AppLinkSource& source, TovikLinkDispatcher::Dependencies dependencies)
    : source_(source), dispatcher_(std::move(dependencies)) {}

AppLinkIntake::~AppLinkIntake() {
  if (listening_) source_.listen({});
}

void AppLinkIntake::startAppLinks() {
  if (listening_) return;
  listening_ = true;
  // The source may hand over kept links inside this call, so streamed() can run before listen()
  // returns.
  source_.listen([this](const QString& link) { streamed(link); });
}

// Only the first delivered link is compared with the launch link. The same text delivered later is
// a new request and is passed on.
void AppLinkIntake::streamed(const QString& link) {
  if (!streamDelivered_) {
    streamDelivered_ = true;
    firstStreamed_ = link;
    if (launchLink_ && *launchLink_ == link) return;  // the launch link, handled already
  }
  passOn(link);
}

void AppLinkIntake::passOn(const QString& link) {
  // Runs on its own; receive() reports nothing but failures of the dispatcher itself.
  QCoro::Task<void> receiving = dispatcher_.receive(link);
  Q_UNUSED(receiving);
}

QCoro::Task<void> AppLinkIntake::captureInitialLink() {
  try {
    const std::optional<QString> launch = source_.launchLink();
    // The check of launchLink_ makes a second call pass nothing on again.
    if (launch && (!streamDelivered_ || firstStreamed_ != launch) && !launchLink_) {
      launchLink_ = launch;
      passOn(*launch);
    }
    co_await dispatcher_.received();
  } catch (...) {
    // A launch link that cannot be handled must not stop the start-up.
    logHandledFailure("Launch link intake");
  }
}

QCoro::Task<void> AppLinkIntake::init() {
  startAppLinks();
  co_await dispatcher_.received();
}

void AppLinkIntake::dispose() {
  dispatcher_.detach();
  if (listening_) source_.listen({});
  listening_ = false;
}

}  // namespace tovik
