/*
 * Lays out a framed search field beside the sort and arrange buttons, and ties the field to the
 * controller's search text in both directions. Typing goes out through `textChanged` to
 * `searchChanged`; `render` brings the controller's text back into the field and redraws both
 * buttons. The owner calls `render` after state changes, as the bar does not listen for them
 * itself.
 */
#include "pages/servers/browser/server_search_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "pages/servers/browser/server_sort_controls.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/shared/start_end_margins.h"

namespace tovik {

ServerSearchBar::ServerSearchBar(ServersController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("server-search-bar"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  // The field in a bordered frame: the search glyph, the text, the clear button.
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("server-search-frame"));
  setKitRole(frame, KitRole::controlFrame);
  frame->setAttribute(Qt::WA_StyledBackground, true);
  frame->setFixedHeight(43);
  auto* inside = new QHBoxLayout(frame);
  setStartEndMargins(inside, 12, 1, 6, 1);
  inside->setSpacing(8);
  auto* glyph = new QLabel;
  glyph->setPixmap(
      kitGlyph(KitGlyph::search, 16, ColorManager::instance().palette().mutedForeground, devicePixelRatioF()));
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("server-search"));
  setKitRole(field_, KitRole::searchField);
  setTextStyle(field_, TextToken::rowValue);
  clear_ = new QToolButton;
  clear_->setObjectName(QStringLiteral("server-search-clear"));
  clear_->setAutoRaise(true);
  clear_->setCursor(Qt::ArrowCursor);
  clear_->setIcon(kitIcon(KitGlyph::close, 14, ColorManager::instance().palette().mutedForeground));
  clear_->setFixedSize(30, 30);
  clear_->hide();
  inside->addWidget(glyph);
  inside->addWidget(field_, 1);
  inside->addWidget(clear_);
  line->addWidget(frame, 1);
  // Both buttons draw from the same controller but are not connected to it here; they follow its
  // state when `render` passes the call on.
  sort_ = new ServerSortButton(controller_);
  line->addWidget(sort_);
  order_ = new ManualGroupOrderButton(controller_, false);
  line->addWidget(order_);
  // `textChanged` also reports text set by code, unlike `textEdited`, so clearing the field from
  // `clear` reaches the controller by this same path.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    controller_.searchChanged(text);
  });
  connect(clear_, &QToolButton::clicked, this, [this] { clear(); });
  render();
}

// Changes only the field; the `textChanged` handler then hides the clear button and empties the
// controller's query.
void ServerSearchBar::clear() { field_->clear(); }

void ServerSearchBar::render() {
  const AppLocalizations& texts = controller_.texts();
  setKitPlaceholder(field_, texts.prototypeSearchSubscriptionsServers());
  field_->setAccessibleName(texts.prototypeSearchSubscriptionsServers());
  setKitToolTip(clear_, texts.prototypeClear());
  clear_->setAccessibleName(texts.prototypeClear());
  // The holder's text wins: a page that cleared it clears the field too.
  const QString& query = controller_.state().serverSearchQuery;
  setKitFieldText(field_, query);
  // Reads the field, after the query was put into it, so the button matches the text on screen.
  clear_->setVisible(!field_->text().isEmpty());
  sort_->render();
  // With fewer than two manual groups there is nothing to arrange. During a search the button
  // stays visible, but its own `render` disables it.
  order_->setVisible(controller_.state().catalog.manualGroups().size() >= 2);
  order_->render();
}

}  // namespace tovik
