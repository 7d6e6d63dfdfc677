#pragma once

// One stored server as a row: its flag, name, description, whether it carries the connection,
// its last latency and, after a failed probe, the failure panel. One click chooses the server;
// a second click within 350 ms runs the row's connect action (the home list's), else chooses
// again. A row that cannot be chosen opens its menu instead. The row has no logic of its own:
// its facts come from the screen's servers holder, which it reads again on every `refresh`.

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <optional>

#include "core/db/core_config_row.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/style_roles.h"
#include "pages/theme/zoro_colors.h"
#include "service/connect/runtime/connection_runtime.h"
#include "service/shared/event_bus/ping_batch_result.h"

class QHBoxLayout;
class QVBoxLayout;

namespace tovik {

class ServersController;
class NodeLatency;

struct ServerRowOptions {
  bool showDivider = false;
  bool showMenu = false;
  bool compact = false;
  bool dense = false;
};

// What the row shows; a row redraws only when this changes.
struct ServerRowFacts {
  QString name;
  QString icon;
  QString description;
  int delay = 0;
  bool running = false;
  bool chosen = false;
  bool choosable = false;
  bool exitConflict = false;
  bool busy = false;
  bool selecting = false;
  bool serverBusy = false;
  std::optional<QString> pingFailure;  // the failed probe's user text
  ZoroColors brand;                    // the provider's colours, when the row's own source is branded
  bool operator==(const ServerRowFacts&) const = default;
};

// The row's minimum height: 62, compact 44, compact and dense 36.
int serverRowMinimumHeight(bool compact, bool dense);

class ServerNodeRow : public QFrame {
  Q_OBJECT

 public:
  using Clock = std::function<RuntimeTime()>;
  using Connect = std::function<void(const CoreConfigData&)>;

  ServerNodeRow(ServersController& controller, CoreConfigData server, ServerRowOptions options, Connect onConnect = {},
                Clock now = {}, QWidget* parent = nullptr);

  // Reads the holder's facts for this row (and a new stored row) and redraws when they changed.
  void refresh(const CoreConfigData& server, const std::optional<PingBatchResult>& pingFailure);
  const CoreConfigData& server() const { return server_; }
  const ServerRowFacts& facts() const { return facts_; }

  // A click on the row, as a user's click handles it.
  void click();

  // The icon's card and the chevron are painted by the row rather than held in labels: a list
  // makes rows as they come into sight, and every widget a row holds is one more to style.
  // Where the card sits (empty while the spinner turns in its place).
  QRect iconRect() const;
  // The font the icon's text (a name's leading flag) is drawn in: the row's own, falling back to
  // the application's flag font rather than the system's whole colour emoji font, which a window
  // of flags would otherwise keep loaded.
  QFont iconFont() const;
  // Where the chevron sits (empty when the row shows none).
  QRect chevronRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void draw();
  // The parts every row shows are made with it; the ones only some rows need (the spinner while
  // the row's choice is applied, the conflict line, the connected badge, the failure panel) are
  // made the first time the row shows them: most rows never do, and every part made for a row in
  // sight costs a style pass when it is made.
  void showSpinner(bool shown);
  void showConflict(bool shown);
  void showRunning(bool shown);
  void showFailure(const std::optional<QString>& failure);
  void showChevron(bool shown);

  ServersController& controller_;
  CoreConfigData server_;
  ServerRowOptions options_;
  Connect onConnect_;
  Clock now_;
  std::optional<RuntimeTime> lastClick_;
  ServerRowFacts facts_;
  bool drawn_ = false;

  // What the row drew last, so a redraw makes again only what changed.
  struct GlyphKey {
    KitGlyph glyph;
    QColor color;
    qreal ratio = 1;
    bool mirrored = false;
    bool operator==(const GlyphKey&) const = default;
  };
  std::optional<GlyphKey> iconGlyph_;
  std::optional<GlyphKey> chevronGlyph_;
  std::optional<ColorRole> nameRole_;
  std::optional<int> latencyDelay_;
  std::optional<bool> spinnerShown_;

  QHBoxLayout* line_ = nullptr;
  QVBoxLayout* texts_ = nullptr;
  QHBoxLayout* badge_ = nullptr;
  QHBoxLayout* latencyBox_ = nullptr;
  // Layout places for what the row paints itself.
  class PaintedSlot;
  PaintedSlot* iconSlot_ = nullptr;
  PaintedSlot* chevronSlot_ = nullptr;
  QPixmap iconGlyphPicture_;
  QPixmap chevronPicture_;
  QWidget* spinnerSlot_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* conflict_ = nullptr;
  QLabel* running_ = nullptr;
  KitGlyphView* runningMark_ = nullptr;
  QPointer<NodeLatency> latency_;
  QToolButton* menu_ = nullptr;
  QWidget* failurePanel_ = nullptr;
  QToolButton* failureTitle_ = nullptr;
  QLabel* failureText_ = nullptr;
};

}  // namespace tovik
