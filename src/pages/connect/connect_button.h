#pragma once

// The connect button inside its glow and ring: its face follows the status (connected or not),
// its content is the power icon (a spinner while busy) with the status, the elapsed clock, the
// server name and the secondary action fitted into the circle. The clock ticks once a second,
// only while the button shows a connection and is visible.

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/connect/connect_button_inks.h"
#include "pages/connect/connect_button_rules.h"

namespace tovik {

class ConnectButton : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<RuntimeTime()>;

  explicit ConnectButton(QWidget* parent = nullptr, Clock now = {});

  void setStatus(const ConnectButtonStatus& status);
  // scalePercent: the size setting; wide: the window's layout.
  void setLayout(int scalePercent, bool wide);

  const ConnectButtonStatus& status() const { return status_; }
  const ConnectButtonSizes& sizes() const { return sizes_; }
  // The clock text now, none unless connected.
  std::optional<QString> clockText() const;
  bool clockTicking() const { return tick_.isActive(); }
  // The colours drawn now: the theme's, or the provider's made readable.
  ConnectButtonInks inks() const;
  // Where the busy indicator's arc starts now, in degrees; it turns while busy and shown.
  int spinAngle() const { return spinAngle_; }
  bool spinning() const { return spin_.isActive(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void pressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  // Takes the sizes of the current scale, layout and status.
  void takeSizes();
  void syncClock();
  bool insideFace(const QPointF& point) const;
  // The button's still layers: glow, ring, shadow and face.
  void paintFace(class QPainter& painter, const ConnectButtonInks& inks) const;

  Clock now_;
  ConnectButtonStatus status_;
  ConnectButtonSizes sizes_;
  int scale_ = 100;
  bool wide_ = false;
  bool down_ = false;
  // What the face picture was made for.
  struct FaceKey {
    QSize size;
    qreal ratio = 1;
    ConnectButtonSizes sizes;
    QRgb primary = 0;
    bool dark = false;
    bool connected = false;
    ConnectButtonInks inks;
    bool operator==(const FaceKey&) const = default;
  };
  std::optional<FaceKey> faceKey_;
  QPixmap face_;
  QTimer tick_;
  QTimer spin_;
  int spinAngle_ = 0;
};

}  // namespace tovik
