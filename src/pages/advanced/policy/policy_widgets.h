#pragma once

// The frame and rows every policy page is built from: a label with its value that stacks when
// space is short, a switch bound to one policy value, the error panel with Cancel and Save, and
// the detail page frame (app bar with help, scrolling body, action bar).

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/theme/style_roles.h"

namespace tovik {

class AppSwitch;
class IconProgressButton;
class PageActionBar;
class PageAppBar;
class PolicyEditorController;

// Removes and deletes every item of a layout (rows that are drawn again from the state).
void clearLayout(QLayout* layout);

// A label with its value as selectable text: side by side while both fit, else stacked.
class PolicyValueRow : public QWidget {
  Q_OBJECT

 public:
  PolicyValueRow(QString label, QString value, QIcon icon = {}, bool valueLeftToRight = false,
                 QWidget* parent = nullptr);
  void setValue(const QString& value, ColorRole role = ColorRole::mutedForeground);
  QLabel* labelText() const { return label_; }
  QLabel* valueText() const { return value_; }
  bool isStacked() const { return stacked_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  QString shownValue(const QString& value) const;

  QLabel* icon_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* value_ = nullptr;
  bool hasIcon_;
  bool valueLeftToRight_ = false;
  bool rightToLeft_ = false;
  bool stacked_ = false;
  bool laidOut_ = false;
  ColorRole valueRole_ = ColorRole::mutedForeground;
};

// A row with a label (and an optional hint) and a switch; the whole row toggles it.
class PolicyToggle : public QWidget {
  Q_OBJECT

 public:
  PolicyToggle(QString label, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  void render(bool value, bool enabled, const std::optional<QString>& hint = std::nullopt);
  // The switch (none before the first render).
  AppSwitch* toggle() const { return switch_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label_ = nullptr;
  QLabel* hint_ = nullptr;
  class QHBoxLayout* row_ = nullptr;
  AppSwitch* switch_ = nullptr;  // made at the first render
  std::function<void(bool)> onChanged_;
  bool rendering_ = false;
};

// The error panel and the action bar (Cancel, then the primary button).
class PolicyActions : public QWidget {
  Q_OBJECT

 public:
  // paneMode: the pane's bar (Cancel disabled while busy) rather than a detail page's.
  PolicyActions(bool paneMode, std::function<void()> onCancel, std::function<void()> onSave, QWidget* parent = nullptr);
  void render(const PolicyEditorController& holder, bool saveAllowed);
  QLabel* errorText() const { return error_; }
  QPushButton* cancelButton() const { return cancel_; }
  IconProgressButton* saveButton() const { return save_; }

 private:
  bool paneMode_;
  QScrollArea* errorPanel_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  IconProgressButton* save_ = nullptr;
};

// A detail page's frame: app bar with the title (and help), the body scrolling at most 980
// wide, and the actions.
class PolicyDetailScaffold : public QWidget {
  Q_OBJECT

 public:
  PolicyDetailScaffold(QString title, QStringList help, QWidget* body, std::function<void()> onCancel,
                       std::function<void()> onSave, QWidget* parent = nullptr);
  void render(const PolicyEditorController& holder, bool saveAllowed);
  PageAppBar* appBar() const { return bar_; }
  QScrollArea* scroll() const { return scroll_; }
  PolicyActions* actions() const { return actions_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PageAppBar* bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  PolicyActions* actions_ = nullptr;
};

// A titled group of rows (with an optional description and header widget), in a card.
QWidget* policySection(const QString& title, const std::optional<QString>& description, QList<QWidget*> rows,
                       QWidget* headerAction = nullptr, const QString& key = {});

// The child centred at the top, as wide as the space but at most maxWidth; its height follows
// its content.
QWidget* widthLimited(QWidget* child, int maxWidth);

// A muted note, optionally with an information icon in front.
QWidget* policyNote(const QString& text, bool withIcon, ColorRole role = ColorRole::mutedForeground);

// A plain text button ("Retry", "Restore default settings").
QPushButton* policyTextButton(const QString& label, const QString& key);

// A text's token and colour at once; a card surface.
void setTextLook(QWidget* widget, TextToken token, ColorRole role);
void setCardLook(QWidget* widget);

}  // namespace tovik
