#pragma once

// The holder of an editor's text, selection and input-method composition, owned by the screen
// that embeds the editor. Offsets count UTF-16 code units, like every JSON text position of the
// application; a code-editor widget converts its own positions at its boundary.
//
// The holder keeps the only copy of the text it is given, and a keystroke changes that copy in
// place: a document of megabytes costs a keystroke the edit, not a copy of the document. Others
// read text() when they need it and keep no copy of their own past textAboutToChange(), or the
// next edit has to copy the whole text for them.

#include <QObject>
#include <QString>
#include <QStringView>
#include <span>
#include <vector>

#include "core/tools/json_tokens/json_text_edit.h"

namespace tovik {

class JsonEditingController : public QObject {
  Q_OBJECT

 public:
  explicit JsonEditingController(QString text = {}, QObject* parent = nullptr);

  const QString& text() const { return text_; }
  // Names the text's state: every change gives a revision no text in the process had before,
  // so equal revisions are equal texts.
  quint64 revision() const { return revision_; }
  qsizetype selectionBase() const { return base_; }
  qsizetype selectionExtent() const { return extent_; }
  bool selectionCollapsed() const { return base_ == extent_; }
  bool composing() const { return composing_; }
  // The latest edits of the text, oldest first, each with the revisions around it: whoever keeps
  // something made of the text brings it forward by these instead of comparing the whole text.
  // A whole new text, or an insertion too large to keep, starts the log again.
  std::span<const JsonTextEdit> recentEdits() const { return edits_; }

  // The caret goes to the start of the new text, so that it opens at its first line.
  void setText(QString text);
  // Offsets are clamped to the text.
  void setSelection(qsizetype base, qsizetype extent);
  void setComposing(bool composing);
  // Text and selection at once (what a code editor reports after an edit); one change.
  void update(QString text, qsizetype base, qsizetype extent);
  // Replaces [start, end) with `replacement` and puts the caret after it.
  void replace(qsizetype start, qsizetype end, const QString& replacement);
  // One step of an edit as a code editor makes it: `removed` units at `at` give way to
  // `inserted`, in place. No change is announced: the editor announces the whole keystroke as
  // one change with the setSelection that follows it.
  void editText(qsizetype at, qsizetype removed, QStringView inserted);

 signals:
  // Any change: text, selection or composition.
  void changed();
  // Just before the text is changed in place: a copy kept by anyone else must go now.
  void textAboutToChange();

 private:
  qsizetype clamp(qsizetype offset) const;
  // Takes a new text as a copy of its own, with room to type into.
  void adopt(QString text);

  QString text_;
  quint64 revision_ = 0;
  std::vector<JsonTextEdit> edits_;
  qsizetype base_ = 0;
  qsizetype extent_ = 0;
  bool composing_ = false;
};

}  // namespace tovik
