#pragma once

// The pieces only the settings pages are drawn with: their titled sections, the pressable rows,
// the theme choices and the launch-approval notice. The form parts they share with other pages
// (switch rows, fields, value rows, Cancel and Save) are the kit's (pages/shared/widgets).

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

class RowBusyMark;

// A titled section: an icon and a title above a card that holds rows, a divider between them.
class SettingsSection : public QWidget {
  Q_OBJECT

 public:
  SettingsSection(KitGlyph glyph, const QString& title, QWidget* parent = nullptr);
  void addRow(QWidget* row, bool dividerBefore = true);

 private:
  QWidget* card_ = nullptr;
  int rows_ = 0;
};

// A pressable row: a title (in the danger colour when asked), an optional subtitle, and at its
// end a chevron or, while busy, a small progress indicator.
class SettingsLinkRow : public QAbstractButton {
  Q_OBJECT

 public:
  SettingsLinkRow(const QString& key, const QString& title, bool chevron, bool danger = false,
                  QWidget* parent = nullptr);
  void setTitle(const QString& title, std::optional<Qt::LayoutDirection> direction = std::nullopt);
  void setSubtitle(const QString& subtitle);
  void setBusy(bool busy);
  // As the page gave them, without the kit's direction marks.
  QString title() const { return kitText(title_); }
  QString subtitle() const { return kitText(subtitle_); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  RowBusyMark* end_ = nullptr;
};

// One of the theme choices: an icon drawn for its theme and its label, checked when chosen.
class ThemeChoiceButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Icon { system, light, dark };
  ThemeChoiceButton(const QString& key, Icon icon, const QString& label, QWidget* parent = nullptr);
  // Icon size, gap and horizontal padding of the layout in force.
  void setMetrics(int iconSize, int gap, int padding);
  int labelWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  int iconSize_ = 18;
  int gap_ = 8;
  int padding_ = 8;
};

// The notice shown while the system waits for the user to approve launching at login: its text,
// an optional description, and the buttons that withdraw the request and open the system's
// settings. The buttons' object names are `<prefix>-cancel-request` and
// `<prefix>-open-system-settings`.
class LaunchApprovalNotice : public QWidget {
  Q_OBJECT

 public:
  LaunchApprovalNotice(const QString& prefix, std::optional<QString> description, std::function<void()> onCancel,
                       std::function<void()> onOpenSettings, QWidget* parent = nullptr);
  void setState(bool changingLaunchAtLogin, bool openingSystemSettings);

 private:
  IconProgressButton* cancelRequest_ = nullptr;
  IconProgressButton* openSystemSettings_ = nullptr;
};

// A label in a text token and a palette colour of the theme.
QLabel* settingsText(const QString& text, TextToken style, ColorRole role, QWidget* parent = nullptr);

// Calls `relabel` when the window's language changes to another catalogue (the window also
// announces theme and brand changes, which leave the texts as they are).
void onLanguageChange(QObject* context, std::function<void()> relabel);

// A small selectable text in the danger colour for a failure; hidden while empty.
QLabel* makeFailureText(QWidget* parent = nullptr);

}  // namespace tovik
