/*
 * Builds the share dialog once and afterwards redraws it from the controller's state. The public
 * constructor first makes the content widget and the two buttons, because the dialog base needs
 * them as arguments, and the private one fills the content and hands the controller to the host.
 * Clicks go to the controller or the window port, and render() derives visibility, texts and
 * enabled states from the resulting state. The Share button takes its text through a loader that
 * reads the state at the moment of the press.
 */
#include "pages/shared/share/share_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/share/share_action.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kSideMargin = 18;
constexpr int kSectionGap = 16;
// Side of the square image label; render() scales the QR image to fit it.
constexpr int kQrBox = 200;

QLabel* styled(const QString& text, TextToken style, ColorRole role, QWidget* parent) {
  QLabel* label = kitLabel(text, style, role, parent);
  // Wrapping lets long translations and failure messages grow downwards instead of widening the
  // dialog.
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The parts are made before the dialog, which takes them as its content and actions.
struct SharePage::Parts {
  // Plain pointers: the widgets are created without a parent and pass to the dialog as its content
  // and actions.
  QWidget* content = nullptr;
  QPushButton* cancel = nullptr;
  ShareAction* share = nullptr;

  static Parts make(std::unique_ptr<OutgoingShare> share);
};

SharePage::Parts SharePage::Parts::make(std::unique_ptr<OutgoingShare> share) {
  Parts parts;
  parts.content = new QWidget;
  parts.cancel = new QPushButton;
  setKitText(parts.cancel, texts().prototypeCancel());
  parts.cancel->setObjectName(QStringLiteral("share-cancel"));
  setVariant(parts.cancel, ButtonVariant::outline);
  // Starts with an empty loader and disabled, since there is no page yet to read from; the
  // constructor sets the loader and render() decides when the button is enabled.
  parts.share = new ShareAction({}, std::nullopt, false, nullptr, std::move(share));
  setKitRole(parts.share, KitRole::dialogAction);
  return parts;
}

SharePage::SharePage(SqlExecutor& database, SharePageParams params, ShareController::Dependencies dependencies,
                     std::unique_ptr<OutgoingShare> share)
    : SharePage(database, params, std::move(dependencies), Parts::make(std::move(share))) {}

SharePage::SharePage(SqlExecutor& database, SharePageParams params, ShareController::Dependencies dependencies,
                     Parts parts)
    : PageHost(texts().prototypeShare(), std::nullopt, parts.content, QList<QWidget*>{parts.cancel, parts.share}),
      params_(params),
      share_(parts.share) {
  setObjectName(QStringLiteral("share-page"));
  const AppLocalizations& t = texts();
  QPointer<SharePage> self(this);
  // The controller starts its query on construction, while the widgets below are still being made;
  // its result waits in the state for render().
  auto controller = std::make_unique<ShareController>(database, params, ui(), std::move(dependencies));

  connect(parts.cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  share_->setLoader([self]() -> QCoro::Task<ShareText> {
    ShareText text;
    // The page may be gone by the time the loader runs, hence the weak pointer; the text is then
    // left empty.
    if (self) text = ShareText{self->holder().state().name, self->holder().state().link};
    co_return text;
  });

  auto* column = new QVBoxLayout(parts.content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The loading row and the sections share one column, and render() shows exactly one of the two.
  loading_ = new QWidget(parts.content);
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->setContentsMargins(24, 24, 24, 24);
  loadingRow->addStretch(1);
  loadingRow->addWidget(new ButtonProgressIndicator(24, loading_));
  loadingRow->addStretch(1);
  column->addWidget(loading_);

  sections_ = new QWidget(parts.content);
  auto* sections = new QVBoxLayout(sections_);
  sections->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  sections->setSpacing(0);
  column->addWidget(sections_);

  sections->addSpacing(kSectionGap);
  sections->addWidget(styled(t.shareContentTitle(), TextToken::panelTitle, ColorRole::foreground, sections_));

  sections->addSpacing(kSectionGap);
  const bool subscription = params.type == ShareType::subscription;
  sections->addWidget(styled(subscription ? t.prototypeSubscriptionLink() : t.prototypeServerShareLink(),
                             TextToken::fieldLabel, ColorRole::foreground, sections_));
  sections->addSpacing(8);
  link_ = new QPlainTextEdit(sections_);
  link_->setObjectName(QStringLiteral("share-link"));
  link_->setReadOnly(true);
  setKitRole(link_, KitRole::shareLink);
  setTextStyle(link_, TextToken::shareLink);
  // Set after setReadOnly(), which chooses interaction flags of its own; selecting by mouse and
  // keyboard keeps the text copyable.
  link_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  link_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  link_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Exactly three lines, the rest scrolls inside.
  const int lines = QFontMetrics(link_->font()).lineSpacing() * 3;
  // The padding, the border and the document's margin are added to the three lines. With a line
  // spacing of 20 and a document margin of 4 this gives 60 + 22 + 2 + 8 = 92. The font is measured
  // after the text style has been applied.
  link_->setFixedHeight(lines + 2 * 11 + 2 + int(link_->document()->documentMargin() * 2));
  sections->addWidget(link_);
  linkError_ = styled(QString(), TextToken::shareHint, ColorRole::destructive, sections_);
  linkError_->setObjectName(QStringLiteral("share-link-error"));
  linkError_->setContentsMargins(0, 8, 0, 0);
  sections->addWidget(linkError_);

  sections->addSpacing(kSectionGap);
  qrToggle_ = new IconProgressButton(kitTextIcon(KitGlyph::qrCode), t.sharePageShowQRCode(), sections_);
  qrToggle_->setObjectName(QStringLiteral("share-qr-toggle"));
  setVariant(qrToggle_, ButtonVariant::ghost);
  setTextStyle(qrToggle_, TextToken::shareQr);
  qrToggle_->setCheckable(true);
  qrToggle_->setMinimumHeight(40);
  // The click asks the controller to flip its own flag rather than passing the button's checked
  // state on; render() then sets the button from that flag.
  connect(qrToggle_, &QPushButton::clicked, this, [this] { holder().toggleQr(); });
  sections->addWidget(qrToggle_);

  qrSection_ = new QWidget(sections_);
  auto* qrColumn = new QVBoxLayout(qrSection_);
  qrColumn->setContentsMargins(0, kSectionGap, 0, kSectionGap);
  qrColumn->setSpacing(8);
  qrImage_ = new QLabel(qrSection_);
  qrImage_->setObjectName(QStringLiteral("share-qr-image"));
  qrImage_->setFixedSize(kQrBox, kQrBox);
  qrImage_->setAccessibleName(t.sharePageQRCode());
  qrColumn->addWidget(qrImage_, 0, Qt::AlignHCenter);
  qrError_ = styled(QString(), TextToken::shareHint, ColorRole::destructive, qrSection_);
  qrError_->setAlignment(Qt::AlignCenter);
  qrColumn->addWidget(qrError_);
  saveQr_ = new IconProgressButton(kitTextIcon(KitGlyph::save), t.sharePageSaveQRCode(), qrSection_);
  saveQr_->setObjectName(QStringLiteral("share-qr-save"));
  setVariant(saveQr_, ButtonVariant::outline);
  saveQr_->setMinimumHeight(40);
  connect(saveQr_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save QR image"), holder().saveQr()); });
  qrColumn->addWidget(saveQr_, 0, Qt::AlignHCenter);
  sections->addWidget(qrSection_);

  sections->addSpacing(kSectionGap);
  warning_ = styled(QString(), TextToken::dialogCallout, ColorRole::destructive, sections_);
  warning_->setObjectName(QStringLiteral("share-warning"));
  setKitRole(warning_, KitRole::errorCallout);
  sections->addWidget(warning_);

  // Handed over last, because render() uses the widgets made above without checking them for null.
  host(std::move(controller));
}

QString SharePage::title() const {
  const AppLocalizations& t = texts();
  if (params_.type == ShareType::subscription) return t.prototypeShareSubscription();
  // supportsOriginal starts out true, so a server shows its own title while loading and falls back
  // to the general one for WireGuard and for rows that are not outbounds.
  return holder().state().supportsOriginal ? t.prototypeShareServer() : t.prototypeShare();
}

void SharePage::render() {
  const SharePageState& s = holder().state();
  const AppLocalizations& t = texts();
  setTitles(title(), s.name.isEmpty() ? std::nullopt : std::optional<QString>(isolatedRun(s.name)));
  loading_->setVisible(s.loading);
  sections_->setVisible(!s.loading);

  setKitFieldText(link_, s.link);
  // An empty link counts as a failure here; during loading the link is empty as well, but the
  // whole section is hidden then.
  linkError_->setVisible(s.link.isEmpty());
  setKitText(linkError_, s.linkError.isEmpty() ? t.resultFailed() : s.linkError);

  qrToggle_->setEnabled(!s.link.isEmpty());
  // A checkable button flips itself when clicked, so its mark is set back to what the state says.
  qrToggle_->setChecked(s.qrExpanded);
  // Waiting is not stored but derived: expanded, with neither an image nor an error yet. Either
  // result ends the progress display.
  const bool waiting = s.qrExpanded && !s.qrCode && s.qrError.isEmpty();
  qrToggle_->setBusy(waiting);

  qrSection_->setVisible(s.qrExpanded);
  // Stays a null pixmap when there is no image or the bytes cannot be read as PNG; the label is
  // then hidden instead of leaving an empty box.
  QPixmap image;
  if (s.qrCode) image.loadFromData(*s.qrCode, "PNG");
  // Scaled down without filtering, so that the modules stay sharp.
  if (!image.isNull()) image = image.scaled(qrImage_->size(), Qt::KeepAspectRatio, Qt::FastTransformation);
  qrImage_->setPixmap(image);
  qrImage_->setVisible(!image.isNull());
  setKitText(qrError_, s.qrError);
  qrError_->setVisible(!s.qrError.isEmpty());
  const bool saving = s.pending.contains(kSaveQrKey);
  saveQr_->setBusy(saving);
  // Needs an image to write, and stays off during a save so that a second one cannot be started
  // from the button.
  saveQr_->setEnabled(s.qrCode.has_value() && !saving);

  if (params_.type == ShareType::subscription) {
    setKitText(warning_, t.prototypeSubscriptionShareWarning());
  } else {
    setKitText(warning_, s.supportsOriginal ? t.prototypeServerShareWarning() : t.prototypeRawJsonShareWarning());
  }
  // This warning makes the Share button ask first. Subscriptions never clear supportsOriginal, so
  // they show their warning in the dialog but are shared without a question.
  share_->setWarning(s.supportsOriginal ? std::nullopt : std::optional<QString>(t.prototypeRawJsonShareWarning()));
  share_->setShareEnabled(!s.loading && !s.link.isEmpty());
  // Sections have just appeared or vanished, so the surrounding route has to lay the dialog out
  // again; there is no route when the page is not hosted in one.
  if (DialogRoute* route = DialogRoute::of(this)) route->relayout();
}

}  // namespace tovik
