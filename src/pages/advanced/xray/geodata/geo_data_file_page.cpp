/*
 * Builds all widgets once in the constructor, then refreshes them from the holder's state in
 * render, which shows one of three views: progress, an unavailable text, or the file's details
 * with its categories. Input goes the other way: the search field and the copy buttons call the
 * holder. The category list receives callbacks instead of finished rows, and they look up codes by
 * position when a row is drawn or its button pressed. shownSerial_ ties the list to the holder's
 * visible codes, so that it is reset only when those change.
 */
#include "pages/advanced/xray/geodata/geo_data_file_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/advanced/xray/geodata/geo_data_category_list.h"
#include "pages/advanced/xray/geodata/geo_data_message_bar.h"
#include "pages/advanced/xray/geodata/geo_data_texts.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// A label on the start side and the value (and an optional button) on the end side.
QWidget* infoRow(const QString& label, QLabel* value, QWidget* trailing = nullptr) {
  // Created without a parent; the layout makes the label, the value and the button children of
  // this row, and the caller places the row itself.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(12);
  layout->addWidget(xrayText(label, TextToken::settingsRow, ColorRole::foreground));
  // The stretch of 1 gives the value all the width that the label and the button leave over.
  layout->addWidget(value, 1);
  if (trailing) layout->addWidget(trailing);
  // A screen reader would otherwise announce the bare value without saying what it describes.
  value->setAccessibleName(label);
  return row;
}

}  // namespace

GeoDataFilePage::GeoDataFilePage(GeoDataService& service, AppEventBus* bus, RoutingDataFileParams params,
                                 GeoDataFileController::WriteClipboard writeClipboard, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("geodata-file-page"));
  auto made = std::make_unique<GeoDataFileController>(service, params.id, ui(), std::move(writeClipboard));
  const AppLocalizations& texts = ui().texts();

  auto* indicator = new AppActivityIndicator(false, true);
  Q_UNUSED(bus);  // the indicator follows the window's event bus itself
  bar_ = new PageAppBar(texts.prototypeRoutingData(), {indicator});
  loading_ = new ButtonProgressIndicator(24);
  unavailable_ = xrayText(QString(), TextToken::supporting, ColorRole::mutedForeground, true);
  unavailable_->setObjectName(QStringLiteral("geodata-file-unavailable"));
  // QLabel guesses between plain and rich text by default; fixing plain text shows any markup in a
  // failure message literally. The address label below gets the same setting.
  unavailable_->setTextFormat(Qt::PlainText);
  unavailable_->setAlignment(Qt::AlignCenter);

  url_ = xrayText(QString(), TextToken::rowValue, ColorRole::foreground, true);
  url_->setObjectName(QStringLiteral("geodata-source-url-value"));
  url_->setTextFormat(Qt::PlainText);
  // A web address reads left to right in every interface language, so this label does not inherit
  // the direction of the application.
  url_->setLayoutDirection(Qt::LeftToRight);
  url_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // With the Ignored policy the length of the address does not count towards the row's width, so a
  // long one cannot force the page wider.
  url_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* copyUrl = new QToolButton;
  copyUrl->setObjectName(QStringLiteral("geodata-copy-source-url"));
  copyUrl->setAutoRaise(true);
  copyUrl->setCursor(Qt::PointingHandCursor);
  copyUrl->setIcon(kitTextIcon(KitGlyph::copy));
  setKitToolTip(copyUrl, texts.prototypeCopySourceUrl());
  copyUrl->setAccessibleName(texts.prototypeCopySourceUrl());
  copyUrl->setFixedSize(32, 32);
  type_ = xrayText(QString(), TextToken::rowValue, ColorRole::foreground);
  type_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  count_ = xrayText(QString(), TextToken::rowValue, ColorRole::foreground);
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QLabel* badge = xrayText(texts.prototypeReadOnly(), TextToken::badge, ColorRole::mutedForeground);
  setKitRole(badge, KitRole::latencyPill);
  auto* information =
      new SettingSection({.title = texts.serverResourceInformation(), .action = badge},
                         {infoRow(texts.prototypeSourceUrl(), url_, copyUrl), infoRow(texts.prototypeDataType(), type_),
                          infoRow(texts.prototypeCategories(), count_)});

  auto* panel = new QWidget;
  setKitRole(panel, KitRole::card);
  panel->setAttribute(Qt::WA_StyledBackground, true);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(12, 12, 12, 12);
  panelColumn->setSpacing(10);
  QLabel* heading = xrayText(texts.geodataCategoriesAndReferences(), TextToken::sectionTitle, ColorRole::foreground);
  heading->setAccessibleName(texts.geodataCategoriesAndReferences());
  heading->setAccessibleDescription(QStringLiteral("heading"));
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("geodata-category-search"));
  setKitPlaceholder(search_, texts.prototypeSearchCategories());
  search_->setAccessibleName(texts.prototypeSearchCategories());
  setKitRole(search_, KitRole::searchField);
  setTextStyle(search_, TextToken::rowValue);
  search_->setMinimumHeight(38);
  auto* searchFrame = new QFrame;
  setKitRole(searchFrame, KitRole::controlFrame);
  searchFrame->setAttribute(Qt::WA_StyledBackground, true);
  auto* searchRow = new QHBoxLayout(searchFrame);
  searchRow->setContentsMargins(12, 1, 12, 1);
  searchRow->setSpacing(10);
  auto* searchIcon = new QLabel;
  searchIcon->setPixmap(kitThemeIcon(KitGlyph::search, &AppPalette::mutedForeground).pixmap(18, 18));
  searchRow->addWidget(searchIcon);
  searchRow->addWidget(search_, 1);
  list_ = new GeoDataCategoryList;
  noMatches_ = xrayText(texts.prototypeNoMatchingCategories(), TextToken::supporting, ColorRole::mutedForeground);
  noMatches_->setObjectName(QStringLiteral("geodata-no-matching-categories"));
  noMatches_->setAlignment(Qt::AlignCenter);
  panelColumn->addWidget(heading);
  panelColumn->addWidget(searchFrame);
  panelColumn->addWidget(list_, 1);
  panelColumn->addWidget(noMatches_);
  // With a stretch of 0 this space yields to the list while the list is visible. Once the list is
  // hidden it takes the spare height, which keeps the no-match text just below the search field.
  panelColumn->addStretch(0);

  content_ = new QWidget;
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(20);
  contentColumn->addWidget(information);
  contentColumn->addWidget(panel, 1);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // The three views share one column, and the two hidden ones take no room in it.
  column->addWidget(loading_, 0, Qt::AlignCenter);
  column->addWidget(unavailable_, 1);
  column->addWidget(content_, 1);

  message_ = new GeoDataMessageBar;
  auto* bottom = new QWidget;
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(14, 0, 14, 10);
  bottomColumn->addWidget(message_);
  auto* frame = new XrayPageFrame(bar_, body, 980, bottom);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { holder().searchChanged(text); });
  connect(copyUrl, &QToolButton::clicked, this, [this] {
    // The file is looked up at the click, not captured, so the address copied belongs to the
    // version held at that moment; before a file has arrived the click does nothing. The copied
    // address is the stored one, not the shortened form on the label.
    if (const auto& file = holder().state().file) {
      holder().copy(file->row.url, ui().texts().prototypeSourceUrlCopied());
    }
  });
  // Hosting waits until every widget exists, because render dereferences the bar, the list, the
  // message bar and the others without checks. Loading starts last, since the holder is reached
  // through the host.
  host(std::move(made));
  holder().initialize();
}

void GeoDataFilePage::render() {
  const GeoDataFilePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  // Exactly one view is visible for any state: loading wins, then content if there is a file and
  // no failure, otherwise the unavailable text.
  const bool shown = !s.loading && s.file && !s.failed;
  loading_->setVisible(s.loading);
  unavailable_->setVisible(!s.loading && !shown);
  content_->setVisible(shown);
  message_->follow(s.message, s.messageSerial);
  // A stream failure leaves the last file in the state, so the title can still name the file while
  // the unavailable text is shown.
  bar_->setTitle(s.file ? oneLineText(geoDataFileName(s.file->row)) : texts.prototypeRoutingData());
  if (!s.loading && !shown) {
    // A file that is simply absent brings no failure, and then the fixed text stands alone.
    setKitText(unavailable_, s.failure ? appFailureMessage(texts, s.failure, texts.prototypeRoutingFileUnavailable())
                                       : texts.prototypeRoutingFileUnavailable());
  }
  if (!shown) {
    // The value -1 marks an emptied list, so repeated renders without content do not reset it
    // again. The holder's serial starts at 0 and counts up, so the next file shown differs from -1
    // and fills the list.
    if (shownSerial_ != -1) list_->setRows(0, {}, {});
    shownSerial_ = -1;
    return;
  }
  const PublishedGeoData& file = *s.file;
  url_->setText(oneLineText(file.row.url, 400));
  url_->setToolTip(oneLineText(file.row.url, 400));
  setKitText(type_, geoDataTypeLabel(file.row.type));
  // The total for the whole file, which a search does not change; a missing count shows as 0.
  setKitText(count_, QString::number(file.index.categoryCount.value_or(0)));
  const std::vector<int>& visible = holder().visibleCodes();
  // A render caused by something else, such as a new message after a copy, finds the same serial
  // and leaves the rows alone.
  if (shownSerial_ != holder().visibleSerial()) {
    shownSerial_ = holder().visibleSerial();
    // The callbacks share ownership of the file, so its index stays alive as long as they do, even
    // after the state has moved on to another file.
    const std::shared_ptr<const PublishedGeoData> kept = s.file;
    auto entry = [this, kept](int position) {
      const AppLocalizations& t = ui().texts();
      // Two steps lead from a row to its code. If the query keeps positions 1 and 2 of the index,
      // row 0 reads visibleCodes()[0], which is 1, and then takes code 1 from the codes.
      const int at = holder().visibleCodes()[static_cast<std::size_t>(position)];
      const QString& code = holder().codes()[static_cast<std::size_t>(at)];
      // The pointer to the codes is not null here: visible positions exist only when the holder's
      // codes were filled from that same list. The position fits both lists because fileArrived
      // adds one code for each entry.
      const XrayGeoListCodes& raw = (*kept->index.codes)[static_cast<std::size_t>(at)];
      const QString reference = kept->reference(code);
      return GeoDataCategoryEntry{code, reference, t.prototypeRuleCount(raw.ruleCount.value_or(0)),
                                  t.prototypeCopyRuleReference() + QStringLiteral(": ") + reference};
    };
    // Follows the same two steps as the entry above, so the button copies the reference its row
    // shows.
    auto copy = [this, kept](int position) {
      const int at = holder().visibleCodes()[static_cast<std::size_t>(position)];
      holder().copy(kept->reference(holder().codes()[static_cast<std::size_t>(at)]),
                    ui().texts().prototypeRuleReferenceCopied());
    };
    list_->setRows(static_cast<int>(visible.size()), entry, copy);
  }
  // The list and the no-match text replace each other. A file without any categories also shows
  // the text, even with an empty search field.
  list_->setVisible(!visible.empty());
  noMatches_->setVisible(visible.empty());
}

}  // namespace tovik
