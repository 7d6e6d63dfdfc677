#pragma once

// The message bar of the routing-data pages: a result line at the bottom of the page that stays
// four seconds (longer than a toast), shown again for every new message of the holder.

#include <QLabel>
#include <QString>
#include <QTimer>
#include <optional>

namespace tovik {

class GeoDataMessageBar : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kShownMilliseconds = 4000;

  explicit GeoDataMessageBar(QWidget* parent = nullptr);
  // Shows `message` when `serial` differs from the last one shown.
  void follow(const std::optional<QString>& message, int serial);
  const QTimer& timer() const { return timer_; }

 private:
  QTimer timer_;
  int shownSerial_ = 0;
};

}  // namespace tovik
