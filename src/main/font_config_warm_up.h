#pragma once

// The system's font configuration is read the first time anything asks the font library for a
// font: dozens of configuration files parsed and the font caches mapped, a large share of the
// time before the window's first frame. A thread of its own reads it while the application
// object starts (the platform plugin and its libraries); the font library keeps one
// configuration per process, which the window's font database then finds ready.
//
// The first use of the font database (the application's own fonts registered) then lists every
// font of the system: that runs on a thread too, once the application object exists, while the
// link socket and the services are set up. The font database is safe to use from any thread.

#include <functional>
#include <thread>

namespace tovik {

class FontConfigWarmUp {
 public:
  // Starts reading the configuration.
  FontConfigWarmUp();
  // Waits for the read and the registration to end.
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Runs `registration` on a thread of its own once the configuration is read. Call it once,
  // after the application object is made.
  void thenRegister(std::function<void()> registration);

  // Waits for the read (and a registration under way) to end; call it before the first font is
  // registered or looked up on this thread, so that nothing is read twice at the same time.
  void wait();

 private:
  std::thread reader_;
  std::thread registrar_;
};

}  // namespace tovik
