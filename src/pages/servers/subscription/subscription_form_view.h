#pragma once

// The two visible fields of a subscription, its name and its link: label, input and error text
// each. The texts live in the form's state holder; the view shows them and reports typing and
// a field losing the focus (which makes the field show its errors).

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tovik {

class SubscriptionFormView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString nameLabel;
    QString namePlaceholder;
    QString linkLabel;
    QString linkPlaceholder;
    std::function<void(QString)> onName;
    std::function<void(QString)> onLink;
    // A field that had the focus lost it: 0 the name, 1 the link.
    std::function<void(int field)> onLeft;
  };

  explicit SubscriptionFormView(Options options, QWidget* parent = nullptr);

  QLineEdit* nameInput() const { return name_; }
  QLineEdit* linkInput() const { return link_; }

  // Shows the texts (without moving the caret when they are already shown) and the errors.
  void show(const QString& name, const QString& link, std::optional<QString> nameError,
            std::optional<QString> linkError, bool enabled);
  // Focuses a field and brings it into view.
  void focusField(int field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static void showError(QLineEdit* input, QLabel* label, const std::optional<QString>& error,
                        const QString& placeholder);

  Options options_;
  QLineEdit* name_ = nullptr;
  QLineEdit* link_ = nullptr;
  QLabel* nameError_ = nullptr;
  QLabel* linkError_ = nullptr;
  bool nameHadFocus_ = false;
  bool linkHadFocus_ = false;
};

}  // namespace tovik
