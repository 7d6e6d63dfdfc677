#pragma once

// Hands a text to the system's share sheet; on the desktop the sheet is the clipboard.

#include <QCoroTask>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace tovik {

struct ShareText {
  QString title;  // the subject and title, may be blank
  QString text;
};

enum class ShareDestination { system };

class OutgoingShare {
 public:
  // The platform sheet: the text, its subject and title, and the asking control's rectangle.
  using ShareSheet =
      std::function<QCoro::Task<void>(QString text, QString subject, QString title, std::optional<QRect> origin)>;
  using CopyText = std::function<void(const QString&)>;

  // The desktop sheet copies the text to the clipboard.
  OutgoingShare();
  OutgoingShare(ShareSheet sheet, CopyText copyText);

  ShareDestination destination() const { return ShareDestination::system; }

  // Fails with "Share text must not be empty" before the sheet opens; a blank title becomes "Tovik".
  QCoro::Task<void> sendText(ShareText share, std::optional<QRect> origin = std::nullopt);

  static void copyToClipboard(const QString& text);

 private:
  ShareSheet sheet_;
  CopyText copyText_;
};

}  // namespace tovik
