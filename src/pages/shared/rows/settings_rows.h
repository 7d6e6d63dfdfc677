#pragma once

// The pieces settings-style screens are put together from: titled card sections, the settings
// row and its switch, choice and select variants, and the settings page frame. They hold no
// state: values, texts and handlers come from the screen.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pages/shared/controls/select_button.h"
#include "pages/shared/controls/small_controls.h"

class QVBoxLayout;

namespace tovik {

class SectionView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    std::optional<QString> subtitle;
    QWidget* action = nullptr;
    bool subtitleBelowCard = false;
    int headerInset = 0;
    QMargins margin;
  };
  SectionView(Options options, QWidget* child, QWidget* parent = nullptr);
  QWidget* header() const { return header_; }
  QWidget* card() const { return card_; }
  QLabel* noteBelowCard() const { return below_; }

 protected:
  // The card's body, which holds the child (none yet: a section made without one).
  QWidget* body() const { return body_; }

 private:
  QWidget* header_ = nullptr;
  QWidget* card_ = nullptr;
  QWidget* body_ = nullptr;
  QLabel* below_ = nullptr;
};

// A section whose body is a column of rows, each the full width, nothing between them.
class SettingSection : public SectionView {
  Q_OBJECT

 public:
  // Rows may also be made afterwards inside rows() and added in order with addRow (give no
  // children): a row made where it stays is styled once, where one made apart is styled again as
  // it is moved in.
  SettingSection(Options options, QList<QWidget*> children, QWidget* parent = nullptr);
  // The parent of the section's rows (the card's body).
  QWidget* rows() const { return column_; }
  void addRow(QWidget* row);

 private:
  QWidget* column_ = nullptr;
};

// The chevron at the end of a row that opens something.
QLabel* makeRowChevron();

class SettingRow : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    std::optional<QString> value;
    std::optional<QString> subtitle;
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
    std::function<void()> onTap;
    bool enabled = true;
    bool announceAsButton = true;
    bool showChevron = false;
    int titleMaxLines = 2;
    std::optional<double> minHeight;
    std::optional<Qt::LayoutDirection> valueTextDirection;
    // Space inside the row.
    QMargins insets{12, 12, 12, 12};
  };
  explicit SettingRow(Options options, QWidget* parent = nullptr);

  // A row shown again with other facts keeps its widgets (and the keyboard focus in them). The
  // value can change only on a row made with one.
  void setTitle(const QString& title);
  void setSubtitle(const std::optional<QString>& subtitle);
  void setValue(const QString& value);
  void setRowEnabled(bool enabled);
  void setOnTap(std::function<void()> onTap);
  // The control at the end of a row made without one (nor a chevron): made in the row (as its
  // parent), it is styled once, where one handed over in the options is moved in.
  void setTrailing(QWidget* trailing);

  QLabel* titleLabel() const { return title_; }
  // None until the row has had a subtitle.
  QLabel* subtitleLabel() const { return subtitle_; }
  QLabel* valueLabel() const { return value_; }
  QLabel* chevron() const { return chevron_; }
  bool isTappable() const { return bool(options_.onTap) && options_.enabled; }
  // A tap on the row, as a click or a screen reader's press does it.
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyInteraction();
  // The least height for the window's width (a tappable row's is at least a tap target's).
  void applyLeastHeight();
  void makeSubtitle();

  Options options_;
  QVBoxLayout* titles_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* value_ = nullptr;
  QLabel* chevron_ = nullptr;
};

// A row whose switch and whole area toggle the value.
SettingRow* makeSwitchSettingRow(QString title, std::optional<QString> subtitle, bool value,
                                 std::function<void(bool)> onChanged);

// The circle of a choice: filled with a check when selected, a ring otherwise.
class SettingsChoiceIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsChoiceIndicator(bool selected, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_;
};

SettingRow* makeSettingsChoiceRow(QString title, QWidget* icon, bool selected, std::function<void()> onTap);

// A box showing the current option's label that opens the options; inert without onChanged.
class SettingSelect : public SelectButton {
  Q_OBJECT

 public:
  SettingSelect(QVariant value, std::vector<std::pair<QVariant, QString>> options,
                std::function<void(QVariant)> onChanged, QWidget* parent = nullptr);
  // A page drawing its state again: the current value, and whether it can be changed now (only
  // with an onChanged).
  void showValue(const QVariant& value, bool enabled);
  QString shownLabel() const;
  QMenu* options() const { return list(); }
  // Takes the whole width of its column, like the full-width selects it stands with, instead of
  // at most 48 % of the window.
  void fillColumn();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followWindow();

  std::vector<std::pair<QVariant, QString>> options_;
  QString label_;
  bool fillsColumn_ = false;
};

// The settings page: an app bar with the title and, with onSave, one save control, over the body.
class SettingsPageScaffold : public QWidget {
  Q_OBJECT

 public:
  SettingsPageScaffold(QString title, QWidget* body, std::function<void()> onSave = {},
                       std::optional<QString> saveLabel = std::nullopt, QWidget* parent = nullptr);
  QPushButton* saveButton() const { return save_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<QString> saveLabel_;
  QPushButton* save_ = nullptr;
};

// A vertically scrolling area whose child is limited to maxWidth from 840 px on.
class SettingsPageScroll : public QScrollArea {
  Q_OBJECT

 public:
  SettingsPageScroll(QWidget* child, double maxWidth, QMargins insets, QWidget* parent = nullptr);
};

}  // namespace tovik
