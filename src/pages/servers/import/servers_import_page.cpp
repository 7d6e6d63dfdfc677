/*
 * Shows the import choices and keeps a stack of step pages in line with the controller's state. A
 * click or the initial text starts work on the controller; render() then reads the resulting
 * state, rebuilds the steps that changed and refreshes the buttons, the feedback and each step
 * page. The choice page stays at the bottom of the stack and is on screen whenever no step is laid
 * over it. The widgets are built before the controller is hosted, because render() uses them.
 */
#include "pages/servers/import/servers_import_page.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "pages/servers/editor/server_form_page.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "pages/servers/import/import_feedback.h"
#include "pages/servers/import/server_import_form_page.h"
#include "pages/servers/import/server_import_preview_page.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/page_leave_guard.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kChoiceHeight = 74;
constexpr int kIconSize = 22;
// Above this page width the choices get wider side margins.
constexpr int kChoiceNarrowWidth = 720;

QString choiceLabel(ServerImportAction action) {
  const AppLocalizations& t = texts();
  switch (action) {
    case ServerImportAction::subscription: return t.prototypeAddSubscription();
    case ServerImportAction::paste: return t.prototypePasteLink();
    case ServerImportAction::json: return t.prototypeAddManually();
    case ServerImportAction::file: return t.prototypeImportFile();
  }
  return {};
}

KitGlyph choiceGlyph(ServerImportAction action) {
  switch (action) {
    case ServerImportAction::subscription: return KitGlyph::globe;
    case ServerImportAction::paste: return KitGlyph::clipboard;
    case ServerImportAction::json: return KitGlyph::document;
    case ServerImportAction::file: return KitGlyph::folder;
  }
  return KitGlyph::document;
}

// The buttons are created in this order, which is also their order from top to bottom.
constexpr ServerImportAction kChoices[] = {ServerImportAction::subscription, ServerImportAction::paste,
                                           ServerImportAction::json, ServerImportAction::file};

}  // namespace

// Lays out icon, progress indicator, label and chevron inside the button itself. The object name
// is the choice's key, so it does not depend on the interface language, while the accessible name
// is the translated label.
ImportChoiceButton::ImportChoiceButton(ServerImportAction action, QWidget* parent)
    : QPushButton(parent), action_(action) {
  setObjectName(serverImportChoiceKey(action));
  setAccessibleName(choiceLabel(action));
  setVariant(this, ButtonVariant::outline);
  setMinimumHeight(kChoiceHeight);
  // Scoped to the card itself: a rule without a selector would reach its icon and label too,
  // stretching them to the card's height and pushing the icon onto the bottom border.
  setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; }").arg(kChoiceHeight - 2));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 0, 18, 0);
  row->setSpacing(14);
  icon_ = new QLabel;
  icon_->setPixmap(kitTextIcon(choiceGlyph(action)).pixmap(kIconSize, kIconSize));
  icon_->setFixedSize(kIconSize, kIconSize);
  row->addWidget(icon_);
  // Has the icon's size, so swapping the two in setBusy leaves the label where it is.
  progress_ = new ButtonProgressIndicator(kIconSize);
  progress_->hide();
  row->addWidget(progress_);
  label_ = newKitLabel(choiceLabel(action));
  setTextStyle(label_, TextToken::importMethod);
  row->addWidget(label_, 1);
  auto* chevron = new QLabel;
  chevron->setPixmap(kitTextIcon(KitGlyph::chevron, layoutDirection() == Qt::RightToLeft).pixmap(16, 16));
  row->addWidget(chevron);
  // Mouse events pass through the parts to the button, so a press on the icon or label counts as a
  // press on the choice.
  for (QWidget* part :
       {static_cast<QWidget*>(icon_), progress_, static_cast<QWidget*>(label_), static_cast<QWidget*>(chevron)}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

// The button's own hint knows nothing of the 74-pixel card, so the height is raised to it; the
// vertical policy is Fixed, which makes this hint the actual height.
QSize ImportChoiceButton::sizeHint() const {
  const QSize hint = QPushButton::sizeHint();
  return {hint.width(), std::max(hint.height(), kChoiceHeight)};
}

QSize ImportChoiceButton::minimumSizeHint() const {
  const QSize hint = QPushButton::minimumSizeHint();
  return {hint.width(), std::max(hint.height(), kChoiceHeight)};
}

// Only swaps the icon for the indicator. Whether the button can be clicked is set separately in
// render().
void ImportChoiceButton::setBusy(bool busy) {
  busy_ = busy;
  icon_->setVisible(!busy);
  progress_->setVisible(busy);
}

ServersImportPage::ServersImportPage(ServerImportController::Services services, QString initialText, bool fromLink,
                                     QWidget* parent)
    : PageHost(parent), initialText_(std::move(initialText)), fromLink_(fromLink) {
  setObjectName(QStringLiteral("servers-import-page"));
  auto owned = std::make_unique<ServerImportController>(std::move(services), ui());
  // Points to the object that owned holds. Moving the unique_ptr into host() below leaves the
  // object at the same address, so the callbacks that captured this pointer keep working.
  ServerImportController* controller = owned.get();

  choiceBody_ = new QWidget;
  auto* column = new QVBoxLayout(choiceBody_);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(12);
  for (const ServerImportAction action : kChoices) {
    auto* button = new ImportChoiceButton(action);
    connect(button, &QPushButton::clicked, this, [this, action] {
      launch(QStringLiteral("Add servers"), [this, action] { return holder().open(action); });
    });
    choices_.push_back(button);
    column->addWidget(button);
  }
  feedback_ = new ImportFeedback;
  column->addWidget(feedback_);
  choicePage_ = new ServerFormPage(ServerFormPage::Options{
      texts().prototypeAddServersToVelmora(), choiceBody_, {}, false, {}, [controller] { controller->closeFlow(); }});
  choicePage_->setObjectName(QStringLiteral("server-import-choices"));

  stack_ = new QStackedWidget;
  stack_->addWidget(choicePage_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  // The bus is optional. With one, its state changes redraw the page too, since a button's
  // progress also depends on downloading(), which is not part of the page state.
  if (AppEventBus* bus = controller->bus()) {
    connect(bus, &AppEventBus::stateChanged, this, [this] { render(); });
  }
  // Leaving through the router (another branch, a link) waits like the back button: while an
  // import, commit or submission runs, its result would have no page to show on.
  setPageLeaveGuard(*this, [this]() -> QCoro::Task<bool> { co_return !holder().state().locked(); });
  // Comes last, once the buttons, the feedback and the stack that render() uses exist.
  host(std::move(owned));
}

ImportChoiceButton* ServersImportPage::choice(ServerImportAction action) const {
  for (ImportChoiceButton* button : choices_) {
    if (button->action() == action) return button;
  }
  return nullptr;
}

QWidget* ServersImportPage::currentScreen() const { return stack_->currentWidget(); }

// Opens the initial text on the first show only. started_ is set before the text is checked, so
// hiding and showing the page again never imports the same text twice.
void ServersImportPage::showEvent(QShowEvent* event) {
  PageHost::showEvent(event);
  if (started_) return;
  started_ = true;
  if (initialText_.isEmpty()) return;
  const QString text = initialText_;
  const bool fromLink = fromLink_;
  launch(QStringLiteral("Import text"), [this, text, fromLink] { return holder().openText(text, fromLink); });
}

void ServersImportPage::resizeEvent(QResizeEvent* event) {
  PageHost::resizeEvent(event);
  // A page 720 pixels wide still gets 16-pixel sides; from 721 on they are 28.
  const int side = width() > kChoiceNarrowWidth ? 28 : 16;
  choiceBody_->layout()->setContentsMargins(side, 16, side, 0);
}

// Keeps the pages of the steps that both lists share from the bottom up, and replaces everything
// above the first difference. With a form and preview A on screen and a form and preview B wanted,
// keep ends at 1: the form page survives with its widgets, A goes and B is built.
void ServersImportPage::syncSteps() {
  const auto& wanted = holder().state().steps;
  std::size_t keep = 0;
  while (keep < steps_.size() && keep < wanted.size() && steps_[keep].step == wanted[keep]) ++keep;
  // Steps go from the top down. deleteLater puts off the destruction until control returns to the
  // event loop, so a page whose own button led here is not destroyed in the middle of handling
  // that click.
  while (steps_.size() > keep) {
    QWidget* widget = steps_.back().widget;
    steps_.pop_back();
    stack_->removeWidget(widget);
    widget->deleteLater();
  }
  ServerImportController* controller = &holder();
  for (std::size_t i = keep; i < wanted.size(); ++i) {
    const ServerImportStep& step = wanted[i];
    // The render callback captures the concrete page type, so render() can refresh forms and
    // previews alike. It is dropped together with its widget's entry.
    StepView view{step, nullptr, {}};
    if (step.kind == ServerImportStep::Kind::preview) {
      auto* page = new ServerImportPreviewPage(*controller, step.preview);
      view.widget = page;
      view.render = [page] { page->render(); };
    } else {
      auto* page = new ServerImportFormPage(
          *controller, step.action, [controller] { controller->closePage(); },
          [controller] { controller->closeFlow(); });
      view.widget = page;
      view.render = [page] { page->render(); };
    }
    stack_->addWidget(view.widget);
    steps_.push_back(std::move(view));
  }
  QWidget* current = steps_.empty() ? static_cast<QWidget*>(choicePage_) : steps_.back().widget;
  // Focus moves only when the screen changes. Without this check every render would take the focus
  // from the input being typed in.
  if (stack_->currentWidget() != current) {
    stack_->setCurrentWidget(current);
    current->setFocus(Qt::OtherFocusReason);
  }
}

// The steps are synchronised first, so a page created in this pass is also rendered in it.
void ServersImportPage::render() {
  const ServerImportPageState& s = holder().state();
  syncSteps();
  for (ImportChoiceButton* button : choices_) {
    button->setEnabled(!s.busy);
    // An empty optional equals no action, so with nothing opening or active no button shows
    // progress. An active choice also needs a running operation or a download, so it stops
    // spinning once both have ended.
    const bool opening = s.openingAction == button->action();
    const bool running = s.activeAction == button->action() && (s.busy || holder().downloading());
    button->setBusy(opening || running);
  }
  feedback_->render(texts(), s, true);
  for (const StepView& view : steps_) view.render();
}

}  // namespace tovik
