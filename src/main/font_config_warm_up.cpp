#include "main/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace tovik {

// A configuration that cannot be read is read again, and reported, by the font database's own
// first call: the result here is of no use.
FontConfigWarmUp::FontConfigWarmUp() : reader_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() { wait(); }

void FontConfigWarmUp::thenRegister(std::function<void()> registration) {
  // The registrar takes over the wait for the reader; wait() joins the registrar first, so the
  // two threads never join the reader at the same time.
  registrar_ = std::thread([this, registration = std::move(registration)] {
    if (reader_.joinable()) reader_.join();
    if (registration) registration();
  });
}

void FontConfigWarmUp::wait() {
  if (registrar_.joinable()) registrar_.join();
  if (reader_.joinable()) reader_.join();
}

}  // namespace tovik
