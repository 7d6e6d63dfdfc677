// A choice row in a right-to-left window: a server's name reads as its owner wrote it, whatever
// marks and digits it holds, while the row keeps the name as given for its reader and callers.

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/shared/kit_text.h"
#include "support/drawn_text.h"
#include "support/settle.h"

namespace tovik {
namespace {

QLabel* labelShowing(QWidget& root, const QString& text) {
  for (QLabel* label : root.findChildren<QLabel*>()) {
    if (kitText(label) == text) return label;
  }
  return nullptr;
}

TEST(RoutingChoiceRow, AServersNameReadsAsWrittenInARightToLeftWindow) {
  // Laid out as part of a right-to-left paragraph, each of these comes out reordered: the mark
  // or the bracketed number moves to the other end.
  for (const QString& name : {QStringLiteral("VPN!"), QStringLiteral("Tokyo (2)"), QStringLiteral("fast-1 ...")}) {
    SCOPED_TRACE(name.toStdString());
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(&window);
    RoutingChoiceRow::Options options;
    options.icon = KitGlyph::network;
    options.title = name;
    options.titleIsName = true;
    options.detail = QStringLiteral("VLESS");
    auto* row = new RoutingChoiceRow(options);
    column->addWidget(row);
    window.resize(480, 120);
    window.show();
    test::settle();

    QLabel* title = labelShowing(*row, name);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(test::drawnText(*title).visualLine(0), name);
    EXPECT_EQ(row->title(), name);
    EXPECT_EQ(row->accessibleName(), name);
  }
}

}  // namespace
}  // namespace tovik
