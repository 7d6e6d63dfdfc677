/*
 * Stacks three given widgets in one column and sizes them from numbers computed elsewhere. The
 * constructor nests an outer scroll area around the column, and puts the header and footer in
 * scroll areas of their own, while the editor sits in the column directly. Every resize runs
 * relayout, which asks JsonEditorWorkspaceLayout::compute for paddings, caps and the scroll
 * decision, then writes them onto the widgets that already exist.
 */
#include "pages/shared/widgets/json_editor_workspace.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace tovik {
namespace {

// The scroll area takes ownership of the content through setWidget, and the area itself belongs to
// the parent. The content follows the area's width, as there is no horizontal scroll bar to reach
// anything wider.
QScrollArea* ownScroller(QWidget* content, const char* name, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(name);
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab passes the frame by and goes to the controls inside it.
  area->setFocusPolicy(Qt::NoFocus);
  return area;
}

}  // namespace

JsonEditorWorkspace::JsonEditorWorkspace(QWidget* editor, QWidget* header, QWidget* footer, QWidget* parent)
    : QWidget(parent), header_(header), footer_(footer) {
  auto* outerLayout = new QVBoxLayout(this);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  outer_ = new QScrollArea(this);
  outer_->setObjectName("json-editor-workspace-scroll");
  outer_->setFrameShape(QFrame::NoFrame);
  outer_->setWidgetResizable(true);
  outer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer_->setFocusPolicy(Qt::NoFocus);
  outerLayout->addWidget(outer_);

  column_ = new QWidget();
  columnLayout_ = new QVBoxLayout(column_);
  // Made in reading order, which is the order Tab follows: header, editor, footer.
  headerArea_ = ownScroller(header, "json-editor-workspace-header", column_);
  editor->setParent(column_);
  footerArea_ = ownScroller(footer, "json-editor-workspace-footer", column_);
  editor->setObjectName(editor->objectName().isEmpty() ? QStringLiteral("json-editor-workspace-editor")
                                                       : editor->objectName());
  columnLayout_->addWidget(headerArea_);
  // Only the editor has a stretch factor, so it receives the height that the fixed-height areas
  // around it leave. Its position, index 1, is what relayout looks up.
  columnLayout_->addWidget(editor, 1);
  columnLayout_->addWidget(footerArea_);
  outer_->setWidget(column_);
  relayout();
}

void JsonEditorWorkspace::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void JsonEditorWorkspace::relayout() {
  const double windowWidth = window() ? window()->width() : width();
  // For a height of 600 the gaps and paddings add up to 51, leaving 549; the cap is 549 / 4 =
  // 137.25, so a header wanting 200 gets 137 and scrolls, while one wanting 40 gets 40.
  layout_ = JsonEditorWorkspaceLayout::compute(height(), windowWidth);
  const int side = int(layout_.sidePadding);
  columnLayout_->setContentsMargins(side, int(std::round(layout_.topPadding)), side,
                                    int(std::round(layout_.bottomPadding)));
  columnLayout_->setSpacing(0);
  // Header and footer: as high as their content, at most the cap; beyond it they scroll.
  const int cap = int(std::floor(layout_.partCap));
  for (auto [area, content] : {std::pair{headerArea_, header_}, std::pair{footerArea_, footer_}}) {
    const int wanted = content->sizeHint().expandedTo(content->minimumSize()).height();
    const int height = std::max(0, std::min(cap, wanted));
    area->setFixedHeight(height);
  }
  // The gaps below the header and above the footer belong to the editor's slot.
  if (QWidget* editor = columnLayout_->itemAt(1)->widget()) {
    // The layout's spacing is zero, so the gaps are made as margins inside the editor widget.
    editor->setContentsMargins(0, int(std::round(layout_.headerGap)), 0, int(std::round(layout_.footerGap)));
  }
  if (layout_.scrolls) {
    // Rounded up so that the column is never shorter than the computed height: 298.5 becomes 299.
    column_->setFixedHeight(int(std::ceil(layout_.layoutHeight)));
    outer_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  } else {
    // setFixedHeight pins both the minimum and the maximum, so both must be released here, or the
    // column would keep its old height once the window grows again.
    column_->setMinimumHeight(0);
    column_->setMaximumHeight(QWIDGETSIZE_MAX);
    outer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
}

OutboundJsonEditor::OutboundJsonEditor(JsonEditingController* controller, std::optional<JsonDiagnostic> diagnostic,
                                       QWidget* parent)
    : AppJsonEditor(controller,
                    Inputs{std::move(diagnostic), JsonEditorKind::outbound, {}, {}, &AppTypography::importJson()},
                    parent) {}

}  // namespace tovik
