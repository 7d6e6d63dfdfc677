/*
 * Builds a dialog body and runs its life as one coroutine. showAppDialog pushes a route, lets the
 * caller's builder make the body with that route as context, gives the route a callback that lays
 * out and centres the body for a window size, then waits for the answer. The constructor only
 * creates the parts: their alignment and the arrangement of the actions come from applyLayout, so
 * a body is unfinished until that has run. Widgets inside the dialog end the wait through
 * AppDialog::pop.
 */
#include "pages/shared/app_dialog.h"

#include <QHBoxLayout>
#include <QLabel>

#include "pages/shared/dialog_route.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

AppDialog::AppDialog(QString title, std::optional<QString> subtitle, QWidget* content, QList<QWidget*> actions,
                     std::function<void()> closeHandler)
    : DialogSurface(KitRole::appDialog, 24, 8), actions_(std::move(actions)) {
  setShapeMotion(true);
  header_ = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(8);
  title_ = kitLabel(title, TextToken::dialogTitle, ColorRole::foreground, header_);
  title_->setAccessibleDescription(QStringLiteral("heading"));
  headerLayout->addWidget(title_);
  if (subtitle) {
    subtitle_ = kitLabel(*subtitle, TextToken::dialogSubtitle, ColorRole::mutedForeground, header_);
    headerLayout->addWidget(subtitle_);
  }
  // The header gives up room at its end so that a long title stays clear of the close button: a 40
  // px button would take 24 px here.
  column()->addWidget(withEndPadding(header_, int(dialogCloseButtonSize() - 16), this));
  if (content) column()->addWidget(content);
  column()->addStretch(1);

  // Without actions there is no box, and applyLayout then skips its whole second half.
  if (!actions_.isEmpty()) {
    actionBox_ = new QWidget(this);
    for (QWidget* action : actions_) action->setParent(actionBox_);
    setActions(actionBox_, true);
  }

  const double closeSize = dialogCloseButtonSize();
  QToolButton* close = addCloseButton(int(closeSize), 8, 8);
  close->setIcon(kitIcon(KitGlyph::close, 20, ColorManager::instance().palette().mutedForeground));
  close->setIconSize(QSize(20, 20));
  setKitToolTip(close, KitLocalizations::current().prototypeCloseDialog());
  close->setAccessibleName(KitLocalizations::current().prototypeCloseDialog());
  // The handler is copied into the connection. When one is given the default pop does not run, so
  // the dialog stays open unless the handler closes it.
  connect(close, &QToolButton::clicked, this, [this, closeHandler] {
    if (closeHandler) {
      closeHandler();
    } else {
      pop(this);
    }
  });
}

void AppDialog::applyLayout(const QSize& window, int availableHeight) {
  layout_ = appDialogBodyLayout(window.width(), availableHeight);
  const Qt::Alignment align = layout_.compact ? Qt::AlignHCenter : Qt::AlignLeading;
  title_->setAlignment(align);
  if (subtitle_) subtitle_->setAlignment(align);
  setSquare(layout_.compact);
  setPinned(layout_.actionsPinned);
  if (actionBox_) {
    // Compact: one column of full-width actions. Otherwise a row against the end that wraps.
    delete actionBox_->layout();
    // The old layout goes first because a widget holds one layout at a time. Deleting a layout
    // leaves its widgets alive, so the actions can be added again in their order.
    QLayout* box = nullptr;
    if (layout_.compact) {
      auto* column = new QVBoxLayout(actionBox_);
      column->setSpacing(8);
      box = column;
    } else {
      box = new EndFlowLayout(8, actionBox_);
    }
    box->setContentsMargins(0, 0, 0, 0);
    for (QWidget* action : actions_) {
      action->setMinimumHeight(int(layout_.actionMinHeight));
      action->setSizePolicy(layout_.compact ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
      box->addWidget(action);
    }
  }
}

void AppDialog::setTitles(const QString& title, const std::optional<QString>& subtitle) {
  setKitText(title_, title);
  // A dialog made without a subtitle gets the label on first need. It copies the title's alignment
  // because no layout pass is started here to set it.
  if (subtitle && !subtitle_) {
    subtitle_ = kitLabel(*subtitle, TextToken::dialogSubtitle, ColorRole::mutedForeground, header_);
    subtitle_->setAlignment(title_->alignment());
    header_->layout()->addWidget(subtitle_);
  }
  if (subtitle_) {
    setKitText(subtitle_, subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
  }
}

// Does nothing when no dialog route surrounds the context.
void AppDialog::pop(QWidget* dialogContext, std::optional<QVariant> value) {
  if (DialogRoute* route = DialogRoute::of(dialogContext)) route->pop(std::move(value));
}

QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* context, AppDialogBuilder builder, double desktopMaxWidth) {
  DialogRoute::Options options;
  // A dialog over a dialog leaves the window as dark as it already is.
  options.barrier = DialogRoute::of(context) ? AppBarrier::none() : AppBarrier::dialog();
  options.barrierDismissible = true;
  options.hideWhenCovered = true;
  DialogRoute* route = DialogRoute::push(context, options);
  if (!route) co_return std::nullopt;
  AppDialog* dialog = builder(route);
  // The route is already open at this point, so a builder that makes no body has to have it taken
  // down again.
  if (!dialog) {
    route->pop();
    co_return std::nullopt;
  }
  route->setBody(dialog, [dialog, desktopMaxWidth](QWidget&, const QSize& window) {
    const AppDialogFrameLayout frame = appDialogFrameLayout(window.width(), window.height(), 0, 0, desktopMaxWidth);
    // With 24 px of padding on each side, a window 800 px wide leaves an area of 752, and a frame
    // maximum of 540 gives a 540 px dialog; a 400 px window leaves 352 for both. Paddings larger
    // than the window give 0, not a negative size.
    const QRect area(int(frame.paddingLeft), int(frame.paddingTop),
                     std::max(0, int(window.width() - frame.paddingLeft - frame.paddingRight)),
                     std::max(0, int(window.height() - frame.paddingTop - frame.paddingBottom)));
    dialog->applyLayout(window, int(std::min<double>(frame.maxHeight, area.height())));
    const int width = int(std::min<double>(frame.maxWidth, area.width()));
    dialog->placeCentred(area, width, int(frame.maxHeight));
  });
  auto result = route->result();
  const std::optional<QVariant> answer = co_await result->wait();
  co_return answer;
}

}  // namespace tovik
