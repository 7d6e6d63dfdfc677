#include "pages/connect/connect_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "pages/shared/kit_localizations.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/shared/app_dialog.h"
#include "pages/theme/color_manager.h"

namespace tovik {

ConnectCallout::ConnectCallout(QString icon, QString text, bool destructive, QWidget* parent)
    : QFrame(parent), destructive_(destructive) {
  setObjectName(destructive ? QStringLiteral("destructive-callout") : QStringLiteral("callout"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(11);
  auto* glyph = new QLabel(icon);
  glyph->setFixedWidth(21);
  glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  auto* body = new QLabel(text);
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  setTextRoles(glyph, TextToken::dialogCallout, destructive ? ColorRole::destructive : ColorRole::primary);
  setTextRoles(body, TextToken::dialogCallout, destructive ? ColorRole::destructive : ColorRole::mutedForeground);
  body->setAccessibleName(text);
  row->addWidget(glyph, 0, Qt::AlignTop);
  row->addWidget(body, 1);
}

void ConnectCallout::paintEvent(QPaintEvent* event) {
  const AppPalette& p = ColorManager::instance().palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(destructive_ ? p.destructiveSurface : p.muted);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  QFrame::paintEvent(event);
}

QPushButton* connectDialogButton(const QString& label, bool outlined, bool destructive) {
  auto* button = new QPushButton(label);
  button->setAccessibleName(label);
  setKitRole(button, KitRole::dialogAction);
  if (outlined) setVariant(button, ButtonVariant::outline);
  if (destructive) setVariant(button, ButtonVariant::destructive);
  return button;
}

namespace {

QCoro::Task<bool> showTwoButtonDialog(QWidget* context, QString title, std::optional<QString> subtitle,
                                      ConnectCallout* callout, QString confirmLabel, bool destructive,
                                      QString confirmName) {
  const AppLocalizations& texts = KitLocalizations::current();
  const QString cancelLabel = texts.prototypeCancel();
  AppDialogBuilder builder = [=](QWidget* dialogContext) {
    QPushButton* cancel = connectDialogButton(cancelLabel, true, false);
    cancel->setObjectName(QStringLiteral("dialog-cancel"));
    QPushButton* confirm = connectDialogButton(confirmLabel, false, destructive);
    confirm->setObjectName(confirmName);
    QObject::connect(cancel, &QPushButton::clicked, dialogContext,
                     [dialogContext] { AppDialog::pop(dialogContext, false); });
    QObject::connect(confirm, &QPushButton::clicked, dialogContext,
                     [dialogContext] { AppDialog::pop(dialogContext, true); });
    return new AppDialog(title, subtitle, callout, {cancel, confirm});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  co_return answer && answer->toBool();
}

}  // namespace

QCoro::Task<bool> showDestructiveConfirmationDialog(QWidget* context, QString title, QString message, QString warning,
                                                    QString confirmLabel) {
  auto* callout = new ConnectCallout(QStringLiteral("⚠"), warning, true);
  co_return co_await showTwoButtonDialog(context, title, message, callout, confirmLabel, true,
                                         QStringLiteral("dialog-confirm"));
}

}  // namespace tovik
