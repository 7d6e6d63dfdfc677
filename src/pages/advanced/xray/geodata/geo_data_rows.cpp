/*
 * Builds two kinds of row widget that start empty and are filled later, as often as needed.
 * showFile() and showSource() copy the file or source into row_, rewrite texts, object names and
 * accessible names, and set the buttons from the flags given. Presses pass row_ to the callbacks
 * received at construction, so a widget shown again for another file acts on that one. A row must
 * therefore be shown once before its buttons mean anything.
 */
#include "pages/advanced/xray/geodata/geo_data_rows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "pages/shared/controls/accessible_control.h"
#include "l10n/app_localizations.h"
#include "pages/advanced/xray/geodata/geo_data_texts.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"

namespace tovik {

namespace {

// The ids -1 and -2 mark the default files.
bool isDefault(const GeoDataData& row) { return row.id == -1 || row.id == -2; }

// One labelled fact: the label above, the value below; announced as "label: value".
class Fact : public QWidget {
 public:
  // The label text is kept because showValue() rebuilds the accessible name from it for each
  // value. leftToRight pins the value's direction, so a host name or size keeps its order on a
  // right-to-left page.
  Fact(const QString& label, bool leftToRight) : label_(label) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(xrayText(label, TextToken::supporting, ColorRole::mutedForeground));
    value_ = xrayText(QString(), TextToken::rowValue, ColorRole::foreground);
    value_->setWordWrap(false);
    if (leftToRight) value_->setLayoutDirection(Qt::LeftToRight);
    value_->setTextFormat(Qt::PlainText);
    column->addWidget(value_);
  }
  void showValue(const QString& value) {
    setKitText(value_, value);
    setAccessibleName(label_ + QStringLiteral(": ") + value);
  }

 private:
  QString label_;
  QLabel* value_ = nullptr;
};

}  // namespace

// AlignAbsolute stops Qt from mirroring left and right by text direction, so the side chosen here
// is final. Only the horizontal part changes: a vertically centred label on a right-to-left page
// ends up right, absolute and still vertically centred.
void alignToStart(QLabel* label, Qt::LayoutDirection pageDirection) {
  const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
  label->setAlignment((pageDirection == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                      vertical);
}

// Without withActions the constructor returns early and update_, remove_ and removing_ stay null;
// showFile() tests update_ for all three.
GeoDataFileRow::GeoDataFileRow(const AppLocalizations& texts, bool withActions, GeoDataRowActions actions,
                               QWidget* parent)
    : QFrame(parent), actions_(std::move(actions)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // A button that opens the file's page (its own buttons are controls of their own).
  setAccessibleControl(this, AccessibleControl::button([this] {
                         if (actions_.open) actions_.open(row_);
                       }));
  // The title line carries the buttons, so the facts below keep the row's whole width.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(6);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  title_ = xrayText(QString(), TextToken::settingsRow, ColorRole::foreground);
  title_->setTextFormat(Qt::PlainText);
  alignToStart(title_, QApplication::layoutDirection());
  titleLine->addWidget(title_, 1);
  column->addLayout(titleLine);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(20);
  // The members are plain QWidget pointers because Fact is local to this source; showFile() casts
  // them back, so nothing but a Fact may be stored in them.
  facts->addWidget(sourceFact_ = new Fact(texts.prototypeSource(), true));
  facts->addWidget(sizeFact_ = new Fact(texts.prototypeSize(), true));
  facts->addWidget(timeFact_ = new Fact(texts.prototypeLastSuccessfulUpdate(), false));
  facts->addStretch(1);
  column->addLayout(facts);
  if (!withActions) return;
  update_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), texts.prototypeUpdate());
  setVariant(update_, ButtonVariant::text);
  remove_ = new QToolButton;
  remove_->setAutoRaise(true);
  remove_->setCursor(Qt::PointingHandCursor);
  setKitToolTip(remove_, texts.prototypeDeleteCustomDataset());
  remove_->setAccessibleName(texts.prototypeDeleteCustomDataset());
  remove_->setFixedSize(32, 32);
  auto* removeLayout = new QHBoxLayout(remove_);
  removeLayout->setContentsMargins(0, 0, 0, 0);
  // The spinner lies centred inside the delete button, in the icon's place; showFile() shows one
  // or the other.
  removing_ = new ButtonProgressIndicator(16);
  removeLayout->addWidget(removing_, 0, Qt::AlignCenter);
  // Each button acts on the file the row shows when it is pressed.
  connect(update_, &QPushButton::clicked, this, [this] {
    if (actions_.update) actions_.update(row_);
  });
  connect(remove_, &QToolButton::clicked, this, [this] {
    if (actions_.remove) actions_.remove(row_);
  });
  titleLine->addWidget(update_, 0, Qt::AlignVCenter);
  titleLine->addWidget(remove_, 0, Qt::AlignVCenter);
}

// row_ is replaced first, since the rest of the method and the press handlers read it.
void GeoDataFileRow::showFile(const AppLocalizations& texts, const GeoDataFile& file, const GeoDataRowFlags& flags) {
  row_ = file.row;
  setObjectName(QStringLiteral("geodata-file-%1").arg(row_.id));
  // The default files share one accessible name, so the description carries the file name that
  // tells them apart.
  setAccessibleName(isDefault(row_) ? texts.prototypeDefaultRoutingData() : texts.prototypeCustomRuleDataset(row_.id));
  setAccessibleDescription(geoDataFileName(row_));
  setKitValue(title_, oneLineText(geoDataFileName(row_)));
  static_cast<Fact*>(sourceFact_)->showValue(oneLineText(file.sourceHost(), 60));
  static_cast<Fact*>(sizeFact_)->showValue(geoDataSizeText(file.size));
  static_cast<Fact*>(timeFact_)->showValue(geoDataTimeText(row_.timestamp, texts.localeName()));
  if (!update_) return;
  const bool busy = flags.busy(row_.id);
  const bool deleting = flags.deleting.contains(row_.id);
  update_->setObjectName(QStringLiteral("geodata-update-%1").arg(row_.id));
  update_->setAccessibleName(texts.prototypeUpdate() + QLatin1Char(' ') + geoDataFileName(row_));
  update_->setEnabled(!busy);
  // The spinner needs both a running download and this row's part in it, while the buttons go by
  // busy() alone. With updating = {7} and a download running, row 7 spins with its buttons
  // disabled and row 9 stays enabled without a spinner; updatingAll makes both spin.
  update_->setBusy(flags.downloading && (flags.updating.contains(row_.id) || flags.updatingAll));
  remove_->setObjectName(QStringLiteral("geodata-delete-%1").arg(row_.id));
  remove_->setEnabled(!busy);
  removing_->setVisible(deleting);
  // The icon is cleared during a deletion so that it is not drawn under the spinner.
  remove_->setIcon(deleting ? QIcon() : kitTextIcon(KitGlyph::close));
}

// Opens on release, and only inside the row, so dragging out of it before letting go cancels the
// press.
void GeoDataFileRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.open)
    actions_.open(row_);
  QFrame::mouseReleaseEvent(event);
}

// Return, keypad Enter and Space open the file, as on a button. The early return keeps the event
// accepted; the base handler would ignore it and pass it on to the parent widget.
void GeoDataFileRow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      actions_.open) {
    actions_.open(row_);
    return;
  }
  QFrame::keyPressEvent(event);
}

// Both callbacks must be set: they are called without a test, unlike those of GeoDataFileRow, and
// an empty std::function throws when called. They are moved into the click handlers, which live as
// long as the connections.
GeoDataPendingRow::GeoDataPendingRow(const AppLocalizations& texts, std::function<void(const GeoDataData&)> download,
                                     std::function<void(const GeoDataData&)> remove, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = xrayText(QString(), TextToken::settingsRow, ColorRole::foreground);
  title_->setTextFormat(Qt::PlainText);
  alignToStart(title_, QApplication::layoutDirection());
  column->addWidget(title_);
  host_ = xrayText(QString(), TextToken::rowValue, ColorRole::mutedForeground);
  host_->setTextFormat(Qt::PlainText);
  host_->setLayoutDirection(Qt::LeftToRight);
  column->addWidget(host_);
  column->addWidget(xrayText(texts.geodataPendingDownload(), TextToken::supporting, ColorRole::mutedForeground));
  layout->addLayout(column, 1);
  download_ = new IconProgressButton(kitTextIcon(KitGlyph::save), texts.prototypeDownload());
  setVariant(download_, ButtonVariant::outline);
  remove_ = new IconProgressButton(kitTextIcon(KitGlyph::close), texts.prototypeDelete());
  setVariant(remove_, ButtonVariant::text);
  // Each button acts on the source the row shows when it is pressed.
  connect(download_, &QPushButton::clicked, this, [this, download = std::move(download)] { download(row_); });
  connect(remove_, &QPushButton::clicked, this, [this, remove = std::move(remove)] { remove(row_); });
  layout->addWidget(download_, 0, Qt::AlignVCenter);
  layout->addWidget(remove_, 0, Qt::AlignVCenter);
}

void GeoDataPendingRow::showSource(const AppLocalizations& texts, const GeoDataData& row, bool busy, bool deleting,
                                   bool downloading) {
  // Kept as a copy, because the caller's row sits in a list that the page replaces on each redraw.
  row_ = row;
  setObjectName(QStringLiteral("geodata-pending-%1").arg(row.id));
  setAccessibleName(geoDataFileName(row));
  setKitValue(title_, oneLineText(geoDataFileName(row)));
  // An invalid address gives an empty host line; a valid one shows only its host, cut at 60
  // characters.
  const QUrl url(row.url);
  host_->setText(oneLineText(url.isValid() ? url.host() : QString(), 60));
  download_->setObjectName(QStringLiteral("geodata-download-%1").arg(row.id));
  download_->setAccessibleName(texts.prototypeDownload() + QLatin1Char(' ') + geoDataFileName(row));
  download_->setEnabled(!busy);
  // The spinner follows the download flag alone, whereas the enabled state of both buttons follows
  // busy.
  download_->setBusy(downloading);
  remove_->setObjectName(QStringLiteral("geodata-delete-%1").arg(row.id));
  remove_->setAccessibleName(texts.prototypeDelete() + QLatin1Char(' ') + geoDataFileName(row));
  remove_->setEnabled(!busy);
  remove_->setBusy(deleting);
}

}  // namespace tovik
