/*
 * Lays out a name and a link input, each with a label above and a hidden error line below, and
 * keeps no state but which field had the focus. Typing and leaving a field go out through the
 * callbacks in the options; texts, errors and the enabled state come back in through show(). An
 * event filter on both inputs detects the leaving.
 */
#include "pages/servers/subscription/subscription_form_view.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// In pixels, and a minimum only: the layout may still make an input taller.
constexpr int kInputHeight = 42;

QLabel* fieldLabel(const QString& text) {
  auto* label = newKitLabel(text);
  setTextStyle(label, TextToken::fieldLabel);
  setColorRole(label, ColorRole::foreground);
  return label;
}

QLabel* errorLabel() {
  auto* label = new QLabel;
  label->setWordWrap(true);
  setTextStyle(label, TextToken::subscriptionAgeWarning);
  setColorRole(label, ColorRole::destructive);
  // Read out when it appears.
  label->setAccessibleDescription(QStringLiteral("live"));
  label->hide();
  return label;
}

QLineEdit* input(const QString& label, const QString& placeholder, const QString& key) {
  auto* field = new QLineEdit;
  field->setObjectName(key);
  field->setMinimumHeight(kInputHeight);
  setKitPlaceholder(field, placeholder);
  field->setAccessibleName(label);
  field->setAccessibleDescription(placeholder);
  setTextStyle(field, TextToken::rowValue);
  return field;
}

}  // namespace

// The parameter is moved into options_, so the body and the callbacks read the member.
SubscriptionFormView::SubscriptionFormView(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  column->addWidget(fieldLabel(options_.nameLabel));
  name_ = input(options_.nameLabel, options_.namePlaceholder, QStringLiteral("subscription-name"));
  column->addWidget(name_);
  nameError_ = errorLabel();
  column->addWidget(nameError_);
  column->addSpacing(12);

  column->addWidget(fieldLabel(options_.linkLabel));
  link_ = input(options_.linkLabel, options_.linkPlaceholder, QStringLiteral("subscription-link"));
  // Addresses read left to right in every language.
  link_->setLayoutDirection(Qt::LeftToRight);
  link_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  column->addWidget(link_);
  linkError_ = errorLabel();
  column->addWidget(linkError_);

  // textEdited fires for the user's edits but not for setText, so texts set by the program are not
  // reported back as typing.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (options_.onName) options_.onName(text);
  });
  connect(link_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (options_.onLink) options_.onLink(text);
  });
  name_->installEventFilter(this);
  link_->installEventFilter(this);
}

// A loss of focus is reported once per gain seen here, whatever its reason, so switching to
// another window counts as leaving too. The event is passed on afterwards, so the input still
// handles it.
bool SubscriptionFormView::eventFilter(QObject* watched, QEvent* event) {
  const bool isName = watched == name_;
  if (watched == name_ || watched == link_) {
    bool& hadFocus = isName ? nameHadFocus_ : linkHadFocus_;
    if (event->type() == QEvent::FocusIn) hadFocus = true;
    if (event->type() == QEvent::FocusOut && hadFocus) {
      hadFocus = false;
      if (options_.onLeft) options_.onLeft(isName ? 0 : 1);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// With no error the label is hidden and emptied, and the accessible description goes back to the
// placeholder; with one, a screen reader gets the error in its place.
void SubscriptionFormView::showError(QLineEdit* input, QLabel* label, const std::optional<QString>& error,
                                     const QString& placeholder) {
  label->setVisible(error.has_value());
  setKitText(label, error.value_or(QString()));
  // The border turns to the error colour while the field shows an error.
  setColorRole(input, error ? ColorRole::destructive : ColorRole::foreground);
  input->setProperty("invalid", error.has_value());
  input->setAccessibleDescription(error.value_or(placeholder));
}

void SubscriptionFormView::show(const QString& name, const QString& link, std::optional<QString> nameError,
                                std::optional<QString> linkError, bool enabled) {
  setKitFieldText(name_, name);
  setKitFieldText(link_, link);
  // Disabling an input that has the focus makes Qt take the focus away, so onLeft can run from
  // inside this call.
  name_->setEnabled(enabled);
  link_->setEnabled(enabled);
  showError(name_, nameError_, nameError, options_.namePlaceholder);
  showError(link_, linkError_, linkError, options_.linkPlaceholder);
}

void SubscriptionFormView::focusField(int field) {
  // 0 is the name; every other value selects the link.
  QLineEdit* target = field == 0 ? name_ : link_;
  target->setFocus(Qt::OtherFocusReason);
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      // Scrolls the nearest enclosing scroll area only, keeping a fifth of its height free around
      // the input: 100 px in a 500 px viewport.
      scroll->ensureWidgetVisible(target, 0, scroll->viewport()->height() / 5);
      break;
    }
  }
}

}  // namespace tovik
