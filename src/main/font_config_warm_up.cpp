#include "main/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace tovik {

// A configuration that cannot be read is read again, and reported, by the font database's own
// first call: the result here is of no use.
FontConfigWarmUp::FontConfigWarmUp() : reader_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() { wait(); }

void FontConfigWarmUp::wait() {
  if (reader_.joinable()) reader_.join();
}

}  // namespace tovik
