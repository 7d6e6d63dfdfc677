/*
 * Derives the editor's answers about leaving and saving from the draft, the text and the flags;
 * dirty() feeds canPop(), while canSave() leaves it out, so unchanged text can be saved too.
 */
#include "pages/servers/editor/server_editor_state.h"

namespace tovik {

// Without a draft the text is compared with a null string, which Qt treats as equal to an empty
// one: an empty editor is clean.
bool ServerEditorPageState::dirty() const { return jsonText != (draft ? draft->text : QString()); }

// closeAllowed wins over busy and over unsaved text.
bool ServerEditorPageState::canPop() const {
  if (closeAllowed) return true;
  if (busy || confirmingClose) return false;
  return !dirty();
}

std::optional<QString> ServerEditorPageState::name() const {
  if (!draft) return std::nullopt;
  return draft->row.name;
}

bool ServerEditorPageState::canSave() const {
  return !busy && !confirmingClose && !closeAllowed && !loading && draft.has_value() && !jsonText.trimmed().isEmpty();
}

bool ServerEditorPageState::operator==(const ServerEditorPageState& o) const {
  const bool sameDraft = draft.has_value() == o.draft.has_value() &&
                         (!draft || (draft->row == o.draft->row && draft->text == o.draft->text));
  const bool sameDiagnostic = diagnostic.has_value() == o.diagnostic.has_value() &&
                              (!diagnostic || (diagnostic->message() == o.diagnostic->message() &&
                                               diagnostic->offset() == o.diagnostic->offset()));
  return sameDraft && sameDiagnostic && jsonText == o.jsonText && busy == o.busy && loading == o.loading &&
         confirmingClose == o.confirmingClose && closeAllowed == o.closeAllowed && error == o.error;
}

}  // namespace tovik
