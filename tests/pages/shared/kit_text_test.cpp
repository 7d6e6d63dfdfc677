// The kit's one way to show a text: its paragraph takes the window's direction whatever its first
// letter, an embedded Latin run keeps its own order, and user data stays one isolated run.
// Checked on what the widgets really draw (support/drawn_text.h).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/tools/json.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "support/drawn_text.h"
#include "support/right_to_left_checks.h"
#include "support/settle.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

// U+200F and U+200E are invisible marks that count as a strong right-to-left or left-to-right
// letter. U+2068 opens an isolate that takes its direction from its own first strong letter, and
// U+2069 closes it.
constexpr QChar kRlm(0x200F);
constexpr QChar kLrm(0x200E);
constexpr QChar kFsi(0x2068);
constexpr QChar kPdi(0x2069);

const QString kPersianSystem = QStringLiteral("\u0633\u06cc\u0633\u062a\u0645\u06cc");  // "system"
const QString kPersianActive = QStringLiteral("\u0641\u0639\u0627\u0644");              // "active"

TEST(KitText, MarksEachParagraphThatDoesNotStartInTheWindowsDirection) {
  struct Case {
    const char* name;
    QString text;
    Qt::LayoutDirection direction;
    QString expected;
    // False only where the input already carries a mark, because the round trip back to the input
    // is not checked there.
    bool givesBackTheText = true;
  };
  // A mark is expected only where the first strong letter outside isolates does not already give
  // the wanted direction, so a leading isolated "Tokyo" followed by Persian gets none. An isolate
  // without blanks gets U+2060 word joiners between its characters, so "/128" cannot break across
  // lines.
  const Case cases[] = {
      {"Latin start, right to left", QStringLiteral("VPN ") + kPersianSystem, Qt::RightToLeft,
       kRlm + QStringLiteral("VPN ") + kPersianSystem},
      {"Persian start, right to left", kPersianSystem + QStringLiteral(" VPN"), Qt::RightToLeft,
       kPersianSystem + QStringLiteral(" VPN")},
      {"no strong letter, right to left", QStringLiteral("12 / 3"), Qt::RightToLeft, kRlm + QStringLiteral("12 / 3")},
      {"isolated name first, Persian after", kFsi + QStringLiteral("Tokyo") + kPdi + QLatin1Char(' ') + kPersianActive,
       Qt::RightToLeft,
       kFsi + QStringLiteral("T\u2060o\u2060k\u2060y\u2060o") + kPdi + QLatin1Char(' ') + kPersianActive},
      {"each paragraph on its own", QStringLiteral("IPv6\n") + kPersianActive + QStringLiteral("\nDNS"),
       Qt::RightToLeft, kRlm + QStringLiteral("IPv6\n") + kPersianActive + QStringLiteral("\n") + kRlm + "DNS"},
      {"already marked", kRlm + QStringLiteral("IPv6"), Qt::RightToLeft, kRlm + QStringLiteral("IPv6"), false},
      {"a short isolate is kept on one line", QStringLiteral("\u0627\u0632 \u2066/128\u2069"), Qt::RightToLeft,
       QStringLiteral("\u0627\u0632 \u2066/\u20601\u20602\u20608\u2069")},
      {"an isolate with a blank may wrap", QStringLiteral("\u0627\u0632 \u2068a b\u2069"), Qt::RightToLeft,
       QStringLiteral("\u0627\u0632 \u2068a b\u2069")},
      {"Persian start, left to right", kPersianSystem + QStringLiteral(" VPN"), Qt::LeftToRight,
       kLrm + kPersianSystem + QStringLiteral(" VPN")},
      {"Latin start, left to right", QStringLiteral("VPN on"), Qt::LeftToRight, QStringLiteral("VPN on")},
      {"empty", QString(), Qt::RightToLeft, QString()},
      {"empty last paragraph", QStringLiteral("DNS\n"), Qt::RightToLeft, kRlm + QStringLiteral("DNS\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = directedText(c.text, c.direction);
    EXPECT_EQ(shown, c.expected);
    // Taking the marks away must also remove the word joiners, since the "Tokyo" and "/128" cases
    // compare with their input as it was before any were added.
    if (c.givesBackTheText) EXPECT_EQ(withoutDirectionMarks(shown), c.text);
  }
}

// An unmatched end inside the value would close the run early, and an unmatched opener would use
// up the run's own end. The first is dropped and the second gets an end of its own, so "a",
// U+2067, "b" finishes with two U+2069. A line break ends isolates, which is why each line needs
// its own pair.
TEST(KitText, AnIsolatedRunCannotBeClosedOrLeftOpenByItsValue) {
  struct Case {
    const char* name;
    QString value;
    QString expected;
  };
  const Case cases[] = {
      {"plain", QStringLiteral("Tokyo (2)"), kFsi + QStringLiteral("Tokyo (2)") + kPdi},
      {"a stray end is dropped", QStringLiteral("a\u2069b"), kFsi + QStringLiteral("ab") + kPdi},
      {"each line its own run", QStringLiteral("a\nb"), kFsi + QStringLiteral("a") + kPdi + "\n" + kFsi + "b" + kPdi},
      {"an isolate the value opens is closed", QStringLiteral("a\u2067b"),
       kFsi + QStringLiteral("a\u2067b") + kPdi + kPdi},
      {"a balanced isolate stays", QStringLiteral("\u2066a\u2069"), kFsi + QStringLiteral("\u2066a\u2069") + kPdi},
      {"empty", QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isolatedRun(c.value), c.expected);
  }
}

// --- Word order on the drawn text -------------------------------------------------------------

enum class WordKind { latin, number, persian, mark };

// Gives DirON when the word has no strong letter: digits are only weak, so "12" and "/" both end
// there. Isolates are not skipped, unlike in the rule that picks a paragraph's direction.
QChar::Direction firstStrong(const QString& word) {
  for (const QChar c : word) {
    const QChar::Direction d = c.direction();
    if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) return d;
  }
  return QChar::DirON;
}

// A strong letter decides before a digit does, so "IPv6" is latin, "12" is number and "/" is mark.
WordKind kindOf(const QString& word) {
  const QChar::Direction strong = firstStrong(word);
  if (strong == QChar::DirL) return WordKind::latin;
  if (strong == QChar::DirR || strong == QChar::DirAL) return WordKind::persian;
  for (const QChar c : word) {
    if (c.isDigit()) return WordKind::number;
  }
  return WordKind::mark;
}

// The letters and digits of a word (what a reader compares), its punctuation left out.
QString lettersOf(const QString& word) {
  QString letters;
  for (const QChar c : word) {
    // U+200C, the zero width non-joiner, belongs to Persian spelling but is neither a letter nor a
    // combining mark, so it is named on its own.
    if (c.isLetterOrNumber() || c.isMark() || c == QChar(0x200C)) letters += c;
  }
  return letters;
}

// The words of a right-to-left paragraph as they must stand from left to right: the sentence's
// runs from its end to its start; a run of Latin words (with the numbers that follow them) in
// its own order; each Persian word and each number on its own. Punctuation-only words are left
// out.
QStringList expectedLeftToRight(const QString& paragraph) {
  // For "VPN 12", a Persian word, then "DNS", the runs are {VPN, 12}, {Persian word} and {DNS}.
  // Read from the last run to the first they give DNS, the Persian word, VPN, 12, which is the
  // order on screen from left to right.
  std::vector<QStringList> runs;
  bool lastRunLatin = false;
  for (const QString& word : test::withoutDirectionControls(paragraph).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                             Qt::SkipEmptyParts)) {
    const WordKind kind = kindOf(word);
    // Skipping leaves lastRunLatin as it was, so a Latin run goes on across a lone "/" or dash.
    if (kind == WordKind::mark) continue;
    // A number joins only a Latin run that is already open. One that comes first or after Persian
    // starts its own run and leaves lastRunLatin false, so a Latin word after it does not join it.
    const bool joins = lastRunLatin && kind != WordKind::persian;
    if (joins) {
      runs.back() << lettersOf(word);
    } else {
      runs.push_back({lettersOf(word)});
      lastRunLatin = kind == WordKind::latin;
    }
  }
  QStringList words;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) words << *run;
  return words;
}

// The words of a drawn line from left to right, each Persian word put back in reading order.
QStringList drawnLeftToRight(const QString& visualLine) {
  QStringList words;
  for (QString word : visualLine.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    const WordKind kind = kindOf(word);
    if (kind == WordKind::mark) continue;
    // The visual line holds a Persian word with its last letter leftmost, so it is turned round to
    // compare equal with the message's word. Latin words and numbers already read from left to
    // right.
    if (kind == WordKind::persian) std::reverse(word.begin(), word.end());
    words << lettersOf(word);
  }
  return words;
}

// A message with its placeholders filled in; the key only names it in a failing test's trace.
struct CatalogueText {
  std::string key;
  QString text;
};

QString sampleArgument(const std::string& type) {
  // Any type but int gets an isolated name with a blank, a hyphen, a digit and brackets,
  // characters whose place on screen depends on the text around them.
  return type == "int" ? QStringLiteral("12") : isolatedRun(QStringLiteral("Tokyo-2 (fast)"));
}

// The Persian messages whose first letter is not Persian (a Latin word, a number, a name),
// with their parameters filled in: the ones a label lays out left to right by itself.
std::vector<CatalogueText> persianMessagesStartingOutsidePersian() {
  const QString path = test::sourceDir() + QStringLiteral("/src/l10n/messages_%1.json");
  auto read = [&](const char* language) {
    QFile file(path.arg(QLatin1String(language)));
    // ASSERT_TRUE returns without a value, so it cannot stand in a lambda that returns the parsed
    // catalogue.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return Json::parse(file.readAll().toStdString());
  };
  const Json english = read("en");
  const Json persian = read("fa");
  std::vector<CatalogueText> result;
  for (const auto& [key, value] : persian.items()) {
    // A key with a leading "@" describes the message of the same name and is no text itself; the
    // placeholders are read from such entries below.
    if (key.starts_with('@')) continue;
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.contains("forms")) {
      // Of a message with plural forms only "other" is checked.
      text = value["forms"]["other"].get<std::string>();
    } else {
      continue;  // region names: one name each
    }
    QString filled = QString::fromStdString(text);
    // The placeholder types come from the English catalogue. A message without an entry there gets
    // an empty object, and its text stays as it is.
    const Json placeholders = english.value("@" + key, Json::object()).value("placeholders", Json::object());
    for (const auto& [name, type] : placeholders.items()) {
      filled.replace(QStringLiteral("{%1}").arg(QString::fromStdString(name)), sampleArgument(type.get<std::string>()));
    }
    const QChar::Direction strong = firstStrong(filled.section(QLatin1Char('\n'), 0, 0));
    // Only the words outside isolates decide: a leading isolated name does not.
    if (QStringView(filled).isRightToLeft()) continue;
    // With neither a letter nor a digit there would be no word to compare. A text that begins with
    // a number stays in.
    if (strong == QChar::DirON && kindOf(filled) == WordKind::mark) continue;
    result.push_back({key, filled});
  }
  return result;
}

// A right-to-left window with the app's fonts and light theme, set up before any widget is added,
// so that the text is measured and drawn with them.
struct RightToLeftWindow {
  RightToLeftWindow() {
    registerAppFonts();
    AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
    window.setLayoutDirection(Qt::RightToLeft);
    new QVBoxLayout(&window);
  }
  // The layout makes the widget a child of the window, which then owns it and hands its direction
  // down. The typed pointer comes back for use in the test and must not be deleted there.
  template <typename W>
  W* add(W* widget) {
    window.layout()->addWidget(widget);
    return widget;
  }
  // Drawn text is read only after this, once the pending layout work has settled.
  void show(QSize size) {
    window.resize(size);
    window.show();
    test::settle();
  }
  QWidget window;
};

TEST(KitText, PersianMessagesThatStartWithALatinWordReadInOrderWhenDrawn) {
  const std::vector<CatalogueText> messages = persianMessagesStartingOutsidePersian();
  // Without a lower bound, an empty list would let the loop below pass without checking a message.
  ASSERT_GE(messages.size(), 40u) << "the catalogue was not read";
  RightToLeftWindow fixture;
  auto* label = fixture.add(new QLabel);
  // No wrapping and a width of 4000 keep each paragraph on one drawn line, so that line i can be
  // compared with paragraph i.
  label->setWordWrap(false);
  fixture.show({4000, 200});
  for (const CatalogueText& message : messages) {
    SCOPED_TRACE(message.key);
    setKitText(label, message.text);
    const QStringList paragraphs = message.text.split(QLatin1Char('\n'));
    const QStringList lines = test::drawnText(*label).visualLines();
    // Stops the test on a mismatch, because the loop below indexes the lines by paragraph number.
    ASSERT_EQ(lines.size(), paragraphs.size()) << lines.join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < paragraphs.size(); ++i) {
      EXPECT_EQ(drawnLeftToRight(lines[i]), expectedLeftToRight(paragraphs[i])) << "drawn: " << lines[i].toStdString();
    }
    EXPECT_EQ(test::rightToLeftFault(label), QString()) << message.text.toStdString();
    // The kit must hand back the message as it was given, without the marks it added for drawing.
    EXPECT_EQ(kitText(label), message.text);
  }
}

TEST(KitText, AHostileNameCannotReorderTheSentenceAroundIt) {
  const auto texts = lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}});
  RightToLeftWindow fixture;
  auto* label = fixture.add(new QLabel);
  fixture.show({1200, 100});
  // A right-to-left override and a stray isolate end inside a server's name.
  const QString name = QStringLiteral("evil\u202e name\u2069 \u202dx");
  // isolatedRun drops the stray end, so the run's own end is the one that closes it. That end also
  // finishes an override opened inside the isolate, which keeps the override off the sentence.
  const QString message = texts->prototypeDeleteName(isolatedRun(name));
  setKitText(label, message);
  const QStringList lines = test::drawnText(*label).visualLines();
  ASSERT_EQ(lines.size(), 1);
  // Whatever the name does inside its run, the sentence's own words stay in their order
  // around it: the question's words to the left of the name.
  const QStringList words = drawnLeftToRight(lines.front());
  // Filling in an empty name leaves just the sentence's own words, to be found at the left of the
  // drawn line.
  const QStringList sentence = expectedLeftToRight(texts->prototypeDeleteName(QString()));
  ASSERT_GE(words.size(), sentence.size());
  EXPECT_EQ(words.mid(0, sentence.size()), sentence) << lines.front().toStdString();
}

// In right-to-left text a bare "/32" is drawn as "32/", because the slash takes the direction of
// the paragraph while the digits keep their order.
TEST(KitText, CidrExamplesOfTheBypassHintReadAsTypedAtEveryWidth) {
  const auto texts = lookupAppLocalizations(AppLocale{QStringLiteral("fa"), {}, {}});
  RightToLeftWindow fixture;
  QLabel* hint = fixture.add(
      kitLabel(texts->prototypeBypassNetworkInputHint(), TextToken::supporting, ColorRole::mutedForeground));
  fixture.show({1200, 300});
  // Each width breaks the hint at other places, so an example may fall at the start, middle or end
  // of a line.
  for (const int width : {160, 200, 240, 280, 320, 360, 420, 480, 600, 800, 1100}) {
    SCOPED_TRACE(width);
    fixture.window.resize(width, 400);
    test::settle();
    const QStringList lines = test::drawnText(*hint).visualLines();
    // The "|" between lines keeps a reversed example from being found across a line break.
    const QString all = lines.join(QLatin1Char('|'));
    for (const QString& cidr : {QStringLiteral("/32"), QStringLiteral("/128"), QStringLiteral("/0")}) {
      const bool onOneLine =
          std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(cidr); });
      EXPECT_TRUE(onOneLine) << cidr.toStdString() << " in " << all.toStdString();
    }
    for (const QString& reversed : {QStringLiteral("32/"), QStringLiteral("821/"), QStringLiteral("0/ ")})
      EXPECT_FALSE(all.contains(reversed)) << all.toStdString();
    EXPECT_EQ(test::rightToLeftFault(hint), QString());
  }
}

// A small screen of every kind of text, set once by hand and once through the kit.
struct EveryKindOfText {
  // Both ways set the same texts, each starting with a Latin word and going on in Persian, so a
  // difference in the faults found comes from the way they were set.
  explicit EveryKindOfText(bool throughKit) {
    const QString title = QStringLiteral("VPN ") + kPersianSystem;
    const QString row = QStringLiteral("IPv6 ") + kPersianActive;
    label = fixture.add(new QLabel);
    selectable = fixture.add(new QLabel);
    // Qt draws a selectable label through a text control instead of as a plain label, so it is
    // checked apart from the first one.
    selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    selectable->setWordWrap(true);
    button = fixture.add(new QPushButton);
    field = fixture.add(new QLineEdit);
    notes = fixture.add(new QPlainTextEdit);
    select = fixture.add(new QComboBox);
    if (throughKit) {
      setKitText(label, title);
      setKitText(selectable, row + QLatin1Char('\n') + title);
      setKitText(button, row);
      setKitPlaceholder(field, title);
      setKitPlaceholder(notes, row);
      addKitItem(select, title, 1);
    } else {
      label->setText(title);
      selectable->setText(row + QLatin1Char('\n') + title);
      button->setText(row);
      field->setPlaceholderText(title);
      notes->setPlaceholderText(row);
      select->addItem(title, 1);
    }
    fixture.show({600, 400});
  }
  RightToLeftWindow fixture;
  QLabel* label;
  QLabel* selectable;
  QPushButton* button;
  QLineEdit* field;
  QPlainTextEdit* notes;
  QComboBox* select;
};

TEST(KitText, EveryKindOfTextSetThroughTheKitStartsAtTheRightInARightToLeftWindow) {
  // Six widgets and six expected faults show that the check can fail at all, which gives the empty
  // list for the kit's window its meaning.
  EveryKindOfText byHand(false);
  // Set by hand, each of them is laid out left to right: the check sees it on the drawn text.
  EXPECT_EQ(test::rightToLeftFaults(byHand.fixture.window).size(), 6)
      << test::rightToLeftFaults(byHand.fixture.window).join(QLatin1Char('\n')).toStdString();
  EveryKindOfText throughKit(true);
  EXPECT_EQ(test::rightToLeftFaults(throughKit.fixture.window), QStringList());
  EXPECT_EQ(kitText(throughKit.label), QStringLiteral("VPN ") + kPersianSystem);
  EXPECT_EQ(kitText(throughKit.select), QStringLiteral("VPN ") + kPersianSystem);
}

TEST(KitText, FollowsALaterChangeOfDirectionButLeavesATextSetByOtherMeans) {
  QWidget window;
  window.setLayoutDirection(Qt::LeftToRight);
  auto* layout = new QVBoxLayout(&window);
  auto* kit = new QLabel;
  auto* other = new QLabel;
  layout->addWidget(kit);
  layout->addWidget(other);
  setKitText(kit, QStringLiteral("IPv6 ") + kPersianActive);
  setKitText(other, QStringLiteral("DNS"));
  // The kit last knew "DNS" for this label. The change of direction below must neither bring that
  // back nor add a mark to the new text.
  other->setText(QStringLiteral("DNS ") + kPersianActive);  // no longer the kit's text
  EXPECT_EQ(kit->text(), QStringLiteral("IPv6 ") + kPersianActive);
  // The labels have no direction of their own, so they take the window's new one, and the kit's
  // label gains its mark without another setKitText.
  window.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(kit->text(), kRlm + QStringLiteral("IPv6 ") + kPersianActive);
  EXPECT_EQ(other->text(), QStringLiteral("DNS ") + kPersianActive);
  // Going back must remove the mark again, since a Latin start already fits a left-to-right
  // window.
  window.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(kit->text(), QStringLiteral("IPv6 ") + kPersianActive);
}

TEST(KitText, MenuEntriesTakeTheApplicationsDirection) {
  // An action is no widget and has no layout direction, so the application's is set before the
  // entry gets its text.
  QApplication::setLayoutDirection(Qt::RightToLeft);
  QMenu menu;
  QAction* entry = menu.addAction(QString());
  setKitText(entry, QStringLiteral("Xray ") + kPersianActive);
  EXPECT_EQ(entry->text(), kRlm + QStringLiteral("Xray ") + kPersianActive);
  EXPECT_EQ(kitText(entry), QStringLiteral("Xray ") + kPersianActive);
  // The menu is never popped up, so it is given its natural size by hand before its text is drawn.
  menu.resize(menu.sizeHint());
  const auto lines = test::drawnText(menu).lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(test::readingStart(lines.front().back().text).startsWith(QStringLiteral("Xray")));
  // The application's direction outlives this test, and later widgets without a direction of their
  // own would take it.
  QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace tovik
