#pragma once

// Where the keyboard is when a page opens: on the page's first field (a text input or a select),
// or, on a page without one, on the page itself, where nothing shows focus. Never on a toolbar
// button or on Cancel, where a stray Enter or Space would act. From there Tab reaches the first
// field first.

class QWidget;

namespace tovik {

// The first field of `page` in the order Tab visits it: a text input or a select that is shown,
// enabled and editable. Code editors are no fields (they keep Escape for themselves).
QWidget* firstPageField(QWidget* page);

// Puts the focus at the page's start, unless it already is on one of the page's fields (the
// page chose one itself, or the user is typing in it).
void focusPageStart(QWidget* page);

}  // namespace tovik
