/*
 * Provides the widgets that frame a page and keeps them in step with the window, the language and
 * the theme. The app bar knows nothing of navigation itself: it asks one shared set of hooks which
 * page it may close and where settings open, when it is shown and, for settings, also when the
 * window is resized. The action bar rebuilds its button row when the compact form changes and
 * otherwise only shifts its margins to match a followed column. The empty states share the label
 * and restore button helpers, and the help button opens its entries through showAppDialog.
 */
#include "pages/shared/chrome/page_chrome.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "pages/shared/app_dialog.h"
#include "pages/shared/chrome/page_chrome_rules.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/page_focus.h"
#include "pages/shared/start_aligned_label.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// One set of hooks serves all bars and restore buttons. It is made on first use, and its functions
// are empty until setShortcutHooks runs, so callers test a hook before they call it.
PageAppBar::ShortcutHooks& hooks() {
  static PageAppBar::ShortcutHooks h;
  return h;
}

// The label is made without a parent; the layout it is added to gives it one.
QLabel* styled(const QString& text, TextToken style, ColorRole role) {
  auto* label = new QLabel;
  setKitText(label, text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  setTextStyle(label, style);
  setColorRole(label, role);
  return label;
}

// The hook is looked up at the click and not when the button is made, so hooks set later still
// work. The owner is both the page handed to the hook and the context of the connection, which
// ends when the owner is destroyed.
QPushButton* makeRestoreButton(QWidget* owner) {
  auto* button = new QPushButton;
  setKitText(button, KitLocalizations::current().backupRestoreFrom());
  onKitTextsChanged(button, [button] { setKitText(button, KitLocalizations::current().backupRestoreFrom()); });
  button->setObjectName(QStringLiteral("restore-backup"));
  setVariant(button, ButtonVariant::outline);
  QObject::connect(button, &QPushButton::clicked, owner, [owner] {
    if (hooks().openBackup) hooks().openBackup(owner);
  });
  return button;
}

// The dashed frame of an empty state.
class DashedFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The palette is read on each paint, so a repaint after a change of theme picks up the new
  // border colour.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintDashedBorder(painter, rect(), 8, QPen(ColorManager::instance().palette().borderStrong, 1));
  }
};

}  // namespace

// Replaces the whole set, so a function left empty in it switches that feature off. Bars already
// on screen are not told: Back follows at the next show, the shortcut also at a resize of the
// window or a call of refreshShortcut.
void PageAppBar::setShortcutHooks(ShortcutHooks h) { hooks() = std::move(h); }
const PageAppBar::ShortcutHooks& PageAppBar::shortcutHooks() { return hooks(); }

// Lays out, from the start: the leading widget or the bar's own Back, the title, the actions, the
// trailing widget. With a leading widget back_ stays null, and refreshBack then returns at once,
// so Escape is not bound either.
PageAppBar::PageAppBar(QString title, QList<QWidget*> actions, QWidget* trailing, QWidget* leading, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("page-app-bar"));
  setKitRole(this, KitRole::appBar);
  // A QWidget subclass does not paint a style sheet's background without this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(this);
  const int spacing = AppTheme::appBarTitleSpacing(false);
  row->setContentsMargins(spacing, 12, spacing, 12);
  if (leading) {
    row->addWidget(leading);
  } else {
    // The bar's own parts are made in it: a part made apart is styled again as it is moved in.
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("page-app-bar-back"));
    back_->setIconSize(QSize(20, 20));
    back_->setAutoRaise(true);
    back_->hide();
    row->addWidget(back_);
    connect(back_, &QToolButton::clicked, this, &PageAppBar::closePage);
  }
  // A Latin title (a group's or server's name) still starts on a right-to-left window's right.
  title_ = new StartAlignedLabel(QString(), this);
  setTitle(title);
  setTextStyle(title_, TextToken::panelTitle);
  setColorRole(title_, ColorRole::foreground);
  // The title alone stretches, which pushes the actions to the far end.
  row->addWidget(title_, 1);
  for (QWidget* action : actions) row->addWidget(action);
  if (trailing) row->addWidget(trailing);
  relabel();
}

void PageAppBar::makeShortcut() {
  // Last in the bar, and in the keyboard order after what the bar holds before it, as if it had
  // been made with the bar.
  auto* row = static_cast<QHBoxLayout*>(layout());
  QWidget* before = nullptr;
  // Walks back to the last item that holds a widget, as spacers return null. With Back, title and
  // one action in the row it stops at the action; with no action it stops at the title.
  for (int i = row->count() - 1; i >= 0 && !before; --i) before = row->itemAt(i)->widget();
  shortcut_ = new QToolButton(this);
  shortcut_->setObjectName(QStringLiteral("mobile-settings-action"));
  shortcut_->setIcon(kitIcon(KitGlyph::settings, 20, ColorManager::instance().palette().iconForeground));
  shortcut_->setAutoRaise(true);
  shortcut_->hide();
  row->addWidget(shortcut_);
  if (before) setTabOrder(before, shortcut_);
  connect(shortcut_, &QToolButton::clicked, this, [this] {
    // The location is read at the click, so the button follows later changes of it: at "/home" it
    // opens "/home/settings".
    if (shortcutLocation_ && hooks().push) hooks().push(this, *shortcutLocation_ + QStringLiteral("/settings"));
  });
  relabel();
}

// Runs from the constructor, after the shortcut is made and on language or direction changes, so
// either button may still be missing.
void PageAppBar::relabel() {
  const AppLocalizations& texts = KitLocalizations::current();
  if (back_) {
    // The arrow points back in the reading direction.
    back_->setIcon(
        kitThemeIcon(KitGlyph::back, &AppPalette::foreground, QGuiApplication::layoutDirection() == Qt::RightToLeft));
    setKitToolTip(back_, texts.prototypeBack());
    back_->setAccessibleName(texts.prototypeBack());
  }
  if (shortcut_) setKitToolTip(shortcut_, texts.prototypeSettings());
}

void PageAppBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A page kept across a change of language relabels the bar's own controls with it.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

// The tooltip is set along with the text, so that a short title does not keep the tooltip of a
// longer one before it.
void PageAppBar::setTitle(const QString& title) {
  setKitText(title_, title);
  setKitToolTip(title_, pageTitleNeedsTooltip(title) ? title : QString());
}

void PageAppBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on each show because the bar may have moved to another window since. Qt keeps a filter
  // once per object, so repeated shows do not double the calls.
  window()->installEventFilter(this);
  refreshShortcut();
  refreshBack();
}

// Asks which page this bar may close, shows Back to match and moves the Escape binding when the
// answer changes. It runs only from showEvent, so a page that becomes closable while its bar is
// visible is noticed at the next show.
void PageAppBar::refreshBack() {
  if (!back_) return;
  QWidget* page = hooks().closablePage ? hooks().closablePage(this) : nullptr;
  back_->setVisible(page != nullptr);
  // The shortcut is a child of the page and dies with it. Both pointers are QPointers and turn
  // null in that case, so the delete cannot hit a shortcut that is already gone.
  if (page != closable_) {
    delete escape_;
    escape_ = nullptr;
    closable_ = page;
    if (page) {
      // Escape closes the page while the focus is anywhere inside it.
      escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), page, this, &PageAppBar::closePage,
                              Qt::WidgetWithChildrenShortcut);
    }
  }
  // A page laid over another takes the keys at once, so that Escape closes it without a click:
  // at its first field or at its start, never at a button of this bar.
  if (page && !page->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != page) {
    // Also reached when nothing has the focus at all. A focus already inside the page is left
    // where it is, so showing the bar again does not pull the user out of a field.
    focusPageStart(page);
  }
}

// The flag is needed besides the disabled button because Escape calls closePage directly. It is
// kept even when the bar has no Back of its own.
void PageAppBar::setBackBlocked(bool blocked) {
  backBlocked_ = blocked;
  if (back_) back_->setEnabled(!blocked);
}

// Shared end of a click on Back and of Escape. A page destroyed in the meantime has turned
// closable_ null, and nothing happens.
void PageAppBar::closePage() {
  if (backBlocked_) return;
  if (closable_ && hooks().close) hooks().close(closable_);
}

bool PageAppBar::eventFilter(QObject* watched, QEvent* event) {
  // Comparing with the current window ignores a former one that still has the filter. The event is
  // only observed and goes on to the window.
  if (watched == window() && event->type() == QEvent::Resize) refreshShortcut();
  return QWidget::eventFilter(watched, event);
}

// Without a hook the location is none and the shortcut hides. Once made, the button is kept and
// only shown or hidden.
void PageAppBar::refreshShortcut() {
  shortcutLocation_ = hooks().location ? hooks().location(this) : std::nullopt;
  // Made the first time it shows: only narrow windows show it, and on a few pages.
  if (shortcutLocation_ && !shortcut_) makeShortcut();
  if (shortcut_) shortcut_->setVisible(shortcutLocation_.has_value());
}

PageActionBar::PageActionBar(QList<QPushButton*> actions, double spacing, double maxWidth,
                             std::optional<double> horizontalPadding, std::optional<double> verticalPadding,
                             QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      spacing_(spacing),
      maxWidth_(maxWidth),
      horizontalPadding_(horizontalPadding),
      verticalPadding_(verticalPadding) {
  setObjectName(QStringLiteral("page-action-bar"));
  setKitRole(this, KitRole::actionBar);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // A first guess that makes sure content_ exists from the start; resizeEvent then decides by the
  // window's real width.
  relayout(width() > 0 ? width() : 1000);
}

void PageActionBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The form depends on the window's width, not the bar's: a bar in a narrow column of a wide
  // window keeps the wide form.
  relayout(window() ? window()->width() : event->size().width());
  alignToColumn();
}

void PageActionBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The bar or the column may have been given new parents since followColumn, so the chain of
  // watched widgets is gathered anew.
  watchColumn();
  alignToColumn();
}

// The column is set before relayout, which reads it to drop the bar's own side padding. Clearing
// compact_ forces the rebuild even though the form itself may stay the same.
void PageActionBar::followColumn(QWidget* column) {
  column_ = column;
  compact_.reset();
  relayout(window() ? window()->width() : (width() > 0 ? width() : 1000));
  watchColumn();
  alignToColumn();
}

// Takes the filter off the old chain before it builds the new one, skipping widgets destroyed
// since. The new chain runs from the column up to and including its window; with no column it
// stays empty.
void PageActionBar::watchColumn() {
  for (const QPointer<QWidget>& widget : std::as_const(watched_)) {
    if (widget) widget->removeEventFilter(this);
  }
  watched_.clear();
  // The column moves when it or any widget around it is laid out again (a scroll bar appearing,
  // the window resized, a page that centres it).
  for (QWidget* at = column_; at; at = at->isWindow() ? nullptr : at->parentWidget()) {
    at->installEventFilter(this);
    watched_.append(at);
  }
}

bool PageActionBar::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // These events change where the column sits or whether it shows. They are only observed, and the
  // watched widget still gets them.
  if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide ||
      type == QEvent::LayoutRequest) {
    alignToColumn();
  }
  return QWidget::eventFilter(watched, event);
}

// Turns the column's position into side margins of the bar, so that the buttons start and end with
// the column's content. Moving the margins leaves the buttons in place, which makes it cheap
// enough to run on each watched event.
void PageActionBar::alignToColumn() {
  auto* bar = static_cast<QHBoxLayout*>(QWidget::layout());
  // Both positions are mapped to the bar's window, which works only if the column lies in that
  // same window. In the other cases the bar falls back to its own maximum width, centred by the
  // stretches.
  if (!column_ || !content_ || !window() || !column_->isVisibleTo(window()) || window() != column_->window()) {
    bar->setContentsMargins(0, 0, 0, 0);
    if (content_) content_->setMaximumWidth(int(maxWidth_));
    return;
  }
  const QMargins inner = column_->layout() ? column_->layout()->contentsMargins() : QMargins();
  // For a bar at 0 that is 1000 px wide and a column at 200 that is 600 px wide with margins of
  // 20, start is 220 and end is 780, so both margins become 220.
  const int start = column_->mapTo(window(), QPoint(inner.left(), 0)).x() - mapTo(window(), QPoint(0, 0)).x();
  const int end = start + column_->width() - inner.left() - inner.right();
  // Measured on the screen, so the same margins hold left to right and right to left.
  const int left = std::max(0, start);
  // A column reaching past the bar would give a negative margin; it is cut to 0 and the buttons
  // end at the bar's edge.
  const int right = std::max(0, width() - end);
  // With the maximum lifted, the margins alone decide the width.
  content_->setMaximumWidth(QWIDGETSIZE_MAX);
  // New margins ask for another layout, whose events can come back through eventFilter. Leaving
  // equal margins alone ends that round once the numbers settle.
  if (bar->contentsMargins() != QMargins(left, 0, right, 0)) bar->setContentsMargins(left, 0, right, 0);
}

// Rebuilds the button row only when the form changes. While compact_ is empty it equals neither
// form, so the first call and the one after followColumn's reset go through.
void PageActionBar::relayout(double width) {
  const PageActionBarLayout layout =
      pageActionBarLayout(width, currentTargetPlatform(), horizontalPadding_, verticalPadding_);
  if (compact_ == layout.compact) return;
  compact_ = layout.compact;
  setProperty("compact", layout.compact);
  for (QPushButton* action : actions_) {
    // The buttons leave the old content first, as they are its children and would be destroyed
    // with it.
    action->setParent(nullptr);
    action->setMinimumHeight(int(layout.buttonHeight));
    // Not "size": that is QWidget's own property (a QSize), which refuses a text.
    action->setProperty("actionSize", layout.compact ? QStringLiteral("pageAction") : QString());
  }
  if (content_) {
    // The deletion waits for the event loop, so the old row is hidden at once.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget;
  content_->setMaximumWidth(int(maxWidth_));
  // Under a column the buttons take exactly its width; the column brings its own gutters.
  const int h = column_ ? 0 : int(layout.horizontalPadding);
  const int v = int(layout.verticalPadding);
  // Compact buttons share the row in equal stretch; the wide form leaves them at their own width,
  // against the end, and wraps them.
  if (layout.compact) {
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(h, v, h, v);
    row->setSpacing(int(spacing_));
    for (QPushButton* action : actions_) row->addWidget(action, 1);
  } else {
    auto* flow = new EndFlowLayout(int(spacing_), content_);
    flow->setContentsMargins(h, v, h, v);
    for (QPushButton* action : actions_) flow->addWidget(action);
  }
  // The content takes the bar's width up to the maximum, centred.
  auto* bar = static_cast<QHBoxLayout*>(QWidget::layout());
  while (QLayoutItem* item = bar->takeAt(0)) delete item;
  // The loop above deletes only layout items, not the widgets they hold. With no column and a
  // maximum of 1120, a bar 1400 px wide then leaves 140 px on each side.
  bar->addStretch(0);
  bar->addWidget(content_, 1);
  bar->addStretch(0);
  // Comes last because the margins and the maximum width belong to the new content.
  alignToColumn();
}

ResponsiveContent::ResponsiveContent(QWidget* child, double maxWidth, double breakpoint, QWidget* parent)
    : QWidget(parent), maxWidth_(maxWidth), breakpoint_(breakpoint) {
  if (child) setChild(child);
}

// Needs a real widget, as it is used without a test; the constructor calls here only when it has
// one.
void ResponsiveContent::setChild(QWidget* child) {
  child_ = child;
  // A child made here already is not moved: moving a widget restyles it and all of its children.
  if (child_->parentWidget() != this) child_->setParent(this);
  placeChild();
  // The size hint is the child's, so the layout around has to ask for it again.
  updateGeometry();
}

QSize ResponsiveContent::sizeHint() const { return child_ ? child_->sizeHint() : QWidget::sizeHint(); }

void ResponsiveContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChild();
}

void ResponsiveContent::placeChild() {
  if (!child_) return;
  const int available = width();
  const int w = int(responsiveContentWidth(available, maxWidth_, breakpoint_));
  // The child takes the full height and is centred by hand: 1200 px available and a width of 800
  // put it at x = 200.
  child_->setGeometry((available - w) / 2, 0, w, height());
}

// Builds the fixed parts once; margins, padding and the frame's height wait for resizeEvent, which
// knows the window. The stretches at both ends of the column keep the group in the middle of a
// tall frame.
PageEmptyState::PageEmptyState(QString title, QString message, QString primaryLabel, QString secondaryLabel,
                               std::function<void()> primary, std::function<void()> secondary, QWidget* parent)
    : QScrollArea(parent) {
  setObjectName(QStringLiteral("page-empty-state"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* viewport = new QWidget;
  auto* outer = new QVBoxLayout(viewport);
  frame_ = new DashedFrame;
  auto* column = new QVBoxLayout(frame_);
  column->setSpacing(0);
  column->addStretch(1);
  auto* icon = new QLabel;
  const auto paintIcon = [icon] {
    icon->setPixmap(kitGlyph(KitGlyph::info, 34, ColorManager::instance().palette().mutedForeground));
  };
  paintIcon();
  // The pixmap is drawn in one colour and would keep it after a change of theme. With the icon as
  // context the connection ends with the label, so the captured pointer is not used after that.
  connect(&ColorManager::instance(), &ColorManager::changed, icon, paintIcon);
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  column->addSpacing(13);
  column->addWidget(styled(title, TextToken::panelTitle, ColorRole::foreground));
  column->addSpacing(13);
  auto* text = styled(message, TextToken::dialogBody, ColorRole::mutedForeground);
  // As wide as the message, at most 420 px (a centred label would otherwise wrap at its hint).
  const QFontMetrics metrics(AppTypography::font(AppTypography::dialogBody()));
  // A message 300 px long gets 302 px and stays on one line; one of 600 px gets 420 and wraps.
  text->setFixedWidth(std::min(420, metrics.horizontalAdvance(message) + 2));
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addSpacing(13);
  auto* first = new QPushButton;
  setKitText(first, primaryLabel);
  connect(first, &QPushButton::clicked, this, [primary] {
    if (primary) primary();
  });
  column->addWidget(first, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(makeRestoreButton(this), 0, Qt::AlignHCenter);
  column->addSpacing(4);
  auto* second = new QPushButton;
  setKitText(second, secondaryLabel);
  setVariant(second, ButtonVariant::text);
  connect(second, &QPushButton::clicked, this, [secondary] {
    if (secondary) secondary();
  });
  column->addWidget(second, 0, Qt::AlignHCenter);
  column->addStretch(1);
  outer->addWidget(frame_);
  setWidget(viewport);
}

// The window's width chooses margins and padding, while the height comes from the viewport, whose
// size a scroll area's resize event carries. The frame's minimum height follows from that, and
// content that needs more makes the area scroll.
void PageEmptyState::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const double windowWidth = window() ? window()->width() : event->size().width();
  const EmptyStateViewportLayout layout = emptyStateViewportLayout(windowWidth, event->size().height());
  widget()->layout()->setContentsMargins(int(layout.left), int(layout.top), int(layout.right), int(layout.bottom));
  frame_->setMinimumHeight(int(layout.minHeight));
  const int padding = int(emptyStateFramePadding(windowWidth));
  frame_->layout()->setContentsMargins(padding, padding, padding, padding);
}

// The widget is a scroll area in both modes; the flag adds only the outer margins and the restore
// button. Without it restore_ stays null, and so does the result of restoreButton().
OpenNetworkEmptyState::OpenNetworkEmptyState(std::function<void()> add, bool scrolling, QWidget* parent)
    : QScrollArea(parent) {
  setObjectName(QStringLiteral("open-network-empty-state"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, scrolling ? 24 : 0, 0, scrolling ? 24 : 0);
  column->setSpacing(0);
  column->addStretch(1);
  emblem_ = new QLabel;
  emblem_->setObjectName(QStringLiteral("open-network-emblem"));
  emblem_->setAlignment(Qt::AlignCenter);
  emblem_->setFixedHeight(48);
  column->addWidget(emblem_);
  column->addSpacing(8);
  // Made without text, as the button below is: relabel fills both at the end, once both exist.
  title_ = styled(QString(), TextToken::panelTitle, ColorRole::foreground);
  title_->setObjectName(QStringLiteral("open-network-title"));
  column->addWidget(title_);
  column->addSpacing(12);
  addButton_ = new QPushButton;
  addButton_->setObjectName(QStringLiteral("open-network-add"));
  connect(addButton_, &QPushButton::clicked, this, [add] {
    if (add) add();
  });
  column->addWidget(addButton_, 0, Qt::AlignHCenter);
  if (scrolling) {
    column->addSpacing(8);
    restore_ = makeRestoreButton(this);
    column->addWidget(restore_, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  setWidget(body);
  // Set once here, the texts and the emblem would stay in the language and theme the page
  // was built in.
  relabel();
  repaintEmblem();
  onKitTextsChanged(this, [this] { relabel(); });
  connect(&ColorManager::instance(), &ColorManager::changed, this, &OpenNetworkEmptyState::repaintEmblem);
}

// The restore button is left out because makeRestoreButton already has it follow the language by
// itself.
void OpenNetworkEmptyState::relabel() {
  setKitText(title_, KitLocalizations::current().prototypeNoServersYet());
  setKitText(addButton_, KitLocalizations::current().addConnection());
}

void OpenNetworkEmptyState::repaintEmblem() {
  emblem_->setPixmap(kitGlyph(KitGlyph::info, 28, ColorManager::instance().palette().accentIcon));
}

PageHelpButton::PageHelpButton(QString title, QStringList entries, QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("page-help"));
  setIcon(kitIcon(KitGlyph::info, 20, ColorManager::instance().palette().iconForeground));
  setAutoRaise(true);
  setKitToolTip(this, KitLocalizations::current().pageHelp() + QStringLiteral(" \u00b7 ") + title);
  // Title and entries are copied into the connection, and each click builds a new dialog from
  // them, as a closed one is not kept.
  connect(this, &QToolButton::clicked, this, [this, title, entries] {
    AppDialogBuilder builder = [title, entries](QWidget*) -> AppDialog* {
      auto* content = new QWidget;
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(20, 20, 20, 20);
      column->setSpacing(16);
      for (const QString& entry : entries) {
        auto* text = new QLabel;
        setKitText(text, entry);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextStyle(text, TextToken::confirmationBody);
        setColorRole(text, ColorRole::foreground);
        column->addWidget(text);
      }
      // Without actions and a close handler, the dialog's own close button dismisses it with no
      // answer.
      return new AppDialog(title, std::nullopt, content, {});
    };
    // The returned task is dropped on purpose: a QCoro task starts at the call and runs on without
    // its handle, and the help dialog has no answer to read.
    showAppDialog(this, builder, 540);
  });
}

}  // namespace tovik
