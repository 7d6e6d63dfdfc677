/*
 * Turns values in the form Windows uses into those the runner works with: a placement in pixels, a
 * theme choice and UTF-8 text. A whole command line is split first, then takes the same path as a
 * ready argument vector, where utf8FromWide converts the entries one by one.
 */
#include "platform/win/pure/runner_rules.h"

#include "platform/win/pure/windows_argument_quoting.h"

namespace tovik::win {

WindowPlacement scaleWindowPlacement(WindowPlacement at96, unsigned dpi) {
  const double scale = double(dpi) / 96.0;
  // At 144 DPI the scale is 1.5, so 15 becomes 22.5 and is cut to 22.
  auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
  return {scaled(at96.x), scaled(at96.y), scaled(at96.width), scaled(at96.height)};
}

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
  if (!appsUseLightTheme) return std::nullopt;
  return *appsUseLightTheme == 0;
}

std::string utf8FromWide(const char16_t* text) {
  if (!text) return {};
  return utf8FromWide(std::u16string_view(text));
}

std::string utf8FromWide(std::u16string_view text) {
  std::string out;
  // Three bytes per unit is the upper bound, as a surrogate pair takes four bytes for its two
  // units.
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate needs a low one right after it; otherwise the whole text is given up, not
      // just this character.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return {};
    }
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> entryArguments(const std::vector<std::u16string>& commandLine) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < commandLine.size(); ++i) arguments.push_back(utf8FromWide(commandLine[i]));
  return arguments;
}

}  // namespace tovik::win

namespace tovik::win {

std::vector<std::string> entryArguments(std::u16string_view commandLine) {
  return entryArguments(splitWindowsCommandLine(commandLine));
}

}  // namespace tovik::win
