/*
 * Passes a text to a replaceable sheet function, which by default writes it to the Qt clipboard.
 * The constructor fills in whichever function is missing, so sendText can call the sheet without
 * testing it.
 */
#include "service/shared/share/share_service/outgoing_share.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/errors/errors.h"

namespace tovik {

void OutgoingShare::copyToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text, QClipboard::Clipboard);
}

OutgoingShare::OutgoingShare() : OutgoingShare({}, [](const QString& text) { copyToClipboard(text); }) {}

OutgoingShare::OutgoingShare(ShareSheet sheet, CopyText copyText)
    : sheet_(std::move(sheet)), copyText_(std::move(copyText)) {
  if (!copyText_) copyText_ = [](const QString& text) { copyToClipboard(text); };
  if (!sheet_) {
    // The lambda captures its own copy of the function instead of this, so the sheet stays valid
    // when the object is copied or moved.
    CopyText copy = copyText_;
    sheet_ = [copy](QString text, QString, QString, std::optional<QRect>) -> QCoro::Task<void> {
      copy(text);
      co_return;
    };
  }
}

QCoro::Task<void> OutgoingShare::sendText(ShareText share, std::optional<QRect> origin) {
  if (share.text.isEmpty()) throw ArgumentError(std::string("Share text must not be empty"));
  QString subject = share.title.trimmed();
  if (subject.isEmpty()) subject = QStringLiteral("Tovik");
  co_await sheet_(share.text, subject, subject, origin);
}

}  // namespace tovik
