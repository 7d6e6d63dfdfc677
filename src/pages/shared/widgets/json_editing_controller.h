#pragma once

// The holder of an editor's text, selection and input-method composition, owned by the screen
// that embeds the editor. Offsets count UTF-16 code units, like every JSON text position of the
// application; a code-editor widget converts its own positions at its boundary.

#include <QObject>
#include <QString>

namespace tovik {

class JsonEditingController : public QObject {
  Q_OBJECT

 public:
  explicit JsonEditingController(QString text = {}, QObject* parent = nullptr);

  const QString& text() const { return text_; }
  qsizetype selectionBase() const { return base_; }
  qsizetype selectionExtent() const { return extent_; }
  bool selectionCollapsed() const { return base_ == extent_; }
  bool composing() const { return composing_; }

  // The caret goes to the start of the new text, so that it opens at its first line.
  void setText(QString text);
  // Offsets are clamped to the text.
  void setSelection(qsizetype base, qsizetype extent);
  void setComposing(bool composing);
  // Text and selection at once (what a code editor reports after an edit); one change.
  void update(QString text, qsizetype base, qsizetype extent);
  // Replaces [start, end) with `replacement` and puts the caret after it.
  void replace(qsizetype start, qsizetype end, const QString& replacement);

 signals:
  // Any change: text, selection or composition.
  void changed();

 private:
  qsizetype clamp(qsizetype offset) const;

  QString text_;
  qsizetype base_ = 0;
  qsizetype extent_ = 0;
  bool composing_ = false;
};

}  // namespace tovik
