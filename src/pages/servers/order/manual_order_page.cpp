/*
 * Builds the order page's widgets once and then redraws them from the controller's state in
 * render(). Buttons, keys and drops call the controller, which emits a new state; the page does
 * not change the items itself. Rows reach back through dropped(), rowAt() and dragsAtOnce(). The
 * widgets must exist before a state is drawn, as render() uses them without checks.
 */
#include "pages/servers/order/manual_order_page.h"

#include <QApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/servers/order/manual_order_row.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Shared by dragsAtOnce() and resizeEvent(), so margins and drag manner change at the same width:
// 720 is still narrow, 721 is wide.
constexpr int kNarrowWidth = 720;
constexpr double kMaxBodyWidth = 1120;
constexpr double kBodyBreakpoint = 840;
constexpr int kCardPadding = 18;

QPushButton* barButton(const QString& label, const QString& name, bool filled) {
  auto* button = newKitButton(label);
  button->setObjectName(name);
  button->setAccessibleName(label);
  if (!filled) setVariant(button, ButtonVariant::outline);
  return button;
}

}  // namespace

ManualOrderPage::ManualOrderPage(ManualOrderParams params, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("manual-order-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  setFocusPolicy(Qt::ClickFocus);
  const AppLocalizations& texts = KitLocalizations::current();

  back_ = new QToolButton;
  back_->setObjectName(QStringLiteral("manual-order-back"));
  back_->setAutoRaise(true);
  back_->setIcon(kitThemeIcon(KitGlyph::back, &AppPalette::foreground, layoutDirection() == Qt::RightToLeft));
  back_->setIconSize(QSize(20, 20));
  back_->setAccessibleName(texts.prototypeCancel());
  setKitToolTip(back_, texts.prototypeCancel());
  connect(back_, &QToolButton::clicked, this, &ManualOrderPage::goBack);
  auto* bar = new PageAppBar(params.title, {}, nullptr, back_);
  // One line, cut with an ellipsis whenever the bar's width changes.
  title_ = params.title;
  titleLabel_ = bar->titleLabel();
  titleLabel_->setWordWrap(false);
  // Ignored keeps the text's length out of the layout, so a long title cannot hold the bar wide,
  // and the shorter text set in eventFilter() does not change the label's width.
  titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleLabel_->setAccessibleName(title_);
  titleLabel_->installEventFilter(this);

  // The notice after a failed load or save, with its reload button at the end edge.
  notice_ = new QWidget;
  auto* noticeLine = new QHBoxLayout(notice_);
  noticeLine->setContentsMargins(0, 0, 0, 12);
  noticeText_ = new QLabel;
  noticeText_->setObjectName(QStringLiteral("manual-order-notice"));
  noticeText_->setWordWrap(true);
  noticeText_->setTextFormat(Qt::PlainText);
  setTextStyle(noticeText_, TextToken::dialogBody);
  setColorRole(noticeText_, ColorRole::destructive);
  reload_ = barButton(texts.manualOrderReload(), QStringLiteral("manual-order-reload"), false);
  setVariant(reload_, ButtonVariant::text);
  noticeLine->addWidget(noticeText_, 1);
  noticeLine->addWidget(reload_, 0, Qt::AlignVCenter);
  connect(reload_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Reload order"), holder().reload()); });

  card_ = new QFrame;
  card_->setObjectName(QStringLiteral("manual-order-card"));
  setKitRole(card_, KitRole::card);
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  cardColumn->setSpacing(0);
  rows_ = new LazyRowList;
  rows_->setObjectName(QStringLiteral("manual-order-rows"));
  cardColumn->addWidget(rows_);

  auto* column = new QWidget;
  content_ = new QVBoxLayout(column);
  content_->setSpacing(0);
  content_->addWidget(notice_);
  content_->addWidget(card_);
  content_->addStretch(1);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("manual-order"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(new ResponsiveContent(column, kMaxBodyWidth, kBodyBreakpoint));
  scroll_->viewport()->setAutoFillBackground(false);

  cancel_ = newKitCancelButton(QStringLiteral("manual-order-cancel"));
  save_ = barButton(texts.prototypeSave(), QStringLiteral("manual-order-save"), true);
  // The layout sits inside the button, so the indicator appears in its middle while render()
  // blanks the label.
  auto* savingLine = new QHBoxLayout(save_);
  savingLine->setContentsMargins(0, 0, 0, 0);
  saving_ = new ButtonProgressIndicator(16);
  saving_->hide();
  savingLine->addWidget(saving_, 0, Qt::AlignCenter);
  connect(cancel_, &QPushButton::clicked, this, [this] { holder().cancel(); });
  connect(save_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Save order"), holder().saveAndClose()); });

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(bar);
  page->addWidget(scroll_, 1);
  page->addWidget(new PageActionBar({cancel_, save_}, 10, kMaxBodyWidth));

  // Comes last: the title was read from params before this move, and render() needs the widgets
  // built above.
  host(std::make_unique<ManualOrderController>(std::move(params), ui()));
}

bool ManualOrderPage::dragsAtOnce() const { return width() > kNarrowWidth; }

// A drop on the row's own place gives equal indexes, which reorder() ignores.
void ManualOrderPage::dropped(int from, int to) { holder().reorder(from, to); }

// The position is in page coordinates, and mapping it into rows_ takes in the scroll offset. An
// empty list gives 0 and so does a negative index, while reorder() refuses an index past the end.
int ManualOrderPage::rowAt(int y) const {
  if (rows_->count() == 0) return 0;
  return std::max(0, rows_->indexAt(rows_->mapFrom(this, QPoint(0, y)).y()));
}

void ManualOrderPage::goBack() {
  if (holder().canLeave()) holder().cancel();
}

void ManualOrderPage::keyPressEvent(QKeyEvent* event) {
  // Escape is accepted even while busy, when goBack() does nothing, so it does not travel on to a
  // parent widget.
  if (event->key() == Qt::Key_Escape) {
    goBack();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ManualOrderPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == titleLabel_ && event->type() == QEvent::Resize) {
    const QString shown = titleLabel_->fontMetrics().elidedText(title_, Qt::ElideRight, titleLabel_->width());
    // The full title stays in title_, so widening the bar brings cut words back; the comparison
    // avoids setting the same text again.
    if (shown != kitText(titleLabel_)) setKitText(titleLabel_, shown);
  }
  return PageHost::eventFilter(watched, event);
}

void ManualOrderPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int side = width() <= kNarrowWidth ? 16 : 28;
  content_->setContentsMargins(side, 16, side, 28);
}

// Draws the whole state anew: the rows first, then the focus, then the notice and the buttons. The
// focused button's name is read before setRows(), since binding gives the row widgets new names.
void ManualOrderPage::render() {
  const ManualOrderState& s = holder().state();
  // A move made from the keyboard keeps the focus on the same item's button, wherever it went.
  QWidget* focused = QApplication::focusWidget();
  const QString focusedName = focused && card_->isAncestorOf(focused) ? focused->objectName() : QString();
  LazyRows rows;
  rows.count = static_cast<int>(s.items.size());
  rows.create = [this](int) { return new ManualOrderRow(this); };
  // Rows are bound again as the list scrolls, so this reads the state of that moment and not the
  // one render() started with.
  rows.bind = [this](QWidget* widget, int index) {
    const ManualOrderState& now = holder().state();
    static_cast<ManualOrderRow*>(widget)->showItem(now.items[static_cast<std::size_t>(index)], index,
                                                   static_cast<int>(now.items.size()), now.busy);
  };
  // The drag handle is fixed at 48 pixels, so a row takes at least that.
  rows.estimatedHeight = 48;
  rows_->setRows(std::move(rows));
  if (!focusedName.isEmpty()) {
    // The id is what follows the last dash: move-up-42 gives 42.
    const QString id = focusedName.section(QLatin1Char('-'), -1);
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      if (QString::number(s.items[i].id) != id) continue;
      // A lazy list may hold no widget for a row out of sight, so the row is scrolled in first and
      // the pointer is still tested.
      rows_->ensureVisible(static_cast<int>(i));
      if (QWidget* row = rows_->widgetAt(static_cast<int>(i))) {
        // The item may have reached an end of the list, where this button is disabled and cannot
        // take the focus.
        if (auto* again = row->findChild<QToolButton*>(focusedName); again && again->isEnabled()) again->setFocus();
      }
      break;
    }
  }

  const QString notice = manualOrderNotice(KitLocalizations::current(), s.error);
  // No error gives an empty notice, which hides the reload button along with the text.
  notice_->setVisible(!notice.isEmpty());
  setKitText(noticeText_, notice);
  noticeText_->setAccessibleName(notice);
  reload_->setEnabled(!s.busy);

  cancel_->setEnabled(!s.busy);
  save_->setEnabled(!s.busy);
  setKitText(save_, s.busy ? QString() : KitLocalizations::current().prototypeSave());
  saving_->setVisible(s.busy);
  back_->setEnabled(!s.busy);
}

}  // namespace tovik
