#pragma once

// The routing screens' setting row: an icon (or a leading control such as a switch), the title
// with an optional help button, a description, an optional value with a chevron, and an optional
// element below. In a compact window (at most 720 wide) the value moves under the title and the
// description is hidden.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/shared/kit_icons.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tovik {

class RoutingSettingRow : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    KitGlyph icon = KitGlyph::settings;
    QString title;
    QWidget* leading = nullptr;
    std::optional<QString> description;
    std::optional<QString> help;
    std::optional<QString> value;
    QWidget* below = nullptr;
    std::function<void()> onTap;
    bool enabled = true;
    bool divider = true;
    // The row's key (object name), for tests and the journey.
    QString key;
  };
  explicit RoutingSettingRow(Options options, QWidget* parent = nullptr);

  void setValue(const std::optional<QString>& value);
  void setRowEnabled(bool enabled);
  bool isTappable() const { return bool(options_.onTap) && options_.enabled; }
  bool isCompact() const { return compact_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* valueLabel() const { return compact_ ? valueLine_ : valueInline_; }
  QLabel* descriptionLabel() const { return description_; }
  QLabel* chevron() const { return chevron_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  void restyle();

  Options options_;
  bool compact_ = false;
  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* valueInline_ = nullptr;
  QLabel* valueLine_ = nullptr;
  QLabel* chevron_ = nullptr;
  QWidget* titlePart_ = nullptr;
  QHBoxLayout* top_ = nullptr;
  QWidget* belowBox_ = nullptr;
  QWidget* watchedWindow_ = nullptr;
};

}  // namespace tovik
