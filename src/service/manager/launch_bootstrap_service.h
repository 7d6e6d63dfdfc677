#pragma once

// What the splash screen runs before the application opens: the theme with the provider's
// branding, the privacy and first-run marks (this desktop build opens no first-run wizard from
// the splash), and the device identifier. The application always opens on the connect page.

#include <QCoroTask>

namespace tovik {

class AppEventBus;
class BrandStateSource;
class PreferencesKey;

enum class LaunchDestination { connect };

class LaunchBootstrapService {
 public:
  LaunchBootstrapService(BrandStateSource& branding, AppEventBus& bus, PreferencesKey& preferences)
      : branding_(branding), bus_(bus), preferences_(preferences) {}

  QCoro::Task<LaunchDestination> resolveDestination();

 private:
  BrandStateSource& branding_;
  AppEventBus& bus_;
  PreferencesKey& preferences_;
};

}  // namespace tovik
