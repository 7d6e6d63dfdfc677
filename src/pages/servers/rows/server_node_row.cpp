#include "pages/servers/rows/server_node_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/servers/rows/brand_inks.h"
#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/controls/node_latency.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/start_aligned_label.h"
#include "pages/shared/start_end_margins.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

RuntimeTime systemNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QLabel* rowLabel(TextToken textStyle, ColorRole colorRole) {
  // A Latin name in a right-to-left window still starts next to the row's icon.
  auto* label = new StartAlignedLabel;
  setTextRoles(label, textStyle, colorRole);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The card-coloured box a row paints under its icon.
QPixmap serverRowIconCard(QSize size, qreal ratio, const AppPalette& palette) {
  // A card's surface ringed with the border, its corners rounded as the kit's cards are: drawn
  // once for the theme and the screen's pixel ratio and shared by every row, as a list paints a
  // screenful of rows at each scroll step.
  struct Card {
    QColor surface;
    QColor border;
    QSize size;
    qreal ratio = 0;
    QPixmap pixmap;
  };
  static Card card;
  if (card.surface != palette.card || card.border != palette.border || card.size != size || card.ratio != ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.card);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.end();
    card = {palette.card, palette.border, size, ratio, pixmap};
  }
  return card.pixmap;
}

// Where `size` sits in `slot`: centred across it, as the line places a fixed-size widget.
QRect centredIn(const QRect& slot, QSize size) {
  return {slot.x() + (slot.width() - size.width()) / 2, slot.y() + (slot.height() - size.height()) / 2,
          size.width(), size.height()};
}

}  // namespace

// A fixed-size place in the row's line for a part the row paints itself. Unlike a plain spacer it
// is spaced from its neighbours as a widget is, and while hidden it takes no room, as a hidden
// widget takes none.
class ServerNodeRow::PaintedSlot : public QSpacerItem {
 public:
  explicit PaintedSlot(QSize size)
      : QSpacerItem(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed), size_(size) {}

  bool isEmpty() const override { return hidden_; }
  // Answers whether it changed; the owner then lays its line out again.
  bool setHidden(bool hidden) {
    if (hidden_ == hidden) return false;
    hidden_ = hidden;
    const QSize size = hidden ? QSize(0, 0) : size_;
    changeSize(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed);
    return true;
  }
  QSize partSize() const { return size_; }
  QRect box() const { return hidden_ ? QRect() : centredIn(geometry(), size_); }

 private:
  QSize size_;
  bool hidden_ = false;
};

int serverRowMinimumHeight(bool compact, bool dense) {
  if (!compact) return 62;
  return dense ? 36 : 44;
}

ServerNodeRow::ServerNodeRow(ServersController& controller, CoreConfigData server, ServerRowOptions options,
                             Connect onConnect, Clock now, QWidget* parent)
    : QFrame(parent),
      controller_(controller),
      server_(std::move(server)),
      options_(options),
      onConnect_(std::move(onConnect)),
      now_(now ? std::move(now) : systemNow) {
  setObjectName(QStringLiteral("server-row-") + QString::number(server_.id));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // One of the servers to choose from; a press is a click (twice in quick succession connects).
  setAccessibleControl(this, AccessibleControl::choice([this] { click(); }, [this] { return facts_.chosen; }));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  line_ = new QHBoxLayout;
  // In place before its margins are set: they follow the row's direction.
  column->addLayout(line_);
  const int vertical = options_.compact ? (options_.dense ? 2 : 6) : 10;
  setStartEndMargins(line_, 12, vertical, options_.showMenu ? 0 : 10, vertical);
  line_->setSpacing(10);
  // The line is never lower than the row's minimum height, whatever its texts need.
  line_->addStrut(serverRowMinimumHeight(options_.compact, options_.dense) - 2 * vertical);

  // The row's parts sit straight in its layouts, without wrapper widgets: a list makes rows as
  // they come into sight, and each widget made is one more to style. The parts that few rows show
  // (the choosing spinner, the exit conflict, the connected badge, the failed probe's panel) are
  // made the first time the row shows them.
  iconSlot_ = new PaintedSlot(QSize(28, 20));
  line_->addItem(iconSlot_);

  texts_ = new QVBoxLayout;
  texts_->setSpacing(1);
  name_ = rowLabel(TextToken::serverNodeTitle, ColorRole::foreground);
  name_->setMinimumWidth(40);
  nameRole_ = ColorRole::foreground;
  description_ = rowLabel(TextToken::metadata, ColorRole::mutedForeground);
  texts_->addWidget(name_);
  texts_->addWidget(description_);
  line_->addLayout(texts_, 1);

  badge_ = new QHBoxLayout;
  badge_->setSpacing(4);
  line_->addLayout(badge_);
  // A compact row never shows the chevron.
  if (!options_.compact) {
    chevronSlot_ = new PaintedSlot(QSize(16, 16));
    line_->addItem(chevronSlot_);
  }
  latencyBox_ = new QHBoxLayout;
  latencyBox_->setContentsMargins(0, 0, 0, 0);
  line_->addLayout(latencyBox_);
  if (options_.showMenu) {
    menu_ = new QToolButton;
    menu_->setObjectName(QStringLiteral("server-menu-") + QString::number(server_.id));
    menu_->setFixedSize(42, 42);
    menu_->setIconSize(QSize(18, 18));
    menu_->setIcon(kitThemeIcon(KitGlyph::more, &AppPalette::mutedForeground));
    menu_->setAutoRaise(true);
    connect(menu_, &QToolButton::clicked, this,
            [this] { launch(this, QStringLiteral("Server menu"), controller_.openServerMenu(server_)); });
    line_->addWidget(menu_);
  }
  refresh(server_, std::nullopt);
}

void ServerNodeRow::refresh(const CoreConfigData& server, const std::optional<PingBatchResult>& pingFailure) {
  if (server.id != server_.id) {
    // A list that reuses its rows hands this one another server: a click on the previous server
    // is no first half of a double click on this one.
    lastClick_.reset();
    setObjectName(QStringLiteral("server-row-") + QString::number(server.id));
    if (menu_) menu_->setObjectName(QStringLiteral("server-menu-") + QString::number(server.id));
    if (failureText_)
      failureText_->setObjectName(QStringLiteral("server-ping-diagnostic-") + QString::number(server.id));
  }
  server_ = server;
  const ServerLabels labels = controller_.labels();
  ServerRowFacts facts;
  facts.name = labels.serverName(server_);
  facts.icon = labels.serverIcon(server_);
  facts.description = labels.serverDescription(server_);
  facts.delay = static_cast<int>(server_.delay);
  facts.running = controller_.runningEntries().contains(server_.id);
  facts.chosen = controller_.chosen(server_);
  facts.choosable = controller_.canChoose(server_);
  facts.exitConflict = controller_.exitConflict(server_);
  facts.busy = controller_.busy();
  facts.selecting = controller_.selectingGroup(ServerSelection::server(server_.id));
  facts.serverBusy = controller_.serverBusy(server_);
  facts.brand = ZoroAppearance::instance().forSource(server_.subId != 0 ? std::optional(server_.subId) : std::nullopt);
  if (pingFailure && server_.type == QLatin1String("outbound")) {
    facts.pingFailure = appFailureMessage(controller_.texts(),
                                          std::make_exception_ptr(std::runtime_error(pingFailure->error.toStdString())),
                                          controller_.texts().prototypeSpeedTest());
  }
  // Whether the holder is busy (a choice being applied, the connection changing) decides only
  // what a click does, and draws nothing: a click makes the holder busy and free again, and
  // redrawing every row in sight for it held up the window twice per click.
  ServerRowFacts look = facts;
  look.busy = facts_.busy;
  if (drawn_ && look == facts_) {
    facts_.busy = facts.busy;
    return;
  }
  const bool newFailure = facts.pingFailure != facts_.pingFailure;
  facts_ = std::move(facts);
  draw();
  if (newFailure && failureTitle_) failureTitle_->setChecked(false);
}

void ServerNodeRow::draw() {
  drawn_ = true;
  const AppLocalizations& texts = controller_.texts();
  const bool highlighted = facts_.running || facts_.chosen;
  // Asked of the window once: a list binds a screenful of rows at each scroll step.
  const qreal ratio = devicePixelRatioF();
  showSpinner(facts_.selecting);
  // A list hands rows on to other servers at every scroll step: what a server does not change
  // (the glyphs, the name's style, the latency badge) is made again only when it differs.
  if (facts_.icon.isEmpty()) {
    const GlyphKey key{KitGlyph::server, ColorManager::instance().palette().mutedForeground, ratio, false};
    if (iconGlyph_ != key) {
      iconGlyphPicture_ = kitGlyph(key.glyph, 14, key.color, key.ratio);
      iconGlyph_ = key;
    }
  }
  setKitValue(name_, facts_.name);
  const ColorRole nameRole = highlighted ? ColorRole::primary : ColorRole::foreground;
  if (nameRole_ != nameRole) {
    setColorRole(name_, nameRole);
    nameRole_ = nameRole;
  }
  // A branded row takes the provider's inks, readable on its background; others the theme's.
  const ServerRowInks inks = serverRowInks(facts_.brand, ColorManager::instance().palette(), highlighted);
  setInk(name_, facts_.brand.active() ? std::optional(inks.title) : std::nullopt);
  setInk(description_, facts_.brand.active() ? std::optional(inks.subtitle) : std::nullopt);
  setKitText(description_, facts_.description);
  description_->setVisible(!facts_.description.isEmpty());
  showConflict(facts_.exitConflict);
  showRunning(facts_.running);
  // Asked of the facts, not of the label: a row not yet shown has no part visible.
  const bool chevron = chevronSlot_ != nullptr && !facts_.running;
  showChevron(chevron);
  if (chevron) {
    const GlyphKey key{KitGlyph::chevron, inks.chevron, ratio, layoutDirection() == Qt::RightToLeft};
    if (chevronGlyph_ != key) {
      chevronPicture_ = kitGlyph(key.glyph, 16, key.color, key.ratio, key.mirrored);
      chevronGlyph_ = key;
    }
  }
  const bool measured = measuredDelay(facts_.delay);
  const std::optional<int> badge = measured ? std::optional(facts_.delay) : std::nullopt;
  if (badge != latencyDelay_ || (badge && !latency_)) {
    // The badge shows the new delay in place where it can: a reused row keeps its widgets.
    if (measured && !(latency_ && latency_->setDelay(facts_.delay))) {
      if (latency_) latency_->deleteLater();
      latency_ = new NodeLatency(facts_.delay, !options_.compact);
      latencyBox_->addWidget(latency_);
    }
    latencyDelay_ = badge;
  }
  if (latency_) latency_->setVisible(measured);
  if (menu_) {
    menu_->setEnabled(!facts_.serverBusy);
    const QString tip = texts.prototypeMoreActions() + QStringLiteral(": ") + facts_.name;
    setKitToolTip(menu_, texts.prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(facts_.name));
    menu_->setAccessibleName(tip);
  }
  showFailure(facts_.pingFailure);
  // A row that cannot be chosen is dimmed; it opens its menu when clicked.
  if (!facts_.choosable) {
    if (!graphicsEffect()) {
      auto* dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(0.65);
      setGraphicsEffect(dim);
    }
  } else if (graphicsEffect()) {
    setGraphicsEffect(nullptr);
  }
  // Each of these tells the accessibility layer even when the text is the same.
  if (accessibleName() != facts_.name) setAccessibleName(facts_.name);
  const QString description = facts_.chosen ? texts.prototypeCurrentSelection() : QString();
  if (accessibleDescription() != description) setAccessibleDescription(description);
  update();
}

void ServerNodeRow::showSpinner(bool shown) {
  // Only a change: a list binds its rows again at every scroll step, and most never spin. (Kept
  // here, not asked of the parts: a row not yet shown has no part visible.)
  if (spinnerShown_ == shown) return;
  spinnerShown_ = shown;
  if (shown && !spinnerSlot_) {
    // The spinner turns where the icon box was, in a slot as large, so nothing beside it moves.
    spinnerSlot_ = new QWidget;
    spinnerSlot_->setFixedSize(iconSlot_->partSize());
    auto* centre = new QHBoxLayout(spinnerSlot_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new ButtonProgressIndicator(12), 0, Qt::AlignCenter);
    line_->insertWidget(line_->indexOf(iconSlot_) + 1, spinnerSlot_);
  }
  if (spinnerSlot_) spinnerSlot_->setVisible(shown);
  if (iconSlot_->setHidden(shown)) line_->invalidate();
}

void ServerNodeRow::showChevron(bool shown) {
  if (chevronSlot_ && chevronSlot_->setHidden(!shown)) line_->invalidate();
}

QRect ServerNodeRow::iconRect() const { return iconSlot_->box(); }

QFont ServerNodeRow::iconFont() const {
  QFont iconFont = font();
  iconFont.setFamilies(iconFont.families() + AppFontFamily::emojiFallback());
  return iconFont;
}

QRect ServerNodeRow::chevronRect() const { return chevronSlot_ ? chevronSlot_->box() : QRect(); }

void ServerNodeRow::showConflict(bool shown) {
  if (shown && !conflict_) {
    conflict_ = rowLabel(TextToken::metadata, ColorRole::mutedForeground);
    conflict_->setWordWrap(true);
    texts_->addWidget(conflict_);
  }
  if (!conflict_) return;
  if (shown) setKitText(conflict_, controller_.texts().prototypeFinalExitEntryConflict());
  conflict_->setVisible(shown);
}

void ServerNodeRow::showRunning(bool shown) {
  if (shown && !running_) {
    running_ = rowLabel(TextToken::serverConnectedBadge, ColorRole::primary);
    // The connected badge leads with the kit's check mark, 4 px before its word.
    runningMark_ = new KitGlyphView(KitGlyph::check, 14, &AppPalette::primary);
    badge_->addWidget(runningMark_, 0, Qt::AlignVCenter);
    badge_->addWidget(running_);
  }
  if (!running_) return;
  if (shown) setKitText(running_, controller_.texts().prototypeConnected());
  running_->setVisible(shown);
  runningMark_->setVisible(shown);
}

void ServerNodeRow::showFailure(const std::optional<QString>& failure) {
  if (failure && !failurePanel_) {
    failurePanel_ = new QWidget;
    auto* panel = new QVBoxLayout(failurePanel_);
    setStartEndMargins(panel, 50, 0, 12, 8);
    failureTitle_ = new QToolButton;
    failureTitle_->setCheckable(true);
    failureTitle_->setAutoRaise(true);
    failureTitle_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setTextRoles(failureTitle_, TextToken::metadata, ColorRole::destructive);
    failureText_ = rowLabel(TextToken::metadata, ColorRole::destructive);
    failureText_->setWordWrap(true);
    failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureText_->setObjectName(QStringLiteral("server-ping-diagnostic-") + QString::number(server_.id));
    failureText_->hide();
    connect(failureTitle_, &QToolButton::toggled, failureText_, &QWidget::setVisible);
    panel->addWidget(failureTitle_, 0, Qt::AlignLeading);
    panel->addWidget(failureText_);
    layout()->addWidget(failurePanel_);
  }
  if (!failurePanel_) return;
  failurePanel_->setVisible(failure.has_value());
  if (failure) {
    const AppLocalizations& texts = controller_.texts();
    setKitText(failureTitle_, texts.prototypeSpeedTest() + QStringLiteral(" · ") + texts.resultFailed());
    setKitText(failureText_, *failure);
  }
}

void ServerNodeRow::click() {
  if (facts_.exitConflict) return;
  if (facts_.busy) {
    // Busy rows ignore taps, except the second half of a double click on this row while its own
    // first tap's choice is still being applied: a quick double click would otherwise be lost.
    // The connect action waits for that choice before it connects.
    if (!facts_.selecting || !onConnect_ || !isDoubleClick(lastClick_, now_())) return;
    lastClick_.reset();
    onConnect_(server_);
    return;
  }
  if (!facts_.choosable) {
    launch(this, QStringLiteral("Server menu"), controller_.openServerMenu(server_));
    return;
  }
  const RuntimeTime now = now_();
  const bool twice = isDoubleClick(lastClick_, now);
  lastClick_ = twice ? std::nullopt : std::optional<RuntimeTime>(now);
  if (twice && onConnect_) {
    onConnect_(server_);
    return;
  }
  controller_.chooseRow(server_);
}

void ServerNodeRow::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (failurePanel_ && failurePanel_->isVisible() && failurePanel_->geometry().contains(event->position().toPoint()))
    return;
  click();
}

void ServerNodeRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    click();
    return;
  }
  QFrame::keyPressEvent(event);
}

void ServerNodeRow::paintEvent(QPaintEvent* event) {
  const AppPalette& p = ColorManager::instance().palette();
  QPainter painter(this);
  const bool highlighted = facts_.running || facts_.chosen;
  const ServerRowInks inks = serverRowInks(facts_.brand, p, highlighted);
  painter.fillRect(rect(), inks.background);
  if (const QRect icon = iconRect(); !icon.isEmpty()) {
    painter.drawPixmap(icon.topLeft(), serverRowIconCard(icon.size(), devicePixelRatioF(), p));
    if (facts_.icon.isEmpty()) {
      painter.drawPixmap(centredIn(icon, iconGlyphPicture_.deviceIndependentSize().toSize()).topLeft(),
                         iconGlyphPicture_);
    } else {
      painter.save();
      painter.setClipRect(icon);
      painter.setFont(iconFont());
      painter.setPen(p.foreground);
      painter.drawText(icon, Qt::AlignCenter, facts_.icon);
      painter.restore();
    }
  }
  if (const QRect chevron = chevronRect(); !chevron.isEmpty()) {
    painter.drawPixmap(centredIn(chevron, chevronPicture_.deviceIndependentSize().toSize()).topLeft(),
                       chevronPicture_);
  }
  if (hasFocus()) {
    painter.setPen(QPen(p.ring, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  if (options_.showDivider) {
    painter.setPen(QPen(p.border, 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }
  // The row draws no frame of its own; asking the style for none is a share of every row's paint.
  if (frameShape() != QFrame::NoFrame) QFrame::paintEvent(event);
}

}  // namespace tovik
