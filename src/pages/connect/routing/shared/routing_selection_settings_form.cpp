/*
 * Edits a copy of the selection settings and shows the probe part just for the lowest latency
 * method. Each control's handler copies settings_, changes one field and passes the whole result
 * to onChanged_, without storing it. The owner answers with setState, which replaces settings_ and
 * refreshes the controls, so the next edit starts from what the owner accepted. The constructor
 * builds the widgets first and then runs the same setState for the first fill.
 */
#include "pages/connect/routing/shared/routing_selection_settings_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// The type value that stands for the lowest latency. The picker's option and the visibility test
// in setState share it, so the two cannot drift apart.
const QString kLeastPing = QStringLiteral("leastPing");

}  // namespace

// The settings argument is moved into settings_, so the body has to read the member and not the
// parameter. onChanged needs a callable target: the handlers call it without testing it.
RoutingSelectionSettingsForm::RoutingSelectionSettingsForm(RoutingSelectionSettings settings, OnChanged onChanged,
                                                           bool enabled, int entryCount, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("routing-selection-form"));
  const AppLocalizations& t = texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* block = new QWidget;
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setContentsMargins(18, 10, 18, 10);
  blockColumn->setSpacing(8);
  auto* labelLine = new QHBoxLayout;
  labelLine->setSpacing(2);
  auto* label = newKitLabel(t.routingSelectionModeLabel());
  setTextStyle(label, TextToken::fieldLabel);
  labelLine->addWidget(label);
  labelLine->addWidget(new PageHelpButton(t.routingSelectionModeLabel(), {t.routingSelectionHint()}));
  labelLine->addStretch(1);
  blockColumn->addLayout(labelLine);
  method_ = new OptionPicker(std::nullopt, t.routingSelectionModeLabel(), [this](QString type) {
    // A full copy keeps the other fields: choosing another method leaves the probe address,
    // interval and concurrency as they were, ready for when the lowest latency is chosen again.
    RoutingSelectionSettings next = settings_;
    next.type = type.toStdString();
    onChanged_(next);
  });
  method_->setObjectName(QStringLiteral("routing-selection-method"));
  blockColumn->addWidget(method_);
  column->addWidget(block);

  // Holds both the hint and the probe details, so hiding this one widget removes the whole part
  // from the form.
  leastPing_ = new QWidget;
  auto* leastColumn = new QVBoxLayout(leastPing_);
  leastColumn->setContentsMargins(0, 0, 0, 0);
  leastColumn->setSpacing(0);
  singleHint_ = helpPadding(t.routingSelectionSingleHint());
  leastColumn->addWidget(singleHint_);

  auto* probe = new QWidget;
  auto* probeColumn = new QVBoxLayout(probe);
  probeColumn->setContentsMargins(0, 0, 0, 0);
  probeColumn->setSpacing(12);
  probeUrl_ =
      new DnsTextField(t.routingSelectionProbeUrl(), QString::fromStdString(settings_.probeURL), [this](QString text) {
        RoutingSelectionSettings next = settings_;
        next.probeURL = text.toStdString();
        onChanged_(next);
      });
  probeColumn->addWidget(probeUrl_);
  interval_ = new OptionPicker(t.routingSelectionProbeInterval(), std::nullopt, [this](QString interval) {
    RoutingSelectionSettings next = settings_;
    next.probeInterval = interval.toStdString();
    onChanged_(next);
  });
  probeColumn->addWidget(interval_);
  concurrency_ = new OptionSwitch(KitGlyph::network, t.routingSelectionProbeConcurrency(), settings_.enableConcurrency,
                                  enabled, false, [this](bool on) {
                                    RoutingSelectionSettings next = settings_;
                                    next.enableConcurrency = on;
                                    onChanged_(next);
                                  });
  probeColumn->addWidget(concurrency_);
  details_ = new RoutingDetails(t.routingSelectionProbeSettings(), probe);
  leastColumn->addWidget(details_);
  column->addWidget(leastPing_);
  // Both pickers were made without choices or a selection. They get them here, after all the
  // widgets that setState touches exist.
  setState(settings_, enabled, entryCount);
}

void RoutingSelectionSettingsForm::setState(const RoutingSelectionSettings& settings, bool enabled, int entryCount) {
  // Stored first, since everything below reads settings_. The call from the constructor passes
  // settings_ itself, which makes this a plain self-assignment.
  settings_ = settings;
  const AppLocalizations& t = texts();
  method_->setState(
      QString::fromStdString(settings_.type),
      {{QStringLiteral("roundRobin"), t.routingSelectionRoundRobin()}, {kLeastPing, t.routingSelectionLeastPing()}},
      enabled);
  const bool leastPing = QString::fromStdString(settings_.type) == kLeastPing;
  leastPing_->setVisible(leastPing);
  // The hint belongs to a choice among fewer than two servers: with the lowest latency and an
  // entryCount of 1 it shows, with 2 it hides. With another method it is hidden along with its
  // container.
  singleHint_->setVisible(leastPing && entryCount < 2);
  probeUrl_->update(QString::fromStdString(settings_.probeURL), enabled, std::nullopt);
  const QString interval = QString::fromStdString(settings_.probeInterval);
  // The choices are built anew on each call because they depend on the current interval as well as
  // on the three labels.
  interval_->setState(interval,
                      probeIntervalChoices(interval, t.routingSelectionInterval30(), t.routingSelectionInterval60(),
                                           t.routingSelectionInterval300()),
                      enabled);
  concurrency_->setState(settings_.enableConcurrency, enabled);
}

}  // namespace tovik
