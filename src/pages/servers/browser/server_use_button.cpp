/*
 * Builds a button out of its own child widgets and keeps it in step with one group. Each show()
 * call reads the controller afresh, picks one of three forms (open the group, use the group, or
 * hidden) and keeps the result of groupHeader() for later. A click goes to press(), which works
 * from that kept group, so show() must have run before a click can do anything useful. The button
 * holds no selection state of its own: the check mark, the colours and the enabled state are taken
 * from the controller.
 */
#include "pages/servers/browser/server_use_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

#include "core/async/launch.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/shared/start_end_margins.h"

namespace tovik {

// A narrow window wins over the compact form: (true, true) gives 42, not 32.
int serverUseButtonHeight(bool narrow, bool compact) {
  if (narrow) return 42;
  return compact ? 32 : 36;
}

ServerUseButton::ServerUseButton(ServersController& controller, bool compact, QWidget* parent)
    : QPushButton(parent), controller_(controller), compact_(compact) {
  setVariant(this, ButtonVariant::outline);
  auto* line = new QHBoxLayout(this);
  setStartEndMargins(line, 10, 0, 8, 0);
  line->setSpacing(6);
  progress_ = new ButtonProgressIndicator(16);
  mark_ = new QLabel;
  mark_->setFixedSize(16, 16);
  mark_->setAlignment(Qt::AlignCenter);
  // Mouse events pass through the mark, and likewise the label and pill, so a click on them lands
  // on the button beneath.
  mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_ = kitLabel(QString(), TextToken::control, ColorRole::foreground);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  pill_ = kitLabel(QString(), TextToken::badge, ColorRole::secondaryForeground);
  pill_->setObjectName(QStringLiteral("server-use-count"));
  setKitRole(pill_, KitRole::latencyPill);
  pill_->setAlignment(Qt::AlignCenter);
  pill_->setMinimumSize(20, 20);
  pill_->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(progress_);
  line->addWidget(mark_);
  line->addWidget(label_);
  line->addWidget(pill_);
  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setOpacity(1.0);
  setGraphicsEffect(fade_);
  connect(this, &QPushButton::clicked, this, [this] { press(); });
}

void ServerUseButton::show(const ServerGroup& group, bool narrow, const GroupFacts* facts) {
  group_ = groupHeader(group);
  narrow_ = narrow;
  const AppLocalizations& texts = controller_.texts();
  setObjectName(QStringLiteral("server-use-") + group.id);
  setFixedHeight(serverUseButtonHeight(narrow, compact_));
  const AppPalette& colors = ColorManager::instance().palette();
  // Tested before the selection, so a provider's group gets its button even when it has no
  // selection. It is enabled by having visible rows; the controller's busy state plays no part
  // here.
  if (controller_.providerGroup(group)) {
    const QString label = texts.providerChooseConfiguration();
    setEnabled(!group.visibleRows.empty());
    setKitToolTip(this, label);
    setAccessibleNameOnce(label + QStringLiteral(": ") + group.name);
    progress_->hide();
    markGlyph_.show(mark_, KitGlyph::chevron, 16, colors.foreground, devicePixelRatioF(),
                    layoutDirection() == Qt::RightToLeft);
    mark_->show();
    setKitText(label_, label);
    label_->setVisible(!compact_);
    pill_->hide();
    fade_->setOpacity(isEnabled() ? 1.0 : 0.52);
    setVisible(true);
    updateGeometry();
    return;
  }
  if (!group.selection) {
    setVisible(false);
    return;
  }
  const ServerSelection& selection = *group.selection;
  const std::int64_t count = controller_.entryCount(selection);
  const bool usable = facts ? groupUsable(controller_, group, *facts) : controller_.canUse(group);
  const bool selected = controller_.selected(selection);
  const bool selecting = controller_.selectingGroup(selection);
  // The tip below depends on usable alone: while the controller is busy, a usable group's button
  // is disabled but still tells its server count.
  setEnabled(usable && !controller_.busy());
  const QString tip = usable ? texts.prototypeUseEntryServers(count) : texts.prototypeNotEnoughServers();
  setKitToolTip(this, tip);
  setAccessibleNameOnce(tip + QStringLiteral(": ") + group.name);
  // Must come before setChecked(), which Qt ignores on a button that is not checkable.
  setCheckable(true);
  setChecked(selected);
  progress_->setVisible(selecting);
  mark_->setVisible(!selecting);
  const QColor ink = selected ? colors.primary : colors.foreground;
  markGlyph_.show(mark_, selected ? KitGlyph::check : KitGlyph::unchosen, 16, ink, devicePixelRatioF());
  setKitText(label_, texts.prototypeUse());
  label_->show();
  // Styled again only when the colour changes: every group row's button is shown again with
  // each change of the holder's state.
  setColorRole(label_, selected ? ColorRole::primary : ColorRole::foreground);
  // Digits alone read the same either way; a direction mark before them would take room in the
  // badge's font and push them off its centre.
  pill_->setText(QString::number(count));
  pill_->show();
  // Read after setEnabled(), since the opacity follows the resulting state; the effect dims the
  // child widgets along with the button.
  fade_->setOpacity(isEnabled() ? 1.0 : 0.52);
  setVisible(true);
  // Hidden children drop out of the layout's size, so the parent has to ask for the hint again
  // after each change of form or text.
  updateGeometry();
}

void ServerUseButton::setAccessibleNameOnce(const QString& name) {
  // Each new name is told to the accessibility layer, even the same one again.
  if (accessibleName() != name) setAccessibleName(name);
}

QSize ServerUseButton::sizeHint() const {
  const QSize content = layout()->sizeHint();
  // The height set by show() is a floor: content 24 high in a 36 px button gives 36.
  return {content.width(), std::max(content.height(), height())};
}

void ServerUseButton::press() {
  if (controller_.providerGroup(group_)) {
    launch(this, QStringLiteral("Open group"), controller_.browse(group_, narrow_));
    return;
  }
  // Qt has already toggled a checkable button when clicked arrives. This puts the check back to
  // what the controller says: a click on an unselected group leaves it unchecked until a later
  // show() finds it selected.
  setChecked(group_.selection && controller_.selected(*group_.selection));
  if (group_.selection) launch(this, QStringLiteral("Use group"), controller_.choose(*group_.selection));
}

}  // namespace tovik
