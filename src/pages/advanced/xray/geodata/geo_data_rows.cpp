#include "pages/advanced/xray/geodata/geo_data_rows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "pages/advanced/xray/geodata/geo_data_texts.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"

namespace tovik {

namespace {

bool isDefault(const GeoDataData& row) { return row.id == -1 || row.id == -2; }

// One labelled fact: the label above, the value below; announced as "label: value".
QWidget* fact(const QString& label, const QString& value, bool leftToRight) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(xrayText(label, TextToken::supporting, ColorRole::mutedForeground));
  QLabel* shown = xrayText(value, TextToken::rowValue, ColorRole::foreground);
  shown->setWordWrap(false);
  if (leftToRight) shown->setLayoutDirection(Qt::LeftToRight);
  shown->setTextFormat(Qt::PlainText);
  column->addWidget(shown);
  box->setAccessibleName(label + QStringLiteral(": ") + value);
  return box;
}

QToolButton* deleteButton(const AppLocalizations& texts, bool enabled, bool deleting, const QString& key) {
  auto* button = new QToolButton;
  button->setObjectName(key);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(texts.prototypeDeleteCustomDataset());
  button->setAccessibleName(texts.prototypeDeleteCustomDataset());
  button->setEnabled(enabled);
  if (deleting) {
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ButtonProgressIndicator(16), 0, Qt::AlignCenter);
  } else {
    button->setIcon(kitTextIcon(KitGlyph::close));
  }
  button->setFixedSize(32, 32);
  return button;
}

}  // namespace

void alignToStart(QLabel* label, Qt::LayoutDirection pageDirection) {
  const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
  label->setAlignment((pageDirection == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                      vertical);
}

GeoDataFileRow::GeoDataFileRow(const AppLocalizations& texts, const GeoDataFile& file, bool withActions,
                               const GeoDataRowFlags& flags, GeoDataRowActions actions, QWidget* parent)
    : QFrame(parent), row_(file.row), open_(actions.open) {
  const GeoDataData& row = file.row;
  setObjectName(QStringLiteral("geodata-file-%1").arg(row.id));
  setAccessibleName(isDefault(row) ? texts.prototypeDefaultRoutingData() : texts.prototypeCustomRuleDataset(row.id));
  setAccessibleDescription(geoDataFileName(row));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // The title line carries the buttons, so the facts below keep the row's whole width.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(6);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  QLabel* title = xrayText(oneLineText(geoDataFileName(row)), TextToken::settingsRow, ColorRole::foreground);
  title->setTextFormat(Qt::PlainText);
  alignToStart(title, QApplication::layoutDirection());
  titleLine->addWidget(title, 1);
  column->addLayout(titleLine);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(20);
  facts->addWidget(fact(texts.prototypeSource(), oneLineText(file.sourceHost(), 60), true));
  facts->addWidget(fact(texts.prototypeSize(), geoDataSizeText(file.size), true));
  facts->addWidget(
      fact(texts.prototypeLastSuccessfulUpdate(), geoDataTimeText(row.timestamp, texts.localeName()), false));
  facts->addStretch(1);
  column->addLayout(facts);
  if (withActions) {
    const bool busy = flags.busy(row.id);
    auto* update = new IconProgressButton(kitTextIcon(KitGlyph::globe), texts.prototypeUpdate());
    update->setObjectName(QStringLiteral("geodata-update-%1").arg(row.id));
    update->setAccessibleName(texts.prototypeUpdate() + QLatin1Char(' ') + geoDataFileName(row));
    setVariant(update, ButtonVariant::text);
    update->setEnabled(!busy);
    update->setBusy(flags.downloading && (flags.updating.contains(row.id) || flags.updatingAll));
    auto* remove =
        deleteButton(texts, !busy, flags.deleting.contains(row.id), QStringLiteral("geodata-delete-%1").arg(row.id));
    connect(update, &QPushButton::clicked, this, [onUpdate = actions.update, row] { onUpdate(row); });
    connect(remove, &QToolButton::clicked, this, [onRemove = actions.remove, row] { onRemove(row); });
    titleLine->addWidget(update, 0, Qt::AlignVCenter);
    titleLine->addWidget(remove, 0, Qt::AlignVCenter);
  }
}

void GeoDataFileRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_(row_);
  QFrame::mouseReleaseEvent(event);
}

void GeoDataFileRow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && open_) {
    open_(row_);
    return;
  }
  QFrame::keyPressEvent(event);
}

QList<QWidget*> geoDataRows(const AppLocalizations& texts, const std::vector<GeoDataFile>& files, bool withActions,
                            const GeoDataRowFlags& flags, const GeoDataRowActions& actions) {
  QList<QWidget*> rows;
  for (const GeoDataFile& file : files) rows << new GeoDataFileRow(texts, file, withActions, flags, actions);
  return rows;
}

QWidget* pendingGeoDataRow(const AppLocalizations& texts, const GeoDataData& row, bool busy, bool deleting,
                           bool downloading, std::function<void()> download, std::function<void()> remove) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("geodata-pending-%1").arg(row.id));
  box->setAccessibleName(geoDataFileName(row));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  QLabel* title = xrayText(oneLineText(geoDataFileName(row)), TextToken::settingsRow, ColorRole::foreground);
  title->setTextFormat(Qt::PlainText);
  alignToStart(title, QApplication::layoutDirection());
  column->addWidget(title);
  const QUrl url(row.url);
  QLabel* host = xrayText(oneLineText(url.isValid() ? url.host() : QString(), 60), TextToken::rowValue,
                          ColorRole::mutedForeground);
  host->setTextFormat(Qt::PlainText);
  host->setLayoutDirection(Qt::LeftToRight);
  column->addWidget(host);
  column->addWidget(xrayText(texts.geodataPendingDownload(), TextToken::supporting, ColorRole::mutedForeground));
  layout->addLayout(column, 1);
  auto* get = new IconProgressButton(kitTextIcon(KitGlyph::globe), texts.prototypeDownload());
  get->setObjectName(QStringLiteral("geodata-download-%1").arg(row.id));
  get->setAccessibleName(texts.prototypeDownload() + QLatin1Char(' ') + geoDataFileName(row));
  setVariant(get, ButtonVariant::outline);
  get->setEnabled(!busy);
  get->setBusy(downloading);
  auto* drop = new IconProgressButton(kitTextIcon(KitGlyph::close), texts.prototypeDelete());
  drop->setObjectName(QStringLiteral("geodata-delete-%1").arg(row.id));
  drop->setAccessibleName(texts.prototypeDelete() + QLatin1Char(' ') + geoDataFileName(row));
  setVariant(drop, ButtonVariant::text);
  drop->setEnabled(!busy);
  drop->setBusy(deleting);
  QObject::connect(get, &QPushButton::clicked, box, std::move(download));
  QObject::connect(drop, &QPushButton::clicked, box, std::move(remove));
  layout->addWidget(get, 0, Qt::AlignVCenter);
  layout->addWidget(drop, 0, Qt::AlignVCenter);
  return box;
}

}  // namespace tovik
