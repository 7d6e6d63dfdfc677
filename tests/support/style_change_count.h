#pragma once

// Counts the style changes widgets receive while it is installed. Under the application's style
// sheet a widget moved under another parent is styled again with everything inside it, and one
// already polished (matched against the style sheet's rules) is matched again: a whole second
// polish.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <set>

namespace tovik::test {

class StyleChangeCount : public QObject {
 public:
  enum class Counted { all, afterPolish };

  explicit StyleChangeCount(Counted counted = Counted::all) : counted_(counted) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~StyleChangeCount() override { stop(); }
  StyleChangeCount(const StyleChangeCount&) = delete;
  StyleChangeCount& operator=(const StyleChangeCount&) = delete;

  void stop() {
    if (installed_) QCoreApplication::instance()->removeEventFilter(this);
    installed_ = false;
  }
  int of(const QObject* widget) const {
    const auto found = counts_.find(widget);
    return found == counts_.end() ? 0 : found->second;
  }
  // Each widget of `widgets` that was styled, with its class, name and count, for a failure's
  // message; empty when none was.
  QStringList styledAmong(const QList<QWidget*>& widgets) const {
    QStringList styled;
    for (const QWidget* widget : widgets) {
      if (of(widget) > 0) {
        styled << QStringLiteral("%1 %2 (%3)")
                      .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                      .arg(of(widget));
      }
    }
    return styled;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) polished_.insert(watched);
    if (event->type() == QEvent::StyleChange && (counted_ == Counted::all || polished_.count(watched) > 0)) {
      ++counts_[watched];
    }
    return false;
  }

 private:
  Counted counted_;
  bool installed_ = true;
  std::set<const QObject*> polished_;
  std::map<const QObject*, int> counts_;
};

}  // namespace tovik::test
