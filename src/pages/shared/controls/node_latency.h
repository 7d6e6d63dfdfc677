#pragma once

// The latency badge of a server row: the delay in milliseconds or as signal bars, as the event
// bus's latency display says; nothing for a delay that was not measured.
//
// In milliseconds the badge paints its capsule and its value itself, in the value's colour read
// from the theme at each paint: a list hands its rows from server to server at every scroll
// step, and a label with a style sheet of its own for the colour was styled again whenever the
// colour changed, at a cost that grew with every row coming into sight.

#include <QColor>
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
  // The value drawn in milliseconds mode ("120 ms"), else empty.
  QString value() const;
  // The colour the value is drawn in.
  QColor ink() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild(LatencyDisplay display);
  // The tooltip and the name a screen reader reads, for the value shown now.
  void describe();
  // The capsule (or the bare value) centred in the badge.
  QRect box() const;
  QSize contentSize() const;
  QMargins padding() const;

  int delay_;
  bool pill_;
  LatencyDisplay display_ = LatencyDisplay::milliseconds;
  QString value_;
  // The value's drawn size in the badge's font, measured once per value and font.
  mutable QSize valueSize_;
  LatencySignalBars* signal_ = nullptr;
};

}  // namespace tovik
