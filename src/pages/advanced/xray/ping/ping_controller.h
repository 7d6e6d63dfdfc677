#pragma once

// The holder of the speed test page: the probe preset or custom address, the time-out of one
// probe and how lists show latencies; nothing is stored until Save, which checks the custom
// address first.

#include <QString>
#include <optional>

#include "pages/shared/page_cubit.h"
#include "service/shared/event_bus/latency_display.h"
#include "service/shared/ping/ping_state.h"

namespace tovik {

class AppEventBus;
class PreferencesKey;

struct PingPageState {
  PingState pingState;
  LatencyDisplay latencyDisplay = LatencyDisplay::milliseconds;
  bool loading = true;
  bool loaded = false;
  bool saving = false;
  std::optional<QString> error;
  bool invalidUrl = false;
  // The custom address field's text, set by a load; and a request to reveal the field.
  QString urlField;
  int urlFieldSerial = 0;
  int revealSerial = 0;

  bool operator==(const PingPageState& o) const {
    return pingState.timeout == o.pingState.timeout && pingState.url == o.pingState.url &&
           pingState.customUrl == o.pingState.customUrl && latencyDisplay == o.latencyDisplay && loading == o.loading &&
           loaded == o.loaded && saving == o.saving && error == o.error && invalidUrl == o.invalidUrl &&
           urlField == o.urlField && urlFieldSerial == o.urlFieldSerial && revealSerial == o.revealSerial;
  }
};

class PingController : public PageCubit<PingPageState> {
  Q_OBJECT

 public:
  PingController(PreferencesKey& preferences, AppEventBus& bus, PageUi& ui);

  QCoro::Task<void> load();
  void updateUrl(const QString& identifier);
  void updateTimeout(double seconds);
  void updateLatencyDisplay(LatencyDisplay display);
  // The custom address field's text as the user edits it.
  void urlChanged(const QString& text);
  QCoro::Task<void> save();

 private:
  PreferencesKey& preferences_;
  AppEventBus& bus_;
  QString urlText_;
};

}  // namespace tovik
