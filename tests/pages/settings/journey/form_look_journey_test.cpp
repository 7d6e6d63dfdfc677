// The form look a user meets on several screens of the application's own window: every filled
// button writes its label in one colour and weight (the connect page, the backup page, the
// paste page of adding servers, busy or not), and the action bar's buttons stand under the
// page's content column whether the window is wide or narrow.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "pages/servers/import/servers_import_page.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/color_manager.h"
#include "support/app_window_fixture.h"
#include "support/folder_dialog.h"

namespace tovik {
namespace {

// What a button's label is drawn with: the label widget laid inside it (busy and iconed buttons),
// else the button's own text.
struct LabelLook {
  QColor colour;
  int weight = 0;
  friend bool operator==(const LabelLook& a, const LabelLook& b) {
    return a.colour.rgb() == b.colour.rgb() && a.weight == b.weight;
  }
};

std::ostream& operator<<(std::ostream& out, const LabelLook& look) {
  return out << look.colour.name().toStdString() << " weight " << look.weight;
}

LabelLook labelLook(const QPushButton* button) {
  for (const QLabel* label : button->findChildren<QLabel*>()) {
    if (label->isVisibleTo(button) && !label->text().isEmpty()) {
      return {label->palette().color(QPalette::WindowText), label->font().weight()};
    }
  }
  return {button->palette().color(QPalette::ButtonText), button->font().weight()};
}

// How many of the button's drawn pixels are (nearly) the colour given.
int pixelsOf(QPushButton* button, const QColor& colour) {
  const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor at = image.pixelColor(x, y);
      if (std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green()) +
              std::abs(at.blue() - colour.blue()) <
          30) {
        ++count;
      }
    }
  }
  return count;
}

class FormLookJourney : public test::AppWindowFixture {
 protected:
  // The visible filled (primary) buttons of the window that carry a label.
  QList<QPushButton*> filledButtons() {
    QList<QPushButton*> found;
    for (QPushButton* button : window().findChildren<QPushButton*>()) {
      if (!button->isVisible() || !button->isEnabled() || !button->property("variant").toString().isEmpty()) continue;
      const QString role = button->property("kitRole").toString();
      if (!role.isEmpty() && role != QLatin1String("dialogAction")) continue;
      const bool labelled = !kitText(button).isEmpty() || qobject_cast<IconProgressButton*>(button) != nullptr ||
                            !button->findChildren<QLabel*>().isEmpty();
      if (labelled) found << button;
    }
    return found;
  }

  // A backup folder bound through the folder dialog, as a user chooses it: the page's buttons
  // become pressable.
  void bindBackupFolder() {
    const QString folder = dir_.file(QStringLiteral("backups"));
    QDir().mkpath(folder);
    click(waitForNamed<QPushButton>(QStringLiteral("backup-choose-folder")));
    test::chooseFolderInOpenDialog(folder);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(test::waitUntil([&] {
      auto* now = named<QPushButton>(QStringLiteral("backup-now"));
      return now && now->isEnabled();
    }));
  }

  void openPastePage() {
    go(QStringLiteral("/connect/servers-import"));
    click(waitForNamed<QPushButton>(QStringLiteral("Paste link")));
    auto* paste = waitForNamed<QPlainTextEdit>(QStringLiteral("server-import-paste"));
    ASSERT_NE(paste, nullptr);
    // A link in the field makes the import button pressable.
    paste->setFocus();
    QTest::keyClicks(paste, QStringLiteral("trojan://secret@example.com:443#Paris"));
    test::settle();
  }

  // The buttons of the visible action bar lie within [start, end] of the window's x axis.
  void expectUnder(const QString& where, const QWidget* column, const QStringList& buttons) {
    ASSERT_NE(column, nullptr) << where.toStdString();
    const int start = column->mapTo(&window(), QPoint(0, 0)).x();
    const int end = start + column->width();
    for (const QString& name : buttons) {
      auto* button = named<QPushButton>(name);
      ASSERT_NE(button, nullptr) << where.toStdString() << ": " << name.toStdString();
      const int left = button->mapTo(&window(), QPoint(0, 0)).x();
      const int right = left + button->width();
      EXPECT_GE(left, start - 1) << where.toStdString() << ": " << name.toStdString();
      EXPECT_LE(right, end + 1) << where.toStdString() << ": " << name.toStdString();
    }
  }

  void resizeWindow(int width) {
    window().resize(width, 800);
    // The action bar follows the column once the layouts have settled.
    QTest::qWait(100);
    test::settle();
  }
};

TEST_F(FormLookJourney, EveryFilledButtonWritesItsLabelInOneColourAndWeight) {
  const QColor white = ColorManager::instance().palette().primaryForeground;
  // Measured where they are shown: the pages go as the journey moves on.
  struct Seen {
    std::string where;
    LabelLook look;
    int whitePixels = 0;
  };
  std::vector<Seen> seen;
  auto measure = [&](const QString& screen, QPushButton* button) {
    seen.push_back(
        {screen.toStdString() + ": " + button->objectName().toStdString(), labelLook(button), pixelsOf(button, white)});
  };
  auto collect = [&](const QString& screen) {
    QList<QPushButton*> buttons;
    // The page shows its buttons once its data has come.
    EXPECT_TRUE(test::waitUntil([&] { return !(buttons = filledButtons()).isEmpty(); })) << screen.toStdString();
    for (QPushButton* button : buttons) measure(screen, button);
  };

  collect(QStringLiteral("connect"));
  go(QStringLiteral("/connect/backup"));
  ASSERT_NE(waitForNamed<QPushButton>(QStringLiteral("backup-now")), nullptr);
  bindBackupFolder();
  collect(QStringLiteral("backup"));
  openPastePage();
  auto* submit = waitForNamed<IconProgressButton>(QStringLiteral("server-import-submit"));
  ASSERT_NE(submit, nullptr);
  collect(QStringLiteral("paste"));
  // A busy button keeps the look (its indicator stands before the same label).
  submit->setBusy(true);
  test::settle();
  measure(QStringLiteral("paste, busy"), submit);

  ASSERT_GE(seen.size(), 4u);
  const LabelLook expected{white, QFont::DemiBold};
  for (const Seen& button : seen) {
    SCOPED_TRACE(button.where);
    EXPECT_EQ(button.look, expected);
    EXPECT_GT(button.whitePixels, 10) << "no label drawn in white";
  }
}

TEST_F(FormLookJourney, ActionBarsLieUnderTheContentColumnWideAndNarrow) {
  for (const int width : {1400, 480}) {
    SCOPED_TRACE(width);
    go(QStringLiteral("/connect/backup"));
    resizeWindow(width);
    expectUnder(QStringLiteral("backup"), named(QStringLiteral("backup-content")),
                {QStringLiteral("backup-restore"), QStringLiteral("backup-now")});

    go(QStringLiteral("/connect/language"));
    resizeWindow(width);
    expectUnder(QStringLiteral("language"), named(QStringLiteral("language-section")),
                {QStringLiteral("language-cancel"), QStringLiteral("language-save")});

    openPastePage();
    resizeWindow(width);
    QWidget* card = named<QPlainTextEdit>(QStringLiteral("server-import-paste"));
    while (card && !qobject_cast<SectionView*>(card)) card = card->parentWidget();
    expectUnder(QStringLiteral("paste"), card,
                {QStringLiteral("server-import-cancel"), QStringLiteral("server-import-submit")});
  }
}

}  // namespace
}  // namespace tovik
