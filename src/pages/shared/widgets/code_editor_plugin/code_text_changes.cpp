#include "pages/shared/widgets/code_editor_plugin/code_text_changes.h"

#include <QAccessibleWidget>
#include <Qsci/qsciscintilla.h>

namespace tovik {
namespace {

using Sci = QsciScintillaBase;

// A modification report passes the component's mask when it shares a bit with it. The reports
// after an insertion or a deletion carry the text bits and the bits that say who made the
// change; the reports before one carry their own bit and that of who made it. Leaving out
// these bits drops the first kind and keeps the second.
constexpr unsigned long kAfterChangeBits = Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT | Sci::SC_PERFORMED_USER |
                                           Sci::SC_PERFORMED_UNDO | Sci::SC_PERFORMED_REDO | Sci::SC_MULTISTEPUNDOREDO |
                                           Sci::SC_LASTSTEPINUNDOREDO | Sci::SC_MULTILINEUNDOREDO | Sci::SC_STARTACTION;
constexpr int kBeforeChangeBits = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;

// Asked before the component's own factory (the class itself comes before its bases): a quiet
// editor gets a plain widget's accessible.
QAccessibleInterface* quietCodeAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("QsciScintilla") || !object || !object->isWidgetType()) return nullptr;
  const auto* changes = object->findChild<CodeTextChanges*>(QString(), Qt::FindDirectChildrenOnly);
  if (!changes || !changes->quiet()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

void installQuietCodeAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(&quietCodeAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace

CodeTextChanges::CodeTextChanges(QsciScintilla* code) : QObject(code), code_(code) {
  setObjectName(QStringLiteral("code-text-changes"));
  connect(code, &QsciScintilla::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            if (!quiet_ || !(type & kBeforeChangeBits)) return;
            CodeTextEdit edit{true, position};
            (type & Sci::SC_MOD_BEFOREINSERT ? edit.insertedBytes : edit.removedBytes) = length;
            emit changing(edit);
            if (announcing_) return;
            announcing_ = true;
            QMetaObject::invokeMethod(this, &CodeTextChanges::announce, Qt::QueuedConnection);
          });
  connect(code, &QsciScintilla::textChanged, this, [this] {
    if (quiet_) return;
    emit changing(CodeTextEdit{});
    emit changed();
  });
  installQuietCodeAccessible();
  QAccessible::installActivationObserver(this);
  setQuiet(!QAccessible::isActive());
}

CodeTextChanges::~CodeTextChanges() { QAccessible::removeActivationObserver(this); }

void CodeTextChanges::accessibilityActiveChanged(bool active) {
  if (active != quiet_) return;
  setQuiet(!active);
  // The accessible made for the other way goes; the next one asked for is of this way.
  if (!code_) return;
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(code_))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void CodeTextChanges::setQuiet(bool quiet) {
  quiet_ = quiet;
  if (!code_) return;
  const auto mask = static_cast<unsigned long>(code_->SendScintilla(Sci::SCI_GETMODEVENTMASK));
  code_->SendScintilla(Sci::SCI_SETMODEVENTMASK, quiet ? mask & ~kAfterChangeBits : mask | kAfterChangeBits);
}

void CodeTextChanges::announce() {
  announcing_ = false;
  emit changed();
}

}  // namespace tovik
