/*
 * Drives real toasts, dialogs and a flow layout and checks what a user would get from them:
 * answers, positions, sizes and animation states. A typical dialog test opens a dialog, which is
 * on the window's stack as soon as the call returns, acts on the topmost route and then hands the
 * pending task to runTask for the answer. The theme and the page closer outlive a single test, so
 * the fixture applies the theme each time and the test that sets a closer clears it. Animations
 * are moved by setting their time rather than waited for.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <stdexcept>

#include "pages/shared/app_dialog.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/toaster.h"
#include "pages/shared/widgets/app_confirmation_dialog.h"
#include "pages/theme/app_theme.h"
#include "support/run_task.h"

namespace tovik {
namespace {

class FeedbackWidgets : public ::testing::Test {
 public:
  // The theme is applied before the window is shown. 1000 by 800 gives the wide layouts, so a test
  // of the narrow ones resizes the window itself.
  void SetUp() override {
    AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
    window.resize(1000, 800);
    window.show();
  }

  // The last route of the stack is the one in front; null means no dialog is open.
  DialogRoute* top() const {
    const auto stack = DialogRoute::stackOf(&window);
    return stack.isEmpty() ? nullptr : stack.back();
  }

  // Searches the front route alone, so with two dialogs open a label such as Cancel finds the
  // upper one's button. A dialog must be open, as top() is used unchecked; a label that is not
  // there gives null.
  QPushButton* button(const QString& text) const {
    for (auto* b : top()->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

  QWidget window;
};

TEST_F(FeedbackWidgets, OneToastAtATime) {
  ContextAlert::showToast(&window, QStringLiteral("First"));
  ContextAlert::showToast(&window, QStringLiteral("Second"));
  Toaster* toaster = Toaster::of(&window);
  // The second message reuses the window's one toaster and replaces the text instead of queueing
  // behind the first.
  EXPECT_EQ(window.findChildren<Toaster*>().size(), 1);
  EXPECT_TRUE(toaster->isShowing());
  EXPECT_EQ(toaster->message(), "Second");
  EXPECT_TRUE(toaster->timer().isActive());
  EXPECT_EQ(toaster->timer().interval(), 2000);
  EXPECT_TRUE(toaster->timer().isSingleShot());
  // Wide window: 320 to 420 wide, bottom-right.
  EXPECT_GE(toaster->width(), 320);
  EXPECT_LE(toaster->width(), 420);
  // QRect::right() is left + width - 1, so one is added to get the true edge, 16 from the
  // window's.
  EXPECT_EQ(toaster->geometry().right() + 1, window.width() - 16);
  // Narrow window: exactly the window less 32, centred.
  window.resize(500, 800);
  // No events are processed after the resize, so the toaster has to follow it at once: 500 - 32 =
  // 468, with 16 on either side.
  EXPECT_EQ(toaster->width(), 468);
  EXPECT_EQ(toaster->x(), 16);
  toaster->dismiss();
  EXPECT_FALSE(toaster->isShowing());
}

TEST_F(FeedbackWidgets, ConfirmDialogAnswers) {
  struct Case {
    const char* name;
    // The action gets the fixture and looks its target up when it runs, because the dialog does
    // not exist yet when the table is built.
    std::function<void(FeedbackWidgets&)> act;
    bool expected;
  };
  const std::vector<Case> cases{
      {"confirm", [](FeedbackWidgets& t) { t.button("Delete")->click(); }, true},
      {"cancel", [](FeedbackWidgets& t) { t.button("Cancel")->click(); }, false},
      {"close button", [](FeedbackWidgets& t) { t.top()->findChild<QToolButton*>()->click(); }, false},
      {"barrier", [](FeedbackWidgets& t) { QTest::mouseClick(t.top(), Qt::LeftButton, {}, QPoint(3, 3)); }, false},
      {"back", [](FeedbackWidgets& t) { QTest::keyClick(t.top(), Qt::Key_Escape); }, false},
  };
  for (const auto& c : cases) {
    auto answer = ContextAlert::showConfirmDialog(&window, QStringLiteral("Delete the server?"),
                                                  QStringLiteral("It cannot be restored."), QStringLiteral("Delete"));
    // Checked before acting, since button() and the lambdas use the front route without a null
    // check. It also shows that the dialog opens without the task being awaited.
    ASSERT_NE(top(), nullptr) << c.name;
    c.act(*this);
    EXPECT_EQ(test::runTask(std::move(answer)), c.expected) << c.name;
    EXPECT_EQ(top(), nullptr) << c.name;
  }
}

TEST_F(FeedbackWidgets, ConfirmDialogStacksInNarrowWindows) {
  const std::array<std::pair<int, bool>, 2> widths{{{550, true}, {1000, false}}};
  for (const auto& [width, stacked] : widths) {
    window.resize(width, 800);
    auto answer = ContextAlert::showConfirmDialog(&window, QStringLiteral("Title"));
    auto* row = top()->findChild<DialogButtonRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->isStacked(), stacked) << width;
    auto* surface = top()->findChild<DialogSurface*>();
    // 550 gives 518 and 1000 is held at 520.
    EXPECT_EQ(surface->width(), std::min(520, width - 32)) << width;
    EXPECT_EQ(surface->property("square").toBool(), width < 640) << width;
    // The dialog is closed before the next width, or the next round would leave two on the stack.
    // OK is the confirm label when the caller gives none.
    button("OK")->click();
    EXPECT_TRUE(test::runTask(std::move(answer)));
  }
}

TEST_F(FeedbackWidgets, AppConfirmationDialogBarrierAndLayout) {
  window.resize(400, 800);
  AppConfirmationDialog dialog{QStringLiteral("Clear all data?"),
                               QStringLiteral("Servers, settings"),
                               QStringLiteral("This cannot be undone."),
                               QStringLiteral("Cancel"),
                               QStringLiteral("Clear"),
                               true,
                               false};
  auto answer = dialog.show(&window);
  DialogRoute* route = top();
  ASSERT_NE(route, nullptr);
  // A point near the window's corner lies outside the centred surface, so the click lands on the
  // barrier.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(top(), route);  // not dismissible by the barrier
  auto* surface = route->findChild<DialogSurface*>();
  EXPECT_LE(surface->width(), 368);
  EXPECT_TRUE(surface->property("square").toBool());
  EXPECT_TRUE(route->findChild<DialogButtonRow*>()->isStacked());
  EXPECT_EQ(button("Clear")->property("variant").toString(), "destructive");
  button("Cancel")->click();
  EXPECT_FALSE(test::runTask(std::move(answer)));

  // The same dialog value is shown a second time, so show() has to read this field on each call. A
  // click on the barrier then counts as a refusal.
  dialog.barrierDismissible = true;
  auto dismissed = dialog.show(&window);
  QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(test::runTask(std::move(dismissed)));
  EXPECT_EQ(top(), nullptr);
}

// Despite its name it completes without suspending, so the task is already finished when the
// caller gets it.
QCoro::Task<bool> answerLater(bool value) { co_return value; }

TEST_F(FeedbackWidgets, PermissionDialogReportsFailuresAsToasts) {
  struct Case {
    const char* name;
    bool agree;
    // The throwing case has no co_return and so is an ordinary function: its exception leaves the
    // call itself, not an awaited task. The dialog code has to catch it there.
    std::function<QCoro::Task<bool>()> open;
    const char* toastContains;  // null: no toast
  };
  const std::vector<Case> cases{
      {"declined", false, [] { return answerLater(false); }, nullptr},
      {"opened", true, [] { return answerLater(true); }, nullptr},
      {"not opened", true, [] { return answerLater(false); }, "The system settings page could not be opened."},
      {"open throws", true, []() -> QCoro::Task<bool> { throw std::runtime_error("no settings app"); },
       "no settings app"},
  };
  for (const auto& c : cases) {
    // A toast left by the previous case would still be showing and spoil the check of this one.
    Toaster::of(&window)->dismiss();
    auto done = ContextAlert::showPermissionDialog(&window, QStringLiteral("Allow notifications"), c.open,
                                                   QStringLiteral("Permission needed"));
    button(c.agree ? QStringLiteral("Open system settings") : QStringLiteral("Cancel"))->click();
    // This returns normally even when open throws; the exception's text turns up in the toast
    // instead.
    test::runTask(std::move(done));
    Toaster* toaster = Toaster::of(&window);
    EXPECT_EQ(toaster->isShowing(), c.toastContains != nullptr) << c.name;
    if (c.toastContains) {
      EXPECT_TRUE(toaster->message().contains(QString::fromLatin1(c.toastContains))) << c.name;
    }
  }
}

TEST_F(FeedbackWidgets, PermissionDialogSaysNothingAfterThePageWent) {
  // The dialog is asked for by this child page rather than by the window, so the page can go while
  // the window and its toaster stay.
  auto* page = new QWidget(&window);
  Toaster::of(&window)->dismiss();
  auto done = ContextAlert::showPermissionDialog(
      page, QStringLiteral("Allow"),
      [page]() -> QCoro::Task<bool> {
        // The page goes while its own request is still running. The false that follows would
        // normally raise the toast about the settings page, and here it must not.
        delete page;
        co_return false;
      },
      QStringLiteral("Permission"));
  button(QStringLiteral("Open system settings"))->click();
  test::runTask(std::move(done));
  EXPECT_FALSE(Toaster::of(&window)->isShowing());
}

AppDialog* simpleDialog(QWidget*, const QString& title, QList<QWidget*> actions = {}) {
  return new AppDialog(title, QStringLiteral("Subtitle"), new QLabel(QStringLiteral("Body")), actions);
}

TEST_F(FeedbackWidgets, NestedAppDialogs) {
  auto lower = showAppDialog(&window, [](QWidget* context) { return simpleDialog(context, "Lower"); });
  DialogRoute* lowerRoute = top();
  // 204 of 255 is a barrier 80 percent opaque.
  EXPECT_EQ(lowerRoute->options().barrier.alpha(), 204);
  AppDialog* lowerDialog = lowerRoute->findChild<AppDialog*>();
  EXPECT_EQ(lowerDialog->width(), 540);

  // Opening from inside the lower dialog is what makes this one nested: it adds no darkening and
  // hides the lower dialog until it closes.
  auto upper = showAppDialog(lowerDialog, [](QWidget* context) {
    auto* ok = new QPushButton(QStringLiteral("Pick"));
    // The value given to pop becomes the result of the upper task.
    QObject::connect(ok, &QPushButton::clicked, [context] { AppDialog::pop(context, QStringLiteral("picked")); });
    return simpleDialog(context, "Upper", {ok});
  });
  DialogRoute* upperRoute = top();
  EXPECT_NE(upperRoute, lowerRoute);
  EXPECT_EQ(upperRoute->options().barrier.alpha(), 0);  // no second darkening
  EXPECT_FALSE(lowerDialog->isVisible());
  button(QStringLiteral("Pick"))->click();
  EXPECT_EQ(test::runTask(std::move(upper)), QVariant(QStringLiteral("picked")));
  EXPECT_TRUE(lowerDialog->isVisible());

  // A dismissed dialog yields an empty optional, which stays distinct from an answer that holds a
  // value.
  QTest::mouseClick(lowerRoute, Qt::LeftButton, {}, QPoint(3, 3));  // dismissed: no answer
  EXPECT_EQ(test::runTask(std::move(lower)), std::nullopt);
}

TEST_F(FeedbackWidgets, AppDialogInNarrowAndShortWindows) {
  // 600 is within the compact width, and 300 is under the height of 380 from which actions are
  // pinned.
  window.resize(600, 300);
  auto answer = showAppDialog(&window, [](QWidget* context) {
    return simpleDialog(context, "Narrow", {new QPushButton(QStringLiteral("One")), new QPushButton("Two")});
  });
  AppDialog* dialog = top()->findChild<AppDialog*>();
  EXPECT_TRUE(dialog->layout().compact);
  EXPECT_FALSE(dialog->isPinned());  // 300 high: the actions scroll with the content
  EXPECT_TRUE(dialog->property("square").toBool());
  EXPECT_EQ(dialog->width(), 600);
  // The layout has to run before the buttons' positions mean anything.
  QCoreApplication::processEvents();
  const auto* one = button(QStringLiteral("One"));
  const auto* two = button(QStringLiteral("Two"));
  EXPECT_EQ(one->width(), two->width());
  EXPECT_LT(one->y(), two->y());  // stacked
  top()->findChild<QToolButton*>()->click();
  EXPECT_EQ(test::runTask(std::move(answer)), std::nullopt);
}

TEST_F(FeedbackWidgets, AppConfirmationDialogFadesInWhenItOpens) {
  AppConfirmationDialog dialog{QStringLiteral("Delete?"),
                               std::nullopt,
                               QStringLiteral("Gone for good."),
                               QStringLiteral("Cancel"),
                               QStringLiteral("Delete"),
                               true,
                               true};
  auto answer = dialog.show(&window);
  auto* surface = top()->findChild<DialogSurface*>();
  QVariantAnimation& opening = surface->opening();
  EXPECT_EQ(opening.duration(), 100);
  EXPECT_EQ(opening.easingCurve().type(), QEasingCurve::OutCubic);  // decelerating
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(surface->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->opacity(), 0);
  // The time is set by hand, so the result does not depend on the machine's speed. The curve gives
  // 1 - 0.5 * 0.5 * 0.5 = 0.875 at half time.
  opening.setCurrentTime(50);
  EXPECT_GT(effect->opacity(), 0.5);  // more than half-way at half time
  EXPECT_LT(effect->opacity(), 1);
  opening.setCurrentTime(100);
  EXPECT_EQ(surface->graphicsEffect(), nullptr);  // at rest the surface draws plainly
  // Answering while it still fades in works as always.
  auto again = dialog.show(&window);
  // Two dialogs are open now and button() looks in the front one, so Delete answers the second and
  // Cancel then answers the first.
  button(QStringLiteral("Delete"))->click();
  EXPECT_TRUE(test::runTask(std::move(again)));
  button(QStringLiteral("Cancel"))->click();
  EXPECT_FALSE(test::runTask(std::move(answer)));
}

TEST_F(FeedbackWidgets, AppDialogCornersMoveWhenTheWindowCrossesTheCompactWidth) {
  auto answer = showAppDialog(&window, [](QWidget* context) { return simpleDialog(context, "Shape"); });
  AppDialog* dialog = top()->findChild<AppDialog*>();
  QVariantAnimation& shape = dialog->shapeTransition();
  EXPECT_EQ(shape.state(), QAbstractAnimation::Stopped);  // the first shape is not animated
  EXPECT_EQ(dialog->cornerRadius(), 8);
  EXPECT_EQ(shape.duration(), 200);

  window.resize(600, 800);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->property("square").toBool());  // the target shape is known at once
  ASSERT_EQ(shape.state(), QAbstractAnimation::Running);
  shape.setCurrentTime(100);
  // Half of the 200 ms brings the radius half-way from 8 to 0.
  EXPECT_DOUBLE_EQ(dialog->cornerRadius(), 4);
  EXPECT_TRUE(dialog->styleSheet().contains(QStringLiteral("4.00px")));

  // Back to wide half-way: the corners turn round again from where they are.
  window.resize(1000, 800);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->property("square").toBool());
  shape.setCurrentTime(100);
  // The new run starts from the 4 reached before, not from 0, so half-way to 8 is 6.
  EXPECT_DOUBLE_EQ(dialog->cornerRadius(), 6);
  shape.setCurrentTime(200);
  EXPECT_EQ(dialog->cornerRadius(), 8);
  EXPECT_TRUE(dialog->styleSheet().isEmpty());  // at rest the style layer's rule holds
  QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(test::runTask(std::move(answer)), std::nullopt);
}

// Whether the button is drawn whole: inside the window and not cut by the dialog around it.
bool drawnWhole(QWidget& window, QWidget* button) {
  // A button that was not found arrives as null and counts as not drawn, so the test fails instead
  // of crashing.
  if (!button || !button->isVisible()) return false;
  const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
  // Being inside the window is not enough, as a scroll area can still cut the button. The visible
  // region and rect() are both in the button's own coordinates and are equal when nothing is cut
  // off.
  return window.rect().contains(inWindow) && button->visibleRegion().boundingRect() == button->rect();
}

TEST_F(FeedbackWidgets, DialogsRefitWhenTheWindowNarrowsAndTheirButtonsStayWhole) {
  struct Case {
    const char* name;
    std::function<void()> open;
    QStringList buttons;
  };
  // The openers return nothing, so their tasks are kept here while the dialogs are open; the next
  // emplace replaces the earlier task.
  std::optional<QCoro::Task<bool>> confirmation;
  std::optional<QCoro::Task<std::optional<QVariant>>> dialog;
  const std::vector<Case> cases = {
      {"confirmation",
       [&] {
         // This value is destroyed when the opener returns, while its dialog stays open, so the
         // dialog must not refer back to it.
         AppConfirmationDialog question{QStringLiteral("Delete this server?"),
                                        QStringLiteral("Tokyo"),
                                        QStringLiteral("If this server is currently selected or used as the VPN final "
                                                       "exit, Tovik will return to Automatic selection."),
                                        QStringLiteral("Cancel"),
                                        QStringLiteral("Delete"),
                                        true,
                                        true};
         confirmation.emplace(question.show(&window));
       },
       {QStringLiteral("Cancel"), QStringLiteral("Delete")}},
      {"app dialog",
       [&] {
         dialog.emplace(showAppDialog(&window, [](QWidget* context) {
           return simpleDialog(context, "Rename group",
                               {new QPushButton(QStringLiteral("Cancel")), new QPushButton(QStringLiteral("Save"))});
         }));
       },
       {QStringLiteral("Cancel"), QStringLiteral("Save")}},
  };
  for (const Case& c : cases) {
    // For the confirmation these fall on both sides of the limit for stacking: at 580 short labels
    // fit side by side, at 420 they stack.
    for (const int narrow : {580, 420}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(narrow));
      // The dialog is opened wide first, so that the narrowing below has to refit a dialog already
      // laid out.
      window.resize(1000, 800);
      QCoreApplication::processEvents();
      c.open();
      QCoreApplication::processEvents();
      DialogRoute* route = top();
      ASSERT_NE(route, nullptr);
      window.resize(narrow, 800);
      // One layout pass can post requests for another, so a single round might leave the sizes
      // unfinished.
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      for (const QString& label : c.buttons) EXPECT_TRUE(drawnWhole(window, button(label))) << label.toStdString();
      // Everything fits: nothing scrolls, so no scroll bar lies under the close button.
      for (QScrollArea* area : route->findChildren<QScrollArea*>()) {
        // A maximum of 0 means the content is no taller than its view.
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << area->objectName().toStdString();
      }
      route->pop();
      QCoreApplication::processEvents();
      EXPECT_EQ(top(), nullptr);
    }
  }
}

TEST_F(FeedbackWidgets, AScrollingDialogsScrollBarStaysClearOfItsCloseButton) {
  // Right to left moves the scroll bar to the other side, so both directions are tried.
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    window.setLayoutDirection(direction);
    window.resize(700, 420);
    QString longText;
    // Forty lines are far taller than the 420 high window, which forces the scroll bar to appear.
    for (int i = 0; i < 40; ++i) longText += QStringLiteral("A line of a long dialog.\n");
    auto answer = showAppDialog(&window, [longText](QWidget*) {
      return new AppDialog(QStringLiteral("Long"), std::nullopt, new QLabel(longText), {});
    });
    QCoreApplication::processEvents();
    auto* dialog = top()->findChild<AppDialog*>();
    ASSERT_NE(dialog, nullptr);
    QScrollBar* bar = dialog->findChild<QScrollArea*>()->verticalScrollBar();
    // With a hidden bar the overlap check below could pass without proving anything.
    ASSERT_TRUE(bar->isVisible());
    // The bar sits deep inside the scroll area, so its place is mapped to the dialog's coordinates
    // before it is compared.
    const QRect barAt(bar->mapTo(dialog, QPoint(0, 0)), bar->size());
    EXPECT_FALSE(barAt.intersects(dialog->closeButton()->geometry()));
    top()->pop();
    QCoreApplication::processEvents();
  }
  window.setLayoutDirection(Qt::LeftToRight);
}

TEST_F(FeedbackWidgets, SettingsSavedClosesOnlyATopMostPage) {
  int closed = 0;
  // The closer stays set after this test and holds a reference to a local counter, so it has to be
  // replaced by an empty one before the counter goes.
  ContextAlert::setPageCloser([&closed](QWidget*) { ++closed; });
  auto answer = ContextAlert::showConfirmDialog(&window, QStringLiteral("Something above"));
  // The flag asks for the page to be closed, but the dialog above it prevents that; the toast
  // appears all the same.
  ContextAlert::settingsSaved(&window, true);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(Toaster::of(&window)->message(), "Settings saved");
  button("Cancel")->click();
  test::runTask(std::move(answer));
  // With nothing above the page any more, the flag alone decides: false leaves it open and true
  // closes it once.
  ContextAlert::settingsSaved(&window, false);
  EXPECT_EQ(closed, 0);
  ContextAlert::settingsSaved(&window, true);
  EXPECT_EQ(closed, 1);
  ContextAlert::setPageCloser({});
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// A widget that would like to be `hint` large but can be made smaller.
class Hinted : public QWidget {
 public:
  Hinted(QSize hint, QWidget* parent) : QWidget(parent), hint_(hint) {}
  // The minimum size hint is left at QWidget's default, which sets no lower bound here, so the 500
  // wide item can be given 300.
  QSize sizeHint() const override { return hint_; }

 private:
  QSize hint_;
};

// With gaps of 8 the three items need 100 + 8 + 150 + 8 + 500 = 766, so at 800 the row starts at
// 34. At 600 the third wraps to y = 40 + 8 = 48 and the first two, 258 wide together, start at
// 342. Right to left keeps the reading order: the first item lies at 158, to the right of the
// second.
TEST(EndFlowLayout, WrapsRowsPackedAgainstTheEnd) {
  struct Case {
    const char* name;
    Qt::LayoutDirection direction;
    int width;
    std::vector<QRect> expected;  // geometry of the three 100-, 150- and 500-wide items
  };
  const std::vector<Case> cases{
      {"all on one row, packed right",
       Qt::LeftToRight,
       800,
       {QRect(34, 0, 100, 40), QRect(142, 0, 150, 40), QRect(300, 0, 500, 40)}},
      {"third wraps to its own row",
       Qt::LeftToRight,
       600,
       {QRect(342, 0, 100, 40), QRect(450, 0, 150, 40), QRect(100, 48, 500, 40)}},
      {"never wider than the row",
       Qt::LeftToRight,
       300,
       {QRect(42, 0, 100, 40), QRect(150, 0, 150, 40), QRect(0, 48, 300, 40)}},
      {"right to left packs left",
       Qt::RightToLeft,
       600,
       {QRect(158, 0, 100, 40), QRect(0, 0, 150, 40), QRect(0, 48, 500, 40)}},
  };
  for (const auto& c : cases) {
    QWidget host;
    host.setLayoutDirection(c.direction);
    auto* flow = new EndFlowLayout(8, &host);
    std::vector<QWidget*> items;
    for (int width : {100, 150, 500}) {
      auto* item = new Hinted(QSize(width, 40), &host);
      flow->addWidget(item);
      items.push_back(item);
    }
    // The geometry is set directly because the host is not shown and so would not lay itself out;
    // the height is the one the flow asks for at this width.
    flow->setGeometry(QRect(0, 0, c.width, flow->heightForWidth(c.width)));
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->geometry(), c.expected[i]) << c.name << " item " << i;
    }
  }
}

}  // namespace
}  // namespace tovik
