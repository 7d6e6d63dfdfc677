/*
 * Builds the shared surfaces of the routing screens from Qt layouts, with colours and text styles
 * set through roles and tokens. The card and the control frame wrap given content, the header
 * arranges its optional parts around the title, and the search field hands typed text to a
 * callback. Widgets added to a layout become children of the widget that owns it, so Qt deletes
 * them together.
 */
#include "pages/connect/routing/shared/routing_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kHeaderSide = 18;
constexpr int kHeaderVertical = 16;
constexpr int kHelpBox = 48;
// Width set aside for help: 58 minus the 48 box leaves a gap of 10 between text and button.
constexpr int kHelpReserve = 58;

}  // namespace

RoutingCard::RoutingCard(QWidget* parent) : QFrame(parent) {
  setKitRole(this, KitRole::card);
  setAttribute(Qt::WA_StyledBackground, true);
  column_ = new QVBoxLayout(this);
  // One pixel on each side keeps the content off the outline.
  column_->setContentsMargins(1, 1, 1, 1);
  column_->setSpacing(0);
}

void RoutingCard::addWidget(QWidget* widget) { column_->addWidget(widget); }

// Parts that are not given are not created, so helpButton() returns null when the help list is
// empty.
RoutingCardHeader::RoutingCardHeader(QString title, std::optional<KitGlyph> icon, std::optional<QString> description,
                                     QStringList help, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(kHeaderSide, kHeaderVertical, kHeaderSide, kHeaderVertical);
  outer->setSpacing(0);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(10);
  if (icon) {
    auto* glyph = new QLabel;
    glyph->setPixmap(kitThemeIcon(*icon, &AppPalette::iconForeground).pixmap(19, 19));
    glyph->setFixedSize(19, 24);
    glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The 19 high glyph starts 3 down in its 24 high box, which matches the title's minimum
    // height, so it stays beside the first line when the title wraps.
    glyph->setContentsMargins(0, 3, 0, 0);
    titleLine->addWidget(glyph, 0, Qt::AlignTop);
  }
  title_ = newKitLabel(title);
  title_->setWordWrap(true);
  title_->setMinimumHeight(24);
  setTextStyle(title_, TextToken::routingCardTitle);
  setColorRole(title_, ColorRole::foreground);
  title_->setAccessibleName(title);
  titleLine->addWidget(title_, 1);
  text->addLayout(titleLine);
  if (description) {
    auto* below = newKitLabel(*description);
    below->setWordWrap(true);
    setTextStyle(below, TextToken::routingCardDescription);
    setColorRole(below, ColorRole::mutedForeground);
    text->addWidget(below);
  }
  outer->addLayout(text, 1);
  if (!help.isEmpty()) {
    // The help button keeps its 48-px box near the top end; the text leaves room for it.
    outer->addSpacing(kHelpReserve - kHelpBox);
    help_ = new PageHelpButton(title, help);
    help_->setFixedSize(kHelpBox, kHelpBox);
    outer->addWidget(help_, 0, Qt::AlignTop);
    // The box stands 4 from the top, so the header's top padding shrinks by what the box adds.
    outer->setContentsMargins(kHeaderSide, 4, kHeaderSide, kHeaderVertical);
    // The outer 4 and these 12 add up to the usual 16, so the title starts at the same height with
    // or without help.
    text->setContentsMargins(0, kHeaderVertical - 4, 0, 0);
  }
}

RoutingControlFrame::RoutingControlFrame(QWidget* content, QWidget* parent) : QFrame(parent) {
  setKitRole(this, KitRole::controlFrame);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(content);
}

RoutingSearchField::RoutingSearchField(QString hint, QString spokenLabel, std::function<void(QString)> onChanged,
                                       QWidget* parent)
    : QLineEdit(parent) {
  setKitRole(this, KitRole::searchField);
  setTextStyle(this, TextToken::rowValue);
  setKitPlaceholder(this, hint);
  setAccessibleName(spokenLabel);
  setMinimumHeight(38);
  setClearButtonEnabled(false);
  // textEdited fires for the user's edits but not for setText(), so filling the field from code
  // does not call back. An empty callback is allowed.
  connect(this, &QLineEdit::textEdited, this, [onChanged = std::move(onChanged)](const QString& text) {
    if (onChanged) onChanged(text);
  });
}

// The row is returned without a parent, so the caller has to place it in a layout or give it one.
// The field becomes the row's child and takes the spare width.
QWidget* routingSearchRow(RoutingSearchField* field) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(18, 4, 18, 4);
  layout->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(kitThemeIcon(KitGlyph::search, &AppPalette::mutedForeground).pixmap(18, 18));
  layout->addWidget(icon);
  layout->addWidget(field, 1);
  return row;
}

}  // namespace tovik
