#pragma once

// The floor of the window benchmarks: an empty top-level Qt Widgets window of the program's
// default size, shown by the benchmark's own program started again with --empty-window. It
// prints "empty window drawn" at its first paint.

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>
#include <cstring>
#include <iostream>

namespace bench {

inline constexpr const char* kEmptyWindowFlag = "--empty-window";
inline constexpr const char* kEmptyWindowDrawn = "empty window drawn";

class EmptyWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (reported_) return;
    reported_ = true;
    std::cout << kEmptyWindowDrawn << std::endl;
  }

 private:
  bool reported_ = false;
};

// True when the program was started as the empty window.
inline bool startedAsEmptyWindow(int argc, char** argv) {
  return argc > 1 && std::strcmp(argv[1], kEmptyWindowFlag) == 0;
}

inline int runEmptyWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  EmptyWindow window;
  window.resize(580, 840);
  window.show();
  return QApplication::exec();
}

}  // namespace bench
