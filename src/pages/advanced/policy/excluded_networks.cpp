/*
 * Draws one card with a text field per network range, a dashed box when there are none, and a
 * button that adds a row. The list flows both ways: an edit by the user goes out through publish,
 * and render brings the rows in line with the list from outside. rows_ and the layout column
 * change together in addRow and removeRow, and refreshRows then derives names, numbers and enabled
 * states from the row positions. rendering_ keeps render from publishing its own changes.
 */
#include "pages/advanced/policy/excluded_networks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "pages/advanced/policy/policy_widgets.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

const AppLocalizations& kitTexts() { return KitLocalizations::current(); }

// The box shown while there is no range: a dashed rounded outline around a centred text.
class DashedBox : public QWidget {
 public:
  explicit DashedBox(const QString& text) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 18);
    auto* label = newKitLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setTextLook(label, TextToken::supporting, ColorRole::mutedForeground);
    column->addWidget(label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ColorManager::instance().palette().border, 1);
    // Half a pixel inwards, the one-pixel line lies wholly inside the widget: at 100 wide it runs
    // from 0.5 to 99.5.
    paintDashedBorder(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, pen);
  }
};

}  // namespace

ExcludedNetworks::ExcludedNetworks(QString keyPrefix, std::optional<int> maximum,
                                   std::function<void(QStringList)> onChanged, QWidget* parent)
    : QWidget(parent), keyPrefix_(std::move(keyPrefix)), maximum_(maximum), onChanged_(std::move(onChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  rowsColumn_ = new QVBoxLayout;
  rowsColumn_->setSpacing(10);
  column->addLayout(rowsColumn_);
  empty_ = new DashedBox(kitTexts().prototypeNoBypassNetworks());
  empty_->setObjectName(keyPrefix_ + QStringLiteral("-empty"));
  column->addWidget(empty_);
  add_ = newKitButton(kitThemeIcon(KitGlyph::plus, &AppPalette::foreground), kitTexts().prototypeAddNetwork());
  add_->setObjectName(keyPrefix_ + QStringLiteral("-add"));
  add_->setAccessibleName(kitTexts().prototypeAddNetwork());
  setVariant(add_, ButtonVariant::outline);
  connect(add_, &QPushButton::clicked, this, [this] {
    addRow(QString());
    refreshRows();
    if (!rows_.empty()) rows_.back().field->setFocus();
    publish();
  });
  column->addWidget(add_, 0, Qt::AlignLeading);
  refreshRows();
}

void ExcludedNetworks::addRow(const QString& text) {
  Row row;
  row.frame = new QWidget;
  setCardLook(row.frame);
  auto* line = new QHBoxLayout(row.frame);
  line->setContentsMargins(10, 4, 4, 4);
  line->setSpacing(8);
  auto* icon = new KitGlyphView(KitGlyph::address, 18, &AppPalette::mutedForeground);
  line->addWidget(icon);
  row.field = new QLineEdit(text);
  setKitPlaceholder(row.field, QStringLiteral("192.168.1.0/24"));
  // An address reads from left to right in a right-to-left window too.
  row.field->setLayoutDirection(Qt::LeftToRight);
  row.field->setFrame(false);
  setTextLook(row.field, TextToken::windowsNetworkInput, ColorRole::foreground);
  line->addWidget(row.field, 1);
  row.remove = new QPushButton;
  row.remove->setIcon(kitThemeIcon(KitGlyph::close, &AppPalette::iconForeground));
  setVariant(row.remove, ButtonVariant::ghost);
  row.remove->setFixedSize(32, 32);
  line->addWidget(row.remove);
  // The click handler finds its row by the frame, since a position would shift when an earlier row
  // goes.
  QWidget* frame = row.frame;
  // textEdited fires for the user's typing only, so setText in render does not come back through
  // here.
  connect(row.field, &QLineEdit::textEdited, this, [this] { publish(); });
  connect(row.remove, &QPushButton::clicked, this, [this, frame] { removeRow(frame); });
  rowsColumn_->addWidget(row.frame);
  rows_.push_back(row);
}

void ExcludedNetworks::removeRow(QWidget* frame) {
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (it->frame != frame) continue;
    rowsColumn_->removeWidget(frame);
    // Hidden at once, as the frame lives on until control returns to the event loop; the click
    // being handled may come from its own remove button.
    frame->hide();
    frame->deleteLater();  // released after the current event
    rows_.erase(it);
    break;
  }
  refreshRows();
  publish();
}

void ExcludedNetworks::render(const QStringList& values, bool enabled) {
  // Set first: removeRow below already refreshes the rows with it.
  enabled_ = enabled;
  // removeRow publishes at its end; without the flag, shrinking from three rows to one would
  // report the two-row list in between.
  rendering_ = true;
  while (int(rows_.size()) > values.size()) removeRow(rows_.back().frame);
  while (int(rows_.size()) < values.size()) addRow(QString());
  for (int i = 0; i < values.size(); ++i) {
    QLineEdit* field = rows_[std::size_t(i)].field;
    // Writing an equal text would still move the cursor to the end while the user types in the
    // middle.
    if (field->text() != values[i]) {
      field->setText(values[i]);
      field->setCursorPosition(int(values[i].size()));
    }
  }
  rendering_ = false;
  refreshRows();
}

QStringList ExcludedNetworks::texts() const {
  QStringList out;
  for (const Row& row : rows_) out << row.field->text();
  return out;
}

void ExcludedNetworks::publish() {
  if (!rendering_ && onChanged_) onChanged_(texts());
}

void ExcludedNetworks::refreshRows() {
  const AppLocalizations& t = kitTexts();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    const int number = int(i) + 1;
    // Object names count from 0 and accessible names from 1: the third row ends in ":2" and is
    // given the number 3.
    row.frame->setObjectName(keyPrefix_ + QStringLiteral(":") + QString::number(i));
    row.field->setAccessibleName(t.prototypeBypassNetworkNumber(number));
    row.field->setEnabled(enabled_);
    setKitToolTip(row.remove, t.prototypeRemoveBypassNetworkNumber(number));
    row.remove->setAccessibleName(t.prototypeRemoveBypassNetworkNumber(number));
    row.remove->setEnabled(enabled_);
  }
  empty_->setVisible(rows_.empty());
  // The maximum limits only this button: with a maximum of 2, two rows turn it off, yet render
  // still shows a longer list.
  add_->setEnabled(enabled_ && (!maximum_ || int(rows_.size()) < *maximum_));
}

}  // namespace tovik
