#pragma once

#include <QCoreApplication>
#include <vector>

#include "service/shared/event_bus/app_event_bus.h"

namespace tovik::test {

// Collects every state the bus delivers; deliveries come from the event loop.
class PublishedStates {
 public:
  explicit PublishedStates(AppEventBus& bus) {
    QObject::connect(&bus, &AppEventBus::stateChanged, &bus,
                     [this](const AppEventBusState& state) { states_.push_back(state); });
  }

  // Delivers what is pending and hands over everything delivered since the last call.
  std::vector<AppEventBusState> take() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return std::exchange(states_, {});
  }

 private:
  std::vector<AppEventBusState> states_;
};

class FakeBranding : public BrandStateSource {
 public:
  BrandState current;
  BrandState brandState() const override { return current; }
};

}  // namespace tovik::test
