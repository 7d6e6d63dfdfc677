/*
 * Asks which kind of custom route to make and hands the answer back as an optional bool. The
 * awaiting function shows a dialog of two large buttons; a press pops the dialog with that
 * button's bool in a QVariant, and an ending without a value becomes none. The texts are read
 * once, before the dialog is shown.
 */
#include "pages/connect/routing/page/custom_routing_mode_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// One choice: the routing icon on a tile, the title over its description, and a chevron.
QPushButton* methodOption(const QString& title, const QString& description, bool advanced, QString key) {
  auto* option = new QPushButton;
  option->setObjectName(std::move(key));
  // The button has no text of its own, as its words sit in child labels, so a screen reader gets
  // them from here.
  option->setAccessibleName(title);
  option->setAccessibleDescription(description);
  setVariant(option, ButtonVariant::outline);
  // A button's size hint counts its own text and icon, not the layout inside it, so the height is
  // set by hand.
  option->setMinimumHeight(82);
  auto* row = new QHBoxLayout(option);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  const AppPalette& palette = ColorManager::instance().palette();
  auto* tile = new QLabel;
  tile->setFixedSize(40, 40);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(kitGlyph(KitGlyph::network, 21, palette.primary, option->devicePixelRatioF()));
  setKitRole(tile, KitRole::controlFrame);
  row->addWidget(tile, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(kitLabel(title, TextToken::dialogOptionTitle, ColorRole::foreground));
  QLabel* detail = kitLabel(description, TextToken::routingRowDescription, ColorRole::mutedForeground);
  detail->setWordWrap(true);
  texts->addWidget(detail);
  row->addLayout(texts, 1);
  auto* chevron = new QLabel;
  chevron->setPixmap(kitGlyph(KitGlyph::chevron, 18, palette.mutedForeground, option->devicePixelRatioF(),
                              option->layoutDirection() == Qt::RightToLeft));
  row->addWidget(chevron, 0, Qt::AlignVCenter);
  // Presses on the icon and the texts go to the button beneath. This has to come after addLayout,
  // which is what makes the two text labels children of the button.
  for (QWidget* part : option->findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
  QObject::connect(option, &QPushButton::clicked, option,
                   [option, advanced] { AppDialog::pop(option, QVariant(advanced)); });
  return option;
}

}  // namespace

QCoro::Task<std::optional<bool>> showCustomRoutingModeDialog(QWidget* context) {
  const AppLocalizations& t = KitLocalizations::current();
  const QString title = t.prototypeNewCustomRoute();
  const QString normal = t.routingNormalConfiguration();
  const QString normalDetail = t.prototypeCustomRoutingDescription();
  const QString advanced = t.routingAdvancedJson();
  const QString advancedDetail = t.routingAdvancedSummary();
  AppDialogBuilder builder = [=](QWidget*) -> AppDialog* {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(methodOption(normal, normalDetail, false, QStringLiteral("custom-routing-kind-normal")));
    column->addWidget(methodOption(advanced, advancedDetail, true, QStringLiteral("custom-routing-kind-advanced")));
    return new AppDialog(title, std::nullopt, content, {});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  // False is a real answer, the standard route, so a missing one is sorted out first: toBool on an
  // invalid QVariant would also give false.
  if (!answer || !answer->isValid()) co_return std::nullopt;
  co_return answer->toBool();
}

}  // namespace tovik
