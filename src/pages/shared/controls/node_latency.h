#pragma once

// The latency badge of a server row: the delay in milliseconds or as signal bars, as the event
// bus's latency display says; nothing for a delay that was not measured.

#include <QLabel>
#include <QWidget>

#include "service/shared/event_bus/latency_display.h"

namespace tovik {

class LatencySignalBars : public QWidget {
  Q_OBJECT

 public:
  LatencySignalBars(int bars, QColor active, QColor inactive, QWidget* parent = nullptr);
  int bars() const { return bars_; }
  QSize sizeHint() const override { return {20, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int bars_;
  QColor active_;
  QColor inactive_;
};

class NodeLatency : public QWidget {
  Q_OBJECT

 public:
  NodeLatency(int delay, bool pill, QWidget* parent = nullptr);

  // Shows another delay in place (a list hands its rows from server to server); false when the
  // badge cannot (it or the new delay shows nothing) and a new one is needed.
  bool setDelay(int delay);
  // The display shown now (follows the bus).
  LatencyDisplay display() const { return display_; }
  // The bars drawing in signal-bars mode, else null.
  LatencySignalBars* signal() const { return signal_; }
  // The text in milliseconds mode, else null.
  QLabel* text() const { return text_; }

 private:
  void rebuild(LatencyDisplay display);

  int delay_;
  bool pill_;
  LatencyDisplay display_ = LatencyDisplay::milliseconds;
  bool built_ = false;
  QWidget* content_ = nullptr;
  LatencySignalBars* signal_ = nullptr;
  QLabel* text_ = nullptr;
};

}  // namespace tovik
