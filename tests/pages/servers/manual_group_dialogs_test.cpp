// The manual group name and actions dialogs as the user meets them over a window: the name is
// trimmed and a blank one cannot be saved; a row of the actions dialog answers its action.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/async/launch.h"
#include "pages/servers/server_dialogs.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

template <typename T>
T* waitForNamed(QWidget& window, const QString& name) {
  T* found = nullptr;
  waitUntil([&] {
    found = window.findChild<T*>(name);
    return found && found->isVisible();
  });
  return found;
}

TEST(ManualGroupDialogs, TheNameIsTrimmedAndABlankOneCannotBeSaved) {
  struct Case {
    std::optional<QString> current;
    QString typed;
    bool enterSaves;
    std::optional<QString> answer;
  };
  const std::vector<Case> cases{
      {std::nullopt, QStringLiteral("  Work  trips "), true, QStringLiteral("Work  trips")},
      {QStringLiteral("Home"), QStringLiteral("   "), false, std::nullopt},
  };
  for (const Case& k : cases) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const ServerDialogPort port = widgetServerDialogs(&window);
    std::optional<std::optional<QString>> answer;
    launch(&window, QStringLiteral("Name"),
           [&]() -> QCoro::Task<void> { answer = co_await port.askManualGroupName(k.current); });
    QLineEdit* field = waitForNamed<QLineEdit>(window, QStringLiteral("manual-group-name"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), k.current.value_or(QString()));
    QPushButton* save = window.findChild<QPushButton*>(QStringLiteral("dialog-confirm"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save");
    EXPECT_EQ(save->isEnabled(), k.current.has_value());
    field->selectAll();
    QTest::keyClicks(field, k.typed);
    EXPECT_EQ(save->isEnabled(), k.enterSaves);
    QTest::keyClick(field, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) settle();
    if (k.enterSaves) {
      ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
      EXPECT_EQ(*answer, k.answer);
    } else {
      EXPECT_FALSE(answer.has_value()) << "Enter does nothing on a blank name";
      QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("dialog-cancel")), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
      EXPECT_FALSE(answer->has_value());
    }
  }
}

TEST(ManualGroupDialogs, ALongerProposedCopyNameShowsWholeWithItsRuleUntilShortened) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  const ServerDialogPort port = widgetServerDialogs(&window);
  const QString proposed = QStringLiteral("Provider configuration for the whole family");  // 43 characters
  std::optional<std::optional<QString>> answer;
  launch(&window, QStringLiteral("Name"),
         [&]() -> QCoro::Task<void> { answer = co_await port.askRawCopyName(proposed); });
  QLineEdit* field = waitForNamed<QLineEdit>(window, QStringLiteral("provider-raw-copy-name"));
  ASSERT_NE(field, nullptr);
  QPushButton* copy = window.findChild<QPushButton*>(QStringLiteral("dialog-confirm"));
  QLabel* rule = window.findChild<QLabel*>(QStringLiteral("provider-raw-copy-name-error"));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(rule, nullptr);
  // The whole name, the rule it breaks and no way to confirm it.
  EXPECT_EQ(field->text(), proposed);
  EXPECT_TRUE(rule->isVisible());
  EXPECT_EQ(rule->text(), QStringLiteral("1–32 characters"));
  EXPECT_FALSE(copy->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_FALSE(answer.has_value());

  // Shortened to 32 characters (blanks around it do not count), it can be confirmed.
  field->setText(QStringLiteral(" Provider configuration, family 1  "));
  EXPECT_FALSE(rule->isVisible());
  EXPECT_TRUE(copy->isEnabled());
  QTest::mouseClick(copy, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("Provider configuration, family 1")));
}

TEST(ManualGroupDialogs, EachRowOfTheActionsDialogAnswersItsAction) {
  struct Case {
    const char* row;
    ManualGroupAction action;
  };
  for (const Case k : {Case{"manual-group-rename", ManualGroupAction::rename},
                       Case{"manual-group-dissolve", ManualGroupAction::dissolve},
                       Case{"manual-group-delete", ManualGroupAction::remove}}) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const ServerDialogPort port = widgetServerDialogs(&window);
    std::optional<std::optional<ManualGroupAction>> answer;
    launch(&window, QStringLiteral("Actions"),
           [&]() -> QCoro::Task<void> { answer = co_await port.askManualGroupAction(QStringLiteral("Travel")); });
    QPushButton* row = waitForNamed<QPushButton>(window, QString::fromLatin1(k.row));
    ASSERT_NE(row, nullptr) << k.row;
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, k.action) << k.row;
  }
}

}  // namespace
}  // namespace tovik::test
