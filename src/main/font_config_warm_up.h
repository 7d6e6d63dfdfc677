#pragma once

// The system's font configuration is read the first time anything asks the font library for a
// font: dozens of configuration files parsed and the font caches mapped, a large share of the
// time before the window's first frame. A thread of its own reads it while the application
// object starts (the platform plugin and its libraries); the font library keeps one
// configuration per process, which the window's font database then finds ready.

#include <thread>

namespace tovik {

class FontConfigWarmUp {
 public:
  // Starts reading the configuration.
  FontConfigWarmUp();
  // Waits for the read to end.
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Waits for the read to end; call it before the first font is registered or looked up, so
  // that the configuration is read once, not twice at the same time.
  void wait();

 private:
  std::thread reader_;
};

}  // namespace tovik
