#pragma once

// The window chrome around every page. Where the main window has no native title bar (Windows)
// it draws the 32-pixel caption: "Tovik", dragging, and minimise, maximise or restore and close,
// always laid out left to right; the pages get the area below it. Elsewhere the desktop's own
// title bar stays and the page fills the window.

#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace tovik {

// The drawn caption, a class of its own because the style sheet's surface rules name the
// classes that carry a surface colour.
class DesktopWindowCaption : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
};

class DesktopWindowFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCaptionHeight = 32;

  DesktopWindowFrame(QWidget* child, bool drawCaption, QWidget* parent = nullptr);

  QWidget* caption() const { return caption_; }
  QWidget* child() const { return child_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* caption_ = nullptr;
  QWidget* child_ = nullptr;
  QToolButton* maximise_ = nullptr;
};

// Whether the platform this build runs on draws its own caption.
constexpr bool platformDrawsOwnCaption() {
#ifdef Q_OS_WIN
  return true;
#else
  return false;
#endif
}

}  // namespace tovik
