/*
 * Builds the page for one rule around its controller and forwards what happens on it. The
 * constructor puts the form in a card, sets Cancel and Save beside it in the shared frame, and
 * hands the controller to the page host last. From then on the buttons call the controller, and
 * render passes drawing to the form. Each resize goes by the window's width, which sets both the
 * form's header and the side margins.
 */
#include "pages/connect/routing/custom/rule/custom_rule_page.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "pages/connect/routing/custom/rule/custom_rule_form.h"
#include "pages/connect/routing/custom/rule/custom_rule_layout.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// The shared frame pads the body by this much at the sides already.
constexpr int kFramePadding = 16;

}  // namespace

CustomRoutingRulePage::CustomRoutingRulePage(std::optional<RoutingRuleState> rule,
                                             CustomRoutingRuleController::IndexLoader loadIndex, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("custom-rule-page"));
  const AppLocalizations& t = KitLocalizations::current();
  auto made = std::make_unique<CustomRoutingRuleController>(std::move(rule), ui(), std::move(loadIndex));

  auto* body = new QWidget;
  bodyLayout_ = new QVBoxLayout(body);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  auto* card = new RoutingCard;
  form_ = new CustomRoutingRuleForm(*made);
  card->addWidget(form_);
  bodyLayout_->addWidget(card);

  cancel_ = newKitCancelButton(QStringLiteral("custom-rule-cancel"));
  cancel_->setMinimumHeight(40);
  // The holder is looked up at the click, not here, because the controller is hosted only at the
  // end of the constructor.
  connect(cancel_, &QPushButton::clicked, this, [this] { holder().cancel(); });
  save_ = newKitButton(t.prototypeSave());
  save_->setObjectName(QStringLiteral("custom-rule-save"));
  save_->setAccessibleName(t.prototypeSave());
  save_->setMinimumHeight(40);
  connect(save_, &QPushButton::clicked, this, [this] { holder().save(); });

  buildRoutingPageFrame(this, t.prototypeEditRule(), body, kRuleBodyMaxWidth, {cancel_, save_}, kRuleActionsMaxWidth);
  // Moving the pointer leaves the controller at its address, so the reference the form took above
  // still holds.
  host(std::move(made));
}

void CustomRoutingRulePage::render() { form_->render(); }

void CustomRoutingRulePage::resizeEvent(QResizeEvent* event) {
  PageHost::resizeEvent(event);
  const int width = window()->width();
  form_->setWindowWidth(width);
  // The frame's own padding is taken off the wanted total: 28 - 16 gives 12 in a wide window, 16 -
  // 16 gives 0 in a compact one.
  const int side = ruleBodySidePadding(width) - kFramePadding;
  bodyLayout_->setContentsMargins(side, 0, side, 0);
}

}  // namespace tovik
