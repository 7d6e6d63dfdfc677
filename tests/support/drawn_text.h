#pragma once

// What a widget really draws as text: the widget is painted onto a device whose paint engine
// keeps every text run the toolkit hands it (its string in reading order, its direction, where
// it starts and how wide it is), so a test sees the words where the user sees them, not the
// string it gave the widget.
//
//   const DrawnText drawn = drawnText(label);
//   drawn.lines()          // the runs of each line, top to bottom, left to right
//   drawn.visualLine(0)    // the first line's characters as they stand from left to right

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "support/qt_printers.h"

namespace tovik::test {

struct DrawnRun {
  QPointF origin;  // the run's left end on its baseline, in the widget's coordinates
  qreal width = 0;
  QString text;  // in reading order, as the run's direction reads it
  bool rightToLeft = false;

  qreal left() const { return origin.x(); }
  qreal right() const { return origin.x() + width; }
};

// Bidirectional formatting characters and word joiners, invisible and without a width of their
// own.
inline bool isDirectionControl(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x200E || u == 0x200F || u == 0x061C || u == 0x2060 || (u >= 0x202A && u <= 0x202E) ||
         (u >= 0x2066 && u <= 0x2069);
}

inline QString withoutDirectionControls(const QString& text) {
  QString result;
  for (const QChar c : text) {
    if (!isDirectionControl(c)) result += c;
  }
  return result;
}

class DrawnText {
 public:
  explicit DrawnText(std::vector<DrawnRun> runs) : runs_(std::move(runs)) {}

  std::vector<DrawnRun> runs() const { return runs_; }

  // The runs that show something (not only spaces or formatting characters), by line (same
  // baseline) from top to bottom, each line from left to right.
  std::vector<std::vector<DrawnRun>> lines() const {
    std::map<long, std::vector<DrawnRun>> byBaseline;
    for (const DrawnRun& run : runs_) {
      if (withoutDirectionControls(run.text).trimmed().isEmpty()) continue;
      byBaseline[std::lround(run.origin.y() * 4)].push_back(run);
    }
    std::vector<std::vector<DrawnRun>> result;
    for (auto& [baseline, line] : byBaseline) {
      std::sort(line.begin(), line.end(), [](const DrawnRun& a, const DrawnRun& b) { return a.left() < b.left(); });
      result.push_back(line);
    }
    return result;
  }

  // Line `index` as it stands on the screen, read from left to right: each run's characters in
  // the order they are drawn (a right-to-left run's backwards), formatting characters left out.
  QString visualLine(std::size_t index) const {
    const auto all = lines();
    if (index >= all.size()) return {};
    QString line;
    qreal lastRight = -1e9;
    for (const DrawnRun& run : all[index]) {
      if (!line.isEmpty() && run.left() > lastRight + 0.5) line += QLatin1Char(' ');
      QString text = withoutDirectionControls(run.text);
      if (run.rightToLeft) std::reverse(text.begin(), text.end());
      line += text;
      lastRight = run.right();
    }
    return line;
  }

  QStringList visualLines() const {
    QStringList result;
    for (std::size_t i = 0; i < lines().size(); ++i) result << visualLine(i);
    return result;
  }

 private:
  std::vector<DrawnRun> runs_;
};

namespace detail {

class RunRecordingEngine : public QPaintEngine {
 public:
  RunRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF& origin, const QTextItem& item) override {
    runs.push_back(
        DrawnRun{transform_.map(origin), item.width(), item.text(), bool(item.renderFlags() & QTextItem::RightToLeft)});
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<DrawnRun> runs;

 private:
  QTransform transform_;
};

class RunRecordingDevice : public QPaintDevice {
 public:
  explicit RunRecordingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<DrawnRun> runs() const { return engine_.runs; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
  mutable RunRecordingEngine engine_;
};

}  // namespace detail

// The text runs `widget` draws itself (its children left out unless `withChildren`), in the
// widget's coordinates.
inline DrawnText drawnText(QWidget& widget, bool withChildren = false) {
  detail::RunRecordingDevice device(widget.size().expandedTo(QSize(1, 1)));
  {
    QPainter painter(&device);
    widget.render(&painter, QPoint(), QRegion(),
                  withChildren ? QWidget::RenderFlags(QWidget::DrawChildren) : QWidget::RenderFlags());
  }
  return DrawnText(device.runs());
}

}  // namespace tovik::test
