#pragma once

// The routing screens' surfaces: a bordered card, its header (title, optional icon and
// description, help button), a framed control group and the borderless search field.

#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "pages/shared/kit_icons.h"

class QLabel;
class QVBoxLayout;

namespace tovik {

class PageHelpButton;

// Its content without inner padding on the surface, in a 1-px outline with corners of 8.
class RoutingCard : public QFrame {
  Q_OBJECT

 public:
  explicit RoutingCard(QWidget* parent = nullptr);
  void addWidget(QWidget* widget);
  QVBoxLayout* column() const { return column_; }

 private:
  QVBoxLayout* column_ = nullptr;
};

class RoutingCardHeader : public QWidget {
  Q_OBJECT

 public:
  RoutingCardHeader(QString title, std::optional<KitGlyph> icon, std::optional<QString> description, QStringList help,
                    QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  PageHelpButton* helpButton() const { return help_; }

 private:
  QLabel* title_ = nullptr;
  PageHelpButton* help_ = nullptr;
};

// Its content on the surface, in a 1-px outline with corners of 7.
class RoutingControlFrame : public QFrame {
  Q_OBJECT

 public:
  explicit RoutingControlFrame(QWidget* content, QWidget* parent = nullptr);
};

// A borderless one-line field announced with its spoken label; reports every edit.
class RoutingSearchField : public QLineEdit {
  Q_OBJECT

 public:
  RoutingSearchField(QString hint, QString spokenLabel, std::function<void(QString)> onChanged,
                     QWidget* parent = nullptr);
};

// A search icon and the field, as the pickers show them at the top of their lists.
QWidget* routingSearchRow(RoutingSearchField* field);

}  // namespace tovik
