/*
 * Shows three fixed paragraphs, a link to the full policy and a Back button. Pressing the link
 * starts openPolicy on the page's own controller; its state changes come back to render(), which
 * disables the link while busy and adds or removes the error. Leaving goes through close(), which
 * pops the page and does not wait for a request still running.
 */
#include "pages/launch/setup/setup_privacy_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "pages/shared/retire_widget.h"
#include "pages/launch/setup/setup_privacy_controller.h"
#include "pages/launch/setup/setup_widgets.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

QLabel* paragraph(const QString& text, ColorRole role) {
  auto* label = new QLabel(setupDirected(text));
  label->setObjectName(QStringLiteral("setup-privacy-text"));
  label->setWordWrap(true);
  setTextStyle(label, TextToken::rowValue);
  setColorRole(label, role);
  return label;
}

}  // namespace

SetupPrivacyPage::SetupPrivacyPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("setup-privacy-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  // Takes the keys (Escape) when given the focus, but Tab passes it by: it does not act itself.
  setFocusPolicy(Qt::ClickFocus);
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  controller_ = new SetupPrivacyController(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(
      new PageAppBar(l10n.prototypePrivacyPolicy(), {}, nullptr, makeSetupBackButton([this] { close(); })));
  auto* body = new SetupBody(48);
  QVBoxLayout* column = body->column();
  column->addWidget(paragraph(l10n.prototypeNoDataUpload(), ColorRole::foreground));
  column->addSpacing(24);
  column->addWidget(paragraph(l10n.prototypeConfiguredSourcesNotice(), ColorRole::mutedForeground));
  column->addSpacing(24);
  column->addWidget(paragraph(l10n.prototypeRegionPrivacyNotice(), ColorRole::mutedForeground));
  column->addSpacing(24);
  // The link has a box of its own so that render() can add the error right under it, above the
  // stretch that fills the rest.
  auto* policy = new QWidget;
  policyLayout_ = new QVBoxLayout(policy);
  policyLayout_->setContentsMargins(0, 0, 0, 0);
  policyLayout_->setSpacing(0);
  open_ = new SetupActionButton(l10n.prototypeReadFullPrivacyPolicy(), SetupActionButton::Kind::text, false,
                                TextToken::setupPrivacyLink, 0);
  open_->setObjectName(QStringLiteral("setup-privacy-open"));
  // An 18 px icon, then the label (with the progress before it while busy).
  auto* icon = new QLabel;
  // Drawn once, with the colour and pixel ratio in force at construction.
  icon->setPixmap(kitGlyph(KitGlyph::document, 18, ColorManager::instance().palette().primary, devicePixelRatioF()));
  icon->setFixedSize(18, 18);
  // Index 1 puts the icon after the first item of the button's layout. The cast is unchecked and
  // relies on SetupActionButton using a QHBoxLayout.
  static_cast<QHBoxLayout*>(open_->layout())->insertWidget(1, icon);
  connect(open_, &QPushButton::clicked, controller_, [this] { controller_->openPolicy(); });
  policyLayout_->addWidget(open_, 0, Qt::AlignLeading);
  column->addWidget(policy);
  column->addStretch(1);
  layout->addWidget(body, 1);
  auto* back =
      new SetupActionButton(l10n.prototypeBack(), SetupActionButton::Kind::filled, false, TextToken::setupAction, 44);
  back->setObjectName(QStringLiteral("setup-privacy-back"));
  connect(back, &QPushButton::clicked, this, [this] { close(); });
  layout->addWidget(new PageActionBar({back}, 10, 1120));
  connect(controller_, &PageCubitBase::stateChanged, this, &SetupPrivacyPage::render);
  // No change has been signalled to the page yet, so the starting state is drawn by hand.
  render();
}

// The controller is a child and is deleted only after this body, in QWidget's destructor; it is
// closed here while the page's members still exist.
SetupPrivacyPage::~SetupPrivacyPage() { controller_->close(); }

// A failed request ends in the state {false, true}, which adds the error once. Pressing the link
// again emits {true, false}, which removes it before the new outcome is known.
void SetupPrivacyPage::render() {
  const SetupPrivacyState& state = controller_->state();
  open_->setEnabled(!state.busy);
  open_->setLoading(state.busy);
  if (state.failed && !error_) {
    error_ = makeSetupError(AppLanguage::instance().l10n().prototypeTemporarilyUnavailable(), "setup-privacy-error");
    policyLayout_->addWidget(error_);
  } else if (!state.failed && error_) {
    retireWidget(error_);
    // Forgetting the old widget lets the next failure make a new one.
    error_ = nullptr;
  }
}

// Pops without a value; the setup controller does not use a result from this page.
void SetupPrivacyPage::close() {
  if (AppRouter* router = AppRouter::of(this)) router->pop(this);
}

void SetupPrivacyPage::keyPressEvent(QKeyEvent* event) {
  // The system back action closes a page that lies over the setup page.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Focus on a control inside the page is left where it is.
void SetupPrivacyPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Keys reach the page at once, so that Escape closes it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

QWidget* makeSetupPrivacyPage() { return new SetupPrivacyPage; }

}  // namespace tovik
