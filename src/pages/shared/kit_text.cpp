#include "pages/shared/kit_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QVariant>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovik {

namespace {

constexpr QChar kLeftToRightMark(0x200E);
constexpr QChar kRightToLeftMark(0x200F);
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

// What the kit remembers of an object, under these keys: the caller's text, and what the kit put
// on the widget for it. A text set later by other means is not the kit's any more, so a change of
// direction leaves it alone.
constexpr char kTextProperty[] = "kitText";
constexpr char kShownProperty[] = "kitShownText";
constexpr char kPlaceholderProperty[] = "kitPlaceholder";
constexpr char kShownPlaceholderProperty[] = "kitShownPlaceholder";
constexpr char kToolTipProperty[] = "kitToolTip";
constexpr char kShownToolTipProperty[] = "kitShownToolTip";
constexpr char kFollowedProperty[] = "kitTextFollowsDirection";
constexpr char kValueProperty[] = "kitTextIsValue";
// The caller's text of a select's entry.
constexpr int kItemTextRole = Qt::UserRole + 0x4b54;

bool isParagraphBreak(QChar c) { return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator; }

bool isIsolateStart(char32_t c) { return c == 0x2066 || c == 0x2067 || c == 0x2068; }

constexpr QChar kWordJoiner(0x2060);
// An isolate of up to this many characters without a blank is one unit: a line never breaks
// inside it (the toolkit would break "/128" after its slash).
constexpr qsizetype kGluedIsolateLength = 32;

// `text` with a word joiner between the characters of each short isolate without blanks.
QString withGluedIsolates(const QString& text) {
  QString result;
  qsizetype copied = 0;
  for (qsizetype start = 0; start < text.size(); ++start) {
    if (!isIsolateStart(text.at(start).unicode())) continue;
    qsizetype end = start + 1;
    while (end < text.size() && end - start <= kGluedIsolateLength + 1 && text.at(end) != kPopDirectionalIsolate &&
           !text.at(end).isSpace() && !isIsolateStart(text.at(end).unicode()) && !isParagraphBreak(text.at(end))) {
      ++end;
    }
    const qsizetype length = end - start - 1;
    if (end >= text.size() || text.at(end) != kPopDirectionalIsolate || length < 2 || length > kGluedIsolateLength) {
      continue;
    }
    result += QStringView(text).mid(copied, start + 2 - copied);
    for (qsizetype i = start + 2; i < end; ++i) {
      // Not inside a surrogate pair, and not twice.
      if (!text.at(i - 1).isHighSurrogate() && text.at(i) != kWordJoiner && text.at(i - 1) != kWordJoiner) {
        result += kWordJoiner;
      }
      result += text.at(i);
    }
    copied = end;
    start = end;
  }
  if (copied == 0) return text;
  result += QStringView(text).mid(copied);
  return result;
}

// A mark before each paragraph whose first strong letter (outside isolates) is of the other
// direction, or that has none.
QString markedParagraphs(const QString& text, Qt::LayoutDirection direction) {
  const bool rightToLeft = direction == Qt::RightToLeft;
  QString result;
  qsizetype start = 0;
  while (start <= text.size()) {
    qsizetype end = start;
    while (end < text.size() && !isParagraphBreak(text.at(end))) ++end;
    const QStringView paragraph = QStringView(text).mid(start, end - start);
    // A paragraph without a strong letter is laid out left to right.
    if (!paragraph.isEmpty() && paragraph.isRightToLeft() != rightToLeft) {
      if (result.isNull()) result = text.left(start);
      result += rightToLeft ? kRightToLeftMark : kLeftToRightMark;
    }
    if (!result.isNull()) result += QStringView(text).mid(start, end - start + (end < text.size() ? 1 : 0));
    start = end + 1;
  }
  return result.isNull() ? text : result;
}

QString shownFor(const QString& text, const QWidget* widget) {
  return directedText(text, widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
}

void reapply(QWidget* widget);

// The kit's memory of each object it put a text on, kept beside the objects instead of in dynamic
// properties: a list binds a few labels of every row at each scroll step, and a property is
// looked up by its name through every property the widget's classes declare. An object's entries
// go with it. A few keys an object (about 200 bytes with its entry and its end's connection).
class KitMemory {
 public:
  static QVariant value(const QObject* object, const char* key) {
    const auto found = entries().find(object);
    if (found == entries().end()) return {};
    for (const auto& [name, value] : found->second) {
      if (name == key) return value;
    }
    return {};
  }

  static void set(QObject* object, const char* key, const QVariant& value) {
    auto found = entries().find(object);
    if (found == entries().end()) {
      found = entries().emplace(object, Values()).first;
      QObject::connect(object, &QObject::destroyed, [](QObject* gone) { entries().erase(gone); });
    }
    for (auto& [name, kept] : found->second) {
      if (name == key) {
        kept = value;
        return;
      }
    }
    found->second.emplace_back(key, value);
  }

 private:
  using Values = std::vector<std::pair<const char*, QVariant>>;
  static std::unordered_map<const QObject*, Values>& entries() {
    static auto* kept = new std::unordered_map<const QObject*, Values>;
    return *kept;
  }
};

// Puts the texts of the widgets the kit set back in their direction after it changed (a page
// built before it was put into a right-to-left window, a live change of language).
class DirectionFollower : public QObject {
 public:
  static DirectionFollower& instance() {
    static auto* follower = new DirectionFollower;
    return *follower;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) {
      if (auto* widget = qobject_cast<QWidget*>(watched)) reapply(widget);
    }
    return false;
  }
};

// Draws a text area's placeholder while the area is empty, under its (empty) text and caret.
class PlaceholderPainter : public QObject {
 public:
  static PlaceholderPainter& instance() {
    static auto* painter = new PlaceholderPainter;
    return *painter;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* viewport = static_cast<QWidget*>(watched);
    auto* field = qobject_cast<QPlainTextEdit*>(viewport->parentWidget());
    if (!field || !field->document()->isEmpty()) return false;
    const QString text = KitMemory::value(field, kPlaceholderProperty).toString();
    if (text.isEmpty()) return false;
    QPainter painter(viewport);
    painter.setPen(field->palette().color(QPalette::PlaceholderText));
    painter.setFont(field->font());
    const int margin = int(field->document()->documentMargin());
    const QRect box = viewport->rect().adjusted(margin, margin, -margin, -margin);
    drawKitText(painter, box, Qt::AlignTop | Qt::AlignLeading | Qt::TextWordWrap, text, field->layoutDirection());
    return false;
  }
};

void follow(QWidget* widget) {
  if (KitMemory::value(widget, kFollowedProperty).toBool()) return;
  KitMemory::set(widget, kFollowedProperty, true);
  widget->installEventFilter(&DirectionFollower::instance());
}

// Applies `shown` through `set` unless the widget already has it, and remembers both texts.
// A property set only when it changes: a render that puts the same text again costs no events.
void keep(QObject* object, const char* key, const QVariant& value) {
  if (KitMemory::value(object, key) != value) KitMemory::set(object, key, value);
}

template <typename Set>
void remember(QObject* object, const char* textKey, const char* shownKey, const QString& text, const QString& shown,
              Set set) {
  keep(object, textKey, text);
  keep(object, shownKey, shown);
  set(shown);
}

// The caller's text under `textKey` when the object still shows what the kit put there.
std::optional<QString> keptText(const QObject* object, const char* textKey, const char* shownKey,
                                const QString& current) {
  const QVariant text = KitMemory::value(object, textKey);
  if (!text.isValid() || KitMemory::value(object, shownKey).toString() != current) return std::nullopt;
  return text.toString();
}

void reapply(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (const auto text = keptText(label, kTextProperty, kShownProperty, label->text())) {
      if (KitMemory::value(label, kValueProperty).toBool()) {
        setKitValue(label, *text);
      } else {
        setKitText(label, *text);
      }
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (const auto text = keptText(button, kTextProperty, kShownProperty, button->text())) setKitText(button, *text);
  } else if (auto* select = qobject_cast<QComboBox*>(widget)) {
    for (int index = 0; index < select->count(); ++index) {
      const QVariant text = select->itemData(index, kItemTextRole);
      if (text.isValid()) select->setItemText(index, shownFor(text.toString(), select));
    }
  }
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    if (const auto text = keptText(field, kPlaceholderProperty, kShownPlaceholderProperty, field->placeholderText()))
      setKitPlaceholder(field, *text);
  }
  if (const auto tip = keptText(widget, kToolTipProperty, kShownToolTipProperty, widget->toolTip()))
    setKitToolTip(widget, *tip);
}

}  // namespace

QString isolatedRun(const QString& value) {
  if (value.isEmpty()) return value;
  QString run;
  run.reserve(value.size() + 4);
  run += kFirstStrongIsolate;
  int open = 0;
  for (const QChar c : value) {
    if (isParagraphBreak(c)) {
      // A paragraph's end closes every isolate: each line of the value is a run of its own.
      for (; open > 0; --open) run += kPopDirectionalIsolate;
      run += kPopDirectionalIsolate;
      run += c;
      run += kFirstStrongIsolate;
      continue;
    }
    if (isIsolateStart(c.unicode())) {
      ++open;
    } else if (c == kPopDirectionalIsolate) {
      // An end without its start would close this run's isolate and let the rest of the value
      // loose in the sentence.
      if (open == 0) continue;
      --open;
    }
    run += c;
  }
  for (; open > 0; --open) run += kPopDirectionalIsolate;
  // The end of the isolate also ends any embedding or override the value left open.
  run += kPopDirectionalIsolate;
  return run;
}

QString directedText(const QString& text, Qt::LayoutDirection direction) {
  if (text.isEmpty() || direction == Qt::LayoutDirectionAuto) return text;
  return markedParagraphs(withGluedIsolates(text), direction);
}

QString withoutDirectionMarks(const QString& text) {
  QString result;
  result.reserve(text.size());
  bool paragraphStart = true;
  int isolates = 0;
  for (const QChar c : text) {
    if (paragraphStart && (c == kLeftToRightMark || c == kRightToLeftMark)) continue;
    if (isolates > 0 && c == kWordJoiner) continue;
    if (isIsolateStart(c.unicode())) ++isolates;
    if (c == kPopDirectionalIsolate && isolates > 0) --isolates;
    paragraphStart = isParagraphBreak(c);
    if (paragraphStart) isolates = 0;
    result += c;
  }
  return result;
}

void setKitText(QLabel* label, const QString& text) {
  keep(label, kValueProperty, false);
  remember(label, kTextProperty, kShownProperty, text, shownFor(text, label), [label](const QString& shown) {
    if (label->text() != shown) label->setText(shown);
  });
  follow(label);
}

void setKitValue(QLabel* label, const QString& value) {
  keep(label, kValueProperty, true);
  remember(label, kTextProperty, kShownProperty, value, shownFor(isolatedRun(value), label),
           [label](const QString& shown) {
             if (label->text() != shown) label->setText(shown);
           });
  follow(label);
}

void setKitText(QAbstractButton* button, const QString& text) {
  remember(button, kTextProperty, kShownProperty, text, shownFor(text, button), [button](const QString& shown) {
    if (button->text() != shown) button->setText(shown);
  });
  follow(button);
}

void setKitText(QAction* action, const QString& text) {
  remember(action, kTextProperty, kShownProperty, text, directedText(text, QGuiApplication::layoutDirection()),
           [action](const QString& shown) { action->setText(shown); });
}

void setKitPlaceholder(QLineEdit* field, const QString& text) {
  remember(field, kPlaceholderProperty, kShownPlaceholderProperty, text, shownFor(text, field),
           [field](const QString& shown) {
             if (field->placeholderText() != shown) field->setPlaceholderText(shown);
           });
  follow(field);
}

void setKitPlaceholder(QPlainTextEdit* field, const QString& text) {
  field->setPlaceholderText(QString());
  if (KitMemory::value(field, kPlaceholderProperty).toString() != text) {
    KitMemory::set(field, kPlaceholderProperty, text);
    field->viewport()->update();
  }
  if (!KitMemory::value(field->viewport(), kFollowedProperty).toBool()) {
    KitMemory::set(field->viewport(), kFollowedProperty, true);
    field->viewport()->installEventFilter(&PlaceholderPainter::instance());
  }
}

QString kitPlaceholder(const QWidget* field) {
  const QVariant text = field ? KitMemory::value(field, kPlaceholderProperty) : QVariant();
  if (text.isValid()) return text.toString();
  if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->placeholderText();
  if (const auto* area = qobject_cast<const QPlainTextEdit*>(field)) return area->placeholderText();
  return {};
}

void setKitToolTip(QWidget* widget, const QString& text) {
  remember(widget, kToolTipProperty, kShownToolTipProperty, text, shownFor(text, widget),
           [widget](const QString& shown) {
             if (widget->toolTip() != shown) widget->setToolTip(shown);
           });
  follow(widget);
}

void setKitFieldText(QLineEdit* field, const QString& value) {
  if (field->text() != value) field->setText(value);
}

void setKitFieldText(QPlainTextEdit* field, const QString& value) {
  if (field->toPlainText() != value) field->setPlainText(value);
}

void addKitItem(QComboBox* select, const QString& text, const QVariant& data) {
  select->addItem(shownFor(text, select), data);
  select->setItemData(select->count() - 1, text, kItemTextRole);
  follow(select);
}

void setKitItemText(QComboBox* select, int index, const QString& text) {
  select->setItemText(index, shownFor(text, select));
  select->setItemData(index, text, kItemTextRole);
  follow(select);
}

QLabel* newKitLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  setKitText(label, text);
  return label;
}

QPushButton* newKitButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(parent);
  setKitText(button, text);
  return button;
}

QPushButton* newKitButton(const QIcon& icon, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(icon, QString(), parent);
  setKitText(button, text);
  return button;
}

QAction* addKitAction(QMenu* menu, const QString& text) {
  QAction* action = menu->addAction(QString());
  setKitText(action, text);
  return action;
}

int addKitTab(QTabBar* tabs, const QString& text) { return tabs->addTab(shownFor(text, tabs)); }

QString kitText(const QObject* object) {
  if (!object) return {};
  if (const auto* select = qobject_cast<const QComboBox*>(object)) {
    const QVariant text = select->currentData(kItemTextRole);
    return text.isValid() ? text.toString() : withoutDirectionMarks(select->currentText());
  }
  QString current;
  if (const auto* label = qobject_cast<const QLabel*>(object)) current = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(object)) current = button->text();
  if (const auto* action = qobject_cast<const QAction*>(object)) current = action->text();
  if (const auto text = keptText(object, kTextProperty, kShownProperty, current)) return *text;
  return withoutDirectionMarks(current);
}

void drawKitText(QPainter& painter, const QRectF& box, int flags, const QString& text, Qt::LayoutDirection direction) {
  const Qt::Alignment alignment = QStyle::visualAlignment(direction, Qt::Alignment(flags & Qt::AlignHorizontal_Mask));
  const int rest = flags & ~int(Qt::AlignHorizontal_Mask) & ~int(Qt::AlignAbsolute);
  // The painter lays a text out in its own direction, whatever marks the text carries: a text
  // asked for in another one (a latency value in a right-to-left window) is drawn in that one.
  const Qt::LayoutDirection painterDirection = painter.layoutDirection();
  if (direction != Qt::LayoutDirectionAuto) painter.setLayoutDirection(direction);
  painter.drawText(box, rest | int(alignment), directedText(text, direction));
  painter.setLayoutDirection(painterDirection);
}

}  // namespace tovik
