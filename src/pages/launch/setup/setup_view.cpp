/*
 * Draws one setup step as a complete widget tree and replaces that tree when the state, the
 * language or the compact or wide form changes. render() stores the state, and rebuild() reads it
 * back through buildContent() and buildFooter(), so a resize or a language change can redraw
 * without the caller. Clicks travel the other way: a control hands its SetupAction to onAction_,
 * and nothing here changes the state itself. Since a rebuild makes new controls, object names
 * carry the keyboard focus from the old tree to the new one.
 */
#include "pages/launch/setup/setup_view.h"

#include <QApplication>

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/desktop_window/product_mark.h"
#include "pages/launch/setup/setup_widgets.h"
#include "pages/main/app_language.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

QLabel* text(const QString& value, const char* name, TextToken style, ColorRole role,
             Qt::Alignment alignment = Qt::AlignCenter) {
  auto* label = new QLabel(setupDirected(value));
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  label->setAlignment(alignment);
  setTextStyle(label, style);
  setColorRole(label, role);
  return label;
}

// AlignLeading follows the layout direction, so such a text starts at the right edge in a
// right-to-left language.
constexpr Qt::Alignment kStart = Qt::AlignLeading | Qt::AlignVCenter;

// The wide footer: a bar in `card` under a 1 px line in `border`.
class FooterBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const AppPalette& palette = ColorManager::instance().palette();
    painter.fillRect(rect(), palette.card);
    painter.fillRect(QRect(0, 0, width(), 1), palette.border);
  }
};

// `child` as wide as the row allows up to its maximum width, centred.
QWidget* centred(QWidget* child) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Stretch 0 at the sides against 1 for the child gives the child the spare width first; once it
  // reaches its maximum, the sides share the rest. A child limited to 760 px in a row of 1000 px
  // leaves 120 on each side.
  layout->addStretch(0);
  layout->addWidget(child, 1);
  layout->addStretch(0);
  return row;
}

}  // namespace

// The result measures `size` logical pixels at any density: 96 at a ratio of 1.5 is decoded at 144
// pixels, and tagging the pixmap with 1.5 makes Qt lay it out as 96 again.
QPixmap setupProductMark(int size, qreal devicePixelRatio) {
  // Decoded at the pixels the screen shows, so the mark stays sharp on dense screens.
  const int pixels = qRound(size * devicePixelRatio);
  const QImage image = productMarkImage(pixels);
  QPixmap pixmap;
  // With no image the pixmap is transparent but keeps the same size, so the caller's layout
  // doesn't depend on the decoding.
  if (image.isNull()) {
    pixmap = QPixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
  } else {
    pixmap = QPixmap::fromImage(image);
  }
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

// The view stays empty until the first render() or resize. onAction_ is called without a check for
// an empty function, so the caller has to pass a real one.
SetupView::SetupView(ActionHandler onAction, QWidget* parent) : QWidget(parent), onAction_(std::move(onAction)) {
  setObjectName(QStringLiteral("setup-view"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // A language chosen while a step shows redraws it in that language.
  connect(&AppLanguage::instance(), &AppLanguage::changed, this, [this] {
    if (content_) rebuild();
  });
}

void SetupView::render(const SetupPageState& state, bool requiresInterface, std::optional<QString> failureText) {
  state_ = state;
  requiresInterface_ = requiresInterface;
  failureText_ = std::move(failureText);
  rebuild();
}

void SetupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Widths within one form need no new tree. builtCompact_ is empty before the first build, and an
  // empty optional differs from both true and false, so a resize that comes before render() builds
  // too, from the default state.
  if (builtCompact_ != setupIsCompact(event->size().width())) rebuild();
}

// `kind` is the integer value of a SetupActionButton::Kind. A button is enabled only when the
// caller's `enabled` and the state's enables() agree: the finish button passes ready() here and
// still needs the state's consent. Back shows no progress indicator, even as the active action.
QWidget* SetupView::buildButton(const QString& label, SetupAction action, const char* name, bool compact, int kind,
                                bool enabled) {
  const auto k = SetupActionButton::Kind(kind);
  const bool loading = state_.activeAction == action && action != SetupAction::back;
  const TextToken style = k == SetupActionButton::Kind::text ? TextToken::control
                          : compact                          ? TextToken::setupAction
                                                             : TextToken::setupDesktopAction;
  auto* button = new SetupActionButton(label, k, loading, style,
                                       k == SetupActionButton::Kind::text ? 0 : setupMetrics(compact).buttonMinHeight);
  button->setObjectName(QLatin1String(name));
  button->setEnabled(enabled && state_.enables(action));
  connect(button, &QPushButton::clicked, this, [this, action] { onAction_(action); });
  return button;
}

// Stacks the step's own content, the busy line and the failure, in that order. Only the welcome
// and configuration steps have content of their own; another step gets just the feedback.
QWidget* SetupView::buildContent(bool compact) {
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  const SetupPageState& s = state_;
  const SetupMetrics m = setupMetrics(compact);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  if (s.step == SetupStep::welcome) {
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("setup-mark"));
    mark->setPixmap(setupProductMark(96, devicePixelRatioF()));
    mark->setFixedSize(96, 96);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(m.markGap);
    column->addWidget(text(l10n.prototypeWelcome(), "setup-title",
                           compact ? TextToken::setupWelcomeTitle : TextToken::setupDesktopTitle,
                           ColorRole::foreground));
    column->addSpacing(12);
    column->addWidget(text(l10n.prototypeWelcomeSubtitle(), "setup-subtitle",
                           compact ? TextToken::setupSubtitle : TextToken::setupDesktopSubtitle,
                           ColorRole::iconForeground));
    column->addSpacing(m.subtitleGap);
    auto* points = new QWidget;
    points->setObjectName(QStringLiteral("setup-points"));
    // As wide as the widest point, at most 460 px.
    const QFontMetrics pointMetrics(
        AppTypography::font(compact ? AppTypography::setupPoint() : AppTypography::setupDesktopPoint()));
    // A point needs its text plus 23 px for the icon and 12 px for the gap, the same figures
    // makeSetupPoint() uses, and 2 px to spare. A 300 px text asks for 337 px; a 450 px text asks
    // for 487, is held to 460 and wraps. Change the figures in both places together, or a line
    // that should fit may wrap.
    int widest = 0;
    for (const QString& point : {l10n.prototypeNoDataCollection(), l10n.prototypeBringOwnServers()}) {
      widest = std::max(widest, pointMetrics.horizontalAdvance(point) + 23 + 12 + 2);
    }
    points->setFixedWidth(std::min(460, widest));
    auto* pointColumn = new QVBoxLayout(points);
    pointColumn->setContentsMargins(0, 0, 0, 0);
    pointColumn->setSpacing(m.pointSpacing);
    pointColumn->addWidget(makeSetupPoint(KitGlyph::shield, l10n.prototypeNoDataCollection(), compact));
    pointColumn->addWidget(makeSetupPoint(KitGlyph::network, l10n.prototypeBringOwnServers(), compact));
    // Centred by stretches rather than by an alignment, which would give the block its one-line
    // height and clip a wrapped second line.
    column->addWidget(centred(points));
    column->addSpacing(m.linkGap);
    auto* link = new QPushButton(l10n.prototypePrivacyPolicy());
    link->setObjectName(QStringLiteral("setup-privacy-link"));
    setVariant(link, ButtonVariant::text);
    setKitRole(link, KitRole::setupLink);
    setTextStyle(link, TextToken::setupPrivacyLink);
    link->setCursor(Qt::PointingHandCursor);
    // The link always acts, also while an operation runs.
    connect(link, &QPushButton::clicked, this, [this] { onAction_(SetupAction::privacy); });
    column->addWidget(link, 0, Qt::AlignHCenter);
  } else if (s.step == SetupStep::configuration) {
    column->addWidget(text(l10n.prototypeGetReadyToConnect(), "setup-heading",
                           compact ? TextToken::setupTitle : TextToken::setupDesktopTitle, ColorRole::foreground,
                           compact ? kStart : Qt::AlignCenter));
    column->addSpacing(28);
    // `tap` stays empty when the state doesn't allow the action, and SetupRow disables itself on
    // an empty callback. The inner lambda copies `action` because it runs after this function's
    // locals are gone.
    auto row = [&](KitGlyph icon, const QString& title, const QString& detail, SetupAction action, const char* name) {
      std::function<void()> tap;
      if (s.enables(action)) tap = [this, action] { onAction_(action); };
      auto* widget = new SetupRow(icon, title, detail, tap, s.activeAction == action, compact);
      widget->setObjectName(QLatin1String(name));
      return widget;
    };
    if (requiresInterface_) {
      column->addWidget(row(KitGlyph::interface, l10n.prototypeXrayOutboundInterface(),
                            s.interfaceName.isEmpty() ? l10n.prototypeNotSelected() : s.interfaceName,
                            SetupAction::chooseInterface, "setup-interface-row"));
      column->addSpacing(10);
      column->addWidget(text(l10n.prototypeInterfaceSelectionNotice(), "setup-interface-note", TextToken::setupSkipNote,
                             ColorRole::mutedForeground, kStart));
      column->addSpacing(24);
    }
    // There are three cases. Regions not set: the title invites a choice and the skip note follows
    // below. Set but empty: the title says there are no direct regions. Otherwise the first entry
    // alone names the row, with "de" looked up as "DE".
    QString regionTitle = l10n.prototypeChooseCountryRegion();
    if (s.regions && s.regions->isEmpty()) regionTitle = l10n.prototypeNoDirectRegions();
    if (s.regions && !s.regions->isEmpty()) regionTitle = l10n.countryRegionName(s.regions->front().toUpper());
    column->addWidget(row(KitGlyph::globe, regionTitle, l10n.prototypeRegionPurpose(), SetupAction::chooseRegion,
                          "setup-region-row"));
    if (!s.regions) {
      column->addSpacing(10);
      column->addWidget(text(l10n.prototypeRegionSkipNotice(), "setup-region-note", TextToken::setupSkipNote,
                             ColorRole::mutedForeground, kStart));
    }
  }

  if (s.showsProgressLine()) {
    column->addSpacing(20);
    auto* line = new QProgressBar;
    line->setObjectName(QStringLiteral("setup-progress-line"));
    line->setRange(0, 0);
    line->setTextVisible(false);
    line->setFixedHeight(4);
    column->addWidget(line);
  }
  if (failureText_) {
    column->addWidget(makeSetupError(*failureText_));
    // Retry needs a failure in the state as well as a text, and a failure on the "region" field
    // shows its text alone. s.failure has to be tested before field() is read through it.
    if (s.failure && s.failure->field() != "region") {
      column->addWidget(buildButton(l10n.prototypeRetry(), SetupAction::retry, "setup-retry", compact,
                                    int(SetupActionButton::Kind::text), true),
                        0, Qt::AlignLeading);
    }
  }
  return content;
}

// Welcome has one action, the other steps two. The wide form relies on this: it places only
// front() and back(), so a third button would need its own place in the row.
QWidget* SetupView::buildFooter(bool compact) {
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  const SetupPageState& s = state_;
  QList<QPushButton*> actions;
  const int filled = int(SetupActionButton::Kind::filled);
  if (s.step == SetupStep::welcome) {
    actions << static_cast<QPushButton*>(buildButton(l10n.prototypeAgreeAndContinue(), SetupAction::acceptPrivacy,
                                                     "setup-agree", compact, filled, true));
  } else {
    actions << static_cast<QPushButton*>(buildButton(l10n.prototypeBack(), SetupAction::back, "setup-back", compact,
                                                     int(SetupActionButton::Kind::outlined), true));
    actions << static_cast<QPushButton*>(buildButton(l10n.prototypeGoToHome(), SetupAction::finish, "setup-finish",
                                                     compact, filled, s.ready(requiresInterface_)));
  }
  if (compact) {
    auto* bar = new PageActionBar(actions, 14, 1120, 24.0, 16.0);
    bar->setObjectName(QStringLiteral("setup-footer"));
    return bar;
  }
  auto* bar = new FooterBar;
  bar->setObjectName(QStringLiteral("setup-footer"));
  auto* outer = new QHBoxLayout(bar);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  inner->setMaximumWidth(1200);
  inner->setMinimumHeight(80);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(40, 18, 40, 18);
  row->setSpacing(0);
  // The cast holds because buildButton() creates nothing but SetupActionButton. The 210 px are a
  // minimum, so a longer label still widens its own button.
  for (QPushButton* action : actions) static_cast<SetupActionButton*>(action)->setMinimumButtonWidth(210);
  if (actions.size() == 1) {
    row->addStretch(1);
    row->addWidget(actions.front());
  } else {
    row->addWidget(actions.front());
    if (s.step == SetupStep::configuration) {
      // The note takes the room between the two buttons, centred.
      auto* noteLabel = text(l10n.prototypeSetupDoesNotStartVpn(), "setup-footer-note", TextToken::setupStatus,
                             ColorRole::mutedForeground);
      row->addSpacing(16);
      row->addWidget(noteLabel, 1);
      row->addSpacing(16);
    } else {
      row->addStretch(1);
    }
    row->addWidget(actions.back());
  }
  outer->addWidget(inner);
  return bar;
}

// Replaces the whole tree, and the order matters: the scroll offset and the focused name come from
// the old tree, so they are read before it is detached. While the view has no width yet,
// setupIsCompact() gets an empty optional instead of 0.
void SetupView::rebuild() {
  const bool compact = setupIsCompact(width() > 0 ? std::optional<double>(width()) : std::nullopt);
  // The body is keyed by the step: a new step starts at the top, the same step keeps its place.
  int keepScroll = 0;
  // Has to be worked out before builtStep_ and builtCompact_ take their new values below. A change
  // of form counts like a new step, so the body then starts at the top.
  const bool sameStep = scroll_ && builtStep_ == state_.step && builtCompact_ == compact;
  if (sameStep) keepScroll = scroll_->verticalScrollBar()->value();
  // The same step drawn again keeps the keyboard on the control it was on (found by its name).
  QWidget* focused = QApplication::focusWidget();
  // Read before the old tree is hidden, since hiding a focused widget takes the focus from it. A
  // control without an object name gives an empty string and isn't focused again.
  const QString focusedName =
      sameStep && content_ && focused && content_->isAncestorOf(focused) ? focused->objectName() : QString();
  builtCompact_ = compact;
  builtStep_ = state_.step;
  if (content_) {
    // Out of the tree at once, deleted later: the control that asked for this may still be
    // inside its own click handler.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  const SetupPageState& s = state_;
  const bool onWelcome = s.step == SetupStep::welcome;
  content_ = new QWidget;
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const int topInset = setupContentTopInset(s.step, compact);

  if (compact) {
    auto* body = new SetupBody(topInset);
    QVBoxLayout* column = body->column();
    if (onWelcome) {
      column->addWidget(text(QStringLiteral("Tovik"), "setup-brand", TextToken::setupBrand, ColorRole::foreground));
      column->addSpacing(36);
    } else if (s.step == SetupStep::configuration) {
      column->addWidget(new SetupProgress(s.step, true));
      column->addSpacing(48);
    }
    column->addWidget(buildContent(true));
    column->addStretch(1);
    scroll_ = body;
  } else {
    // The wide body: brand at the start, the step indicator (at most 840 px), then the content
    // column (at most 760 px), all in one scrolling column.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("setup-body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(40, 28, 40, 0);
    column->setSpacing(0);
    column->addWidget(
        text(QStringLiteral("Tovik"), "setup-brand", TextToken::setupBrand, ColorRole::foreground, kStart));
    column->addSpacing(10);
    if (s.step == SetupStep::complete) {
      column->addWidget(new QWidget);
    } else {
      auto* progress = new SetupProgress(s.step, false);
      progress->setMaximumWidth(840);
      column->addWidget(centred(progress));
    }
    auto* box = new QWidget;
    box->setMaximumWidth(760);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, topInset, 0, 36);
    boxLayout->addWidget(buildContent(false));
    column->addWidget(centred(box));
    column->addStretch(1);
    scroll->setWidget(inner);
    scroll_ = scroll;
  }
  outer->addWidget(scroll_, 1);
  // The footer sits outside the scroll area, so its buttons stay in sight while the body scrolls.
  // The complete step gets none.
  if (s.step != SetupStep::complete) outer->addWidget(buildFooter(compact));
  layout_->addWidget(content_);
  if (!focusedName.isEmpty()) {
    if (auto* again = content_->findChild<QWidget*>(focusedName); again && again->isEnabled()) again->setFocus();
  }
  if (keepScroll > 0) {
    // The new scroll bar has no range until its contents are laid out, so setting 240 now would be
    // clamped to 0. The zero timer lets the event loop run first; if the new content ends at 180,
    // Qt clamps to that. The scroll area is the timer's context and is held by a QPointer, so
    // another rebuild in between can't leave a dangling pointer.
    QPointer<QScrollArea> scroll(scroll_);
    QTimer::singleShot(0, scroll, [scroll, keepScroll] {
      if (scroll) scroll->verticalScrollBar()->setValue(keepScroll);
    });
  }
}

}  // namespace tovik
