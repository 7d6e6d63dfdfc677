// JSON reads left to right in every language: the editor draws the same picture in a right-to-left
// window as in a left-to-right one (no mirrored brackets or moved punctuation, numbers on the left).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "pages/shared/widgets/json_editor.h"
#include "support/code_editor_widget.h"
#include "support/settle.h"

namespace tovik {
namespace {

class JsonEditorDirection : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    editor = new AppJsonEditor(&controller, {});
    layout->addWidget(editor);
    // A blinking caret would make two pictures differ.
    test::codeOf(*editor)->SendScintilla(QsciScintilla::SCI_SETCARETSTYLE, QsciScintilla::CARETSTYLE_INVISIBLE);
    window.resize(480, 320);
  }
  void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

  void setDirection(Qt::LayoutDirection direction) {
    QApplication::setLayoutDirection(direction);
    window.setLayoutDirection(direction);
    window.show();
    test::codeOf(*editor)->update();
    test::settle();
  }

  // What reached the window (not a fresh rendering): the text area as the screen shows it.
  QImage codeArea() {
    QWidget* code = test::codeOf(*editor)->viewport();
    const QRect area(code->mapTo(&window, QPoint(0, 0)), code->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage();
  }

  JsonEditingController controller{QStringLiteral("{\n  \"ports\": [443, 8443],\n  \"tag\": \"a\"\n}\n")};
  QWidget window;
  AppJsonEditor* editor = nullptr;
};

TEST_F(JsonEditorDirection, ARightToLeftWindowDrawsTheCodeAsALeftToRightOne) {
  setDirection(Qt::LeftToRight);
  const QImage leftToRight = codeArea();
  ASSERT_FALSE(leftToRight.isNull());

  setDirection(Qt::RightToLeft);
  EXPECT_EQ(test::codeOf(*editor)->layoutDirection(), Qt::LeftToRight);
  const QImage rightToLeft = codeArea();
  EXPECT_TRUE(rightToLeft == leftToRight);

  // A rendering of the widget (what screenshots use) draws it the same way.
  const QImage rendered = test::codeOf(*editor)->viewport()->grab().toImage();
  EXPECT_TRUE(rendered.convertToFormat(rightToLeft.format()) == rightToLeft);
}

}  // namespace
}  // namespace tovik
