/*
 * Shows one condition's texts as a column of fields and keeps them in step with the controller.
 * Typing, picking a suggestion, adding and removing go to the controller; render() then reads its
 * keys and texts and creates, drops or refreshes rows to match. Widgets are stored by row key and
 * not by position, so a row's handlers still reach the right text after rows above it are gone.
 * Focus and typing also start an asynchronous lookup whose answer fills the field's popup.
 */
#include "pages/connect/routing/custom/rule/custom_rule_entries.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/connect/routing/custom/rule/custom_rule_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// The middle part of the object names, as in custom-rule-domains-1. Anything but domains counts as
// ips.
QString conditionKey(RoutingRuleCondition condition) {
  return condition == RoutingRuleCondition::domains ? QStringLiteral("domains") : QStringLiteral("ips");
}

// Asks for suggestions again whenever the field gains focus.
class FocusWatch : public QObject {
 public:
  FocusWatch(QObject* parent, std::function<void()> onFocus) : QObject(parent), onFocus_(std::move(onFocus)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The callback runs before the field handles the event itself; the base class then lets the
    // event through, so focus works as usual.
    if (event->type() == QEvent::FocusIn) onFocus_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onFocus_;
};

}  // namespace

RuleEntryList::RuleEntryList(CustomRoutingRuleController& controller, RoutingRuleCondition condition, QString title,
                             QString placeholder, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      condition_(condition),
      title_(std::move(title)),
      placeholder_(std::move(placeholder)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 4, 12, 12);
  column->setSpacing(8);
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(8);
  column->addLayout(rowsLayout_);
  const AppLocalizations& t = KitLocalizations::current();
  add_ = newKitButton(kitTextIcon(KitGlyph::plus), t.prototypeAddAnother());
  add_->setObjectName(QStringLiteral("custom-rule-%1-add").arg(conditionKey(condition_)));
  add_->setAccessibleName(t.prototypeAddAnother());
  setVariant(add_, ButtonVariant::text);
  add_->setCursor(Qt::PointingHandCursor);
  // After an add that brings the keys to three, this asks for field(2). The row has a widget only
  // if render() has run by then, hence the null check.
  connect(add_, &QPushButton::clicked, this, [this] {
    controller_.addValue(condition_);
    // The new row is ready to type into.
    if (QLineEdit* last = field(static_cast<int>(controller_.entries(condition_).size()) - 1)) last->setFocus();
  });
  column->addWidget(add_, 0, Qt::AlignLeading);
  // Comes last because it needs rowsLayout_. It also makes a condition without rows fail here, as
  // entries() throws for it.
  render();
}

// Builds the widgets and their handlers but sets no text, object name or number, since those
// change as rows move and belong to render(). The handlers capture the key for the same reason.
// The row has no parent until render() puts it in the layout.
RuleEntryList::Row RuleEntryList::makeRow(RuleEntryKey key) {
  const AppLocalizations& t = KitLocalizations::current();
  Row row;
  row.widget = new QWidget;
  auto* line = new QHBoxLayout(row.widget);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  row.field = new QLineEdit;
  // Domains, addresses and routing-data codes read left to right in every language.
  row.field->setLayoutDirection(Qt::LeftToRight);
  setKitPlaceholder(row.field, placeholder_);
  row.field->setMinimumHeight(36);
  setTextStyle(row.field, TextToken::rowValue);
  line->addWidget(row.field, 1);
  row.remove = new QToolButton;
  row.remove->setIcon(kitTextIcon(KitGlyph::close));
  setKitToolTip(row.remove, t.prototypeRemoveEntry());
  row.remove->setAccessibleName(t.prototypeRemoveEntry());
  row.remove->setFixedSize(kRuleRemoveButtonWidth, kRuleRemoveButtonWidth);
  row.remove->setAutoRaise(true);
  row.remove->setCursor(Qt::PointingHandCursor);
  line->addWidget(row.remove);
  // As wide as the remove button and shown in its place, so the field keeps its width when the
  // button is hidden.
  row.spacer = new QWidget;
  row.spacer->setFixedSize(kRuleRemoveButtonWidth, kRuleRemoveButtonWidth);
  line->addWidget(row.spacer);

  // The model and the completer are children of the field and are deleted with it.
  row.options = new QStringListModel(row.field);
  row.completer = new QCompleter(row.options, row.field);
  // The controller has already matched the options against the text, so the popup lists them as
  // they come and does not filter them again.
  row.completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  row.completer->setCaseSensitivity(Qt::CaseInsensitive);
  row.completer->setMaxVisibleItems(10);
  // Attached with setWidget() and not through the line edit's own setCompleter(), so typing does
  // not open the popup by itself; only suggest() does, once it has an answer.
  row.completer->setWidget(row.field);
  row.completer->popup()->setLayoutDirection(Qt::LeftToRight);
  row.completer->popup()->setMaximumHeight(kRuleSuggestionsMaxHeight);

  QLineEdit* field = row.field;
  // textEdited reports the user's typing and not text set by code, so what render() writes does
  // not come back as an edit.
  connect(row.field, &QLineEdit::textEdited, this, [this, key](const QString& text) {
    controller_.setEntryText(condition_, key, text);
    suggest(key);
  });
  // With setWidget() the completer does not fill in the field, so the picked option is written
  // here. That is no user edit and does not emit textEdited, so the controller is told separately.
  connect(row.completer, qOverload<const QString&>(&QCompleter::activated), this,
          [this, key, field](const QString& option) {
            setKitFieldText(field, option);
            controller_.setEntryText(condition_, key, option);
          });
  // This can lead to render() dropping the very row whose button is still handling the click,
  // which is why render() uses deleteLater().
  connect(row.remove, &QToolButton::clicked, this, [this, key] { controller_.removeValue(condition_, key); });
  // The filter is a child of the field it watches, so neither outlives the other's use of it.
  row.field->installEventFilter(new FocusWatch(row.field, [this, key] { suggest(key); }));
  return row;
}

void RuleEntryList::suggest(RuleEntryKey key) {
  const auto found = rows_.find(key);
  if (found == rows_.end()) return;
  // The row can be removed while the lookup runs, so the widgets are held by pointers that turn
  // null when they are deleted.
  const QPointer<QLineEdit> field = found->second.field;
  const QPointer<QCompleter> completer = found->second.completer;
  const QPointer<QStringListModel> options = found->second.options;
  // Remembered to recognise a late answer: if "goo" was asked and the field now shows "goog", the
  // answer for "goo" is dropped.
  const QString text = field->text();
  const bool domains = condition_ == RoutingRuleCondition::domains;
  CustomRoutingRuleController* controller = &controller_;
  launch(field, QStringLiteral("Routing-data suggestions"),
         [controller, field, completer, options, text, domains]() -> QCoro::Task<void> {
           const QStringList found = co_await controller->suggestions(text, domains);
           // A later keystroke asked again; only the answer for what the field shows counts.
           if (!field || !completer || !options || field->text() != text || !field->hasFocus()) co_return;
           options->setStringList(found);
           if (found.isEmpty()) {
             // The popup may still be open with the options of an earlier text.
             completer->popup()->hide();
           } else {
             completer->complete();
           }
         });
}

// Works in two passes: first it drops rows whose key is gone, then it walks the keys in order,
// making missing rows and refreshing all of them. Rows that stay keep their widgets.
void RuleEntryList::render() {
  const std::vector<RuleEntryKey>& keys = controller_.entries(condition_);
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
      // Removed from the rule: gone from the form now, freed once the event loop is back.
      it->second.widget->hide();
      rowsLayout_->removeWidget(it->second.widget);
      it->second.widget->deleteLater();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  int position = 0;
  for (const RuleEntryKey key : keys) {
    auto found = rows_.find(key);
    if (found == rows_.end()) {
      found = rows_.emplace(key, makeRow(key)).first;
      // Appending is enough to keep the order, because the controller adds new keys at the end and
      // does not reorder them.
      rowsLayout_->addWidget(found->second.widget);
    }
    const Row& row = found->second;
    const QString text = controller_.entryText(condition_, key);
    setKitFieldText(row.field, text);
    ++position;
    // Names count from 1, while field() and its siblings count from 0. They are set again on each
    // pass because rows move up: when the first of three goes, the one named 2 becomes 1.
    row.field->setObjectName(QStringLiteral("custom-rule-%1-%2").arg(conditionKey(condition_)).arg(position));
    row.field->setAccessibleName(title_ + QLatin1Char(' ') + QString::number(position));
    row.remove->setObjectName(QStringLiteral("custom-rule-%1-remove-%2").arg(conditionKey(condition_)).arg(position));
    // A sole empty row has nothing to remove. A sole row with text keeps the button, which then
    // empties it.
    const bool removable = keys.size() > 1 || !text.isEmpty();
    row.remove->setVisible(removable);
    row.spacer->setVisible(!removable);
  }
}

// Goes from position to key to widgets. It gives null for a position out of range, including the
// -1 of an empty list, and for a key that render() has not yet given a row.
const RuleEntryList::Row* RuleEntryList::rowAt(int position) const {
  const std::vector<RuleEntryKey>& keys = controller_.entries(condition_);
  if (position < 0 || position >= static_cast<int>(keys.size())) return nullptr;
  const auto found = rows_.find(keys[static_cast<std::size_t>(position)]);
  return found == rows_.end() ? nullptr : &found->second;
}

QLineEdit* RuleEntryList::field(int position) const {
  const Row* row = rowAt(position);
  return row ? row->field : nullptr;
}

QToolButton* RuleEntryList::removeButton(int position) const {
  const Row* row = rowAt(position);
  return row ? row->remove : nullptr;
}

QCompleter* RuleEntryList::completer(int position) const {
  const Row* row = rowAt(position);
  return row ? row->completer : nullptr;
}

}  // namespace tovik
