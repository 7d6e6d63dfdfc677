/*
 * Writes and reads the text behind the scheduled core tasks. On the way out, taskXml() puts
 * escaped command and argument texts into a fixed definition, and utf16LeWithBom() turns text into
 * bytes. On the way back, decodeTaskXml() picks the encoding from the first two bytes, and
 * firstElement() finds the raw element text, which is unescaped before it is returned or compared.
 * The UTF converters replace malformed input with U+FFFD instead of failing, so callers get no
 * error from them.
 */
#include "platform/win/pure/core_task_definitions.h"

#include "platform/win/pure/windows_argument_quoting.h"

namespace tovik::win {

namespace {

// `from` must not be empty: find() would then match at every position and the loop would not end.
std::u16string replaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::u16string::npos) {
    text.replace(at, from.size(), to);
    // Continues behind the inserted text, so the "&" of a new "&amp;" is not replaced again.
    at += to.size();
  }
  return text;
}

// The content of the first <tag>...</tag> without "<" inside, as the task check reads it.
bool firstElement(std::u16string_view xml, std::u16string_view tag, std::u16string& out) {
  const std::u16string open = u"<" + std::u16string(tag) + u">";
  const std::u16string close = u"</" + std::u16string(tag) + u">";
  std::size_t from = 0;
  while ((from = xml.find(open, from)) != std::u16string_view::npos) {
    const std::size_t start = from + open.size();
    std::size_t end = start;
    while (end < xml.size() && xml[end] != u'<') ++end;
    // The content must run straight into the closing tag. If another tag comes first, this
    // candidate is dropped and the search goes on behind its opening tag. An opening tag with
    // attributes does not match at all.
    if (xml.substr(end, close.size()) == close) {
      out = std::u16string(xml.substr(start, end - start));
      return true;
    }
    from = start;
  }
  return false;
}

// Expects a valid code point, since surrogates and values above 0x10FFFF are not checked here. For
// example, U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // The remaining 20 bits are split into two halves of ten. U+1F600 becomes 0xF600 here, giving
    // the pair D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string xmlEscape(std::u16string_view text) {
  // "&" has to go first: done later, it would turn the "&lt;" made from "<" into "&amp;lt;".
  std::u16string result = replaceAll(std::u16string(text), u"&", u"&amp;");
  result = replaceAll(std::move(result), u"<", u"&lt;");
  return replaceAll(std::move(result), u">", u"&gt;");
}

std::u16string xmlUnescape(std::u16string_view text) {
  std::u16string result = replaceAll(std::u16string(text), u"&quot;", u"\"");
  result = replaceAll(std::move(result), u"&apos;", u"'");
  result = replaceAll(std::move(result), u"&lt;", u"<");
  result = replaceAll(std::move(result), u"&gt;", u">");
  // "&amp;" has to come last: "&amp;lt;" then gives the text "&lt;", whereas decoding it earlier
  // would go on to give "<".
  return replaceAll(std::move(result), u"&amp;", u"&");
}

// isExpectedTaskDefinition() renders this text again and compares it exactly, line ends included.
// Changing any line, even its indentation, makes definitions written before the change fail that
// comparison.
std::u16string taskXml(std::u16string_view command, std::u16string_view arguments) {
  const std::u16string lines[] = {
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
      u"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">",
      u"  <Triggers/>",
      u"  <Principals>",
      u"    <Principal id=\"Author\">",
      u"      <LogonType>InteractiveToken</LogonType>",
      u"      <RunLevel>HighestAvailable</RunLevel>",
      u"    </Principal>",
      u"  </Principals>",
      u"  <Settings>",
      u"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
      u"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
      u"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
      u"    <AllowHardTerminate>true</AllowHardTerminate>",
      u"    <StartWhenAvailable>false</StartWhenAvailable>",
      u"    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>",
      u"    <AllowStartOnDemand>true</AllowStartOnDemand>",
      u"    <Enabled>true</Enabled>",
      u"    <Hidden>false</Hidden>",
      u"    <RunOnlyIfIdle>false</RunOnlyIfIdle>",
      u"    <WakeToRun>false</WakeToRun>",
      u"    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>",
      u"    <Priority>7</Priority>",
      u"  </Settings>",
      u"  <Actions Context=\"Author\">",
      u"    <Exec>",
      u"      <Command>" + xmlEscape(command) + u"</Command>",
      u"      <Arguments>" + xmlEscape(arguments) + u"</Arguments>",
      u"    </Exec>",
      u"  </Actions>",
      u"</Task>",
  };
  std::u16string xml;
  for (const auto& line : lines) xml += line + u"\r\n";
  return xml;
}

// The name goes between the quotes as it is, so it must not contain a quote itself.
std::u16string stopTaskArguments(std::u16string_view exeName) { return u"/IM \"" + std::u16string(exeName) + u"\" /F"; }

std::u16string coreArgumentsLine(std::u16string_view corePath, const std::vector<std::u16string>& arguments) {
  std::vector<std::u16string> all{std::u16string(corePath)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return joinWindowsArguments(all) + u"\r\n";
}

std::string utf16LeWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t unit : text) {
    // Splitting by shifts gives the same bytes on any machine: "A" (0x0041) is written as 41 00.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string decodeTaskXml(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text;
    // Needing i + 1 within the input drops a trailing odd byte instead of reading past the end.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
  }
  return utf8ToUtf16(bytes);
}

std::optional<std::u16string> taskXmlElement(std::u16string_view xml, std::u16string_view tag) {
  std::u16string content;
  if (!firstElement(xml, tag, content)) return std::nullopt;
  return xmlUnescape(content);
}

bool taskXmlRuns(std::u16string_view xml, std::u16string_view expectedCommand, std::u16string_view expectedArguments) {
  std::u16string command;
  // A missing element counts as a mismatch, even when the expected text is empty.
  if (!firstElement(xml, u"Command", command)) return false;
  if (asciiLower(xmlUnescape(command)) != asciiLower(expectedCommand)) return false;
  std::u16string arguments;
  if (!firstElement(xml, u"Arguments", arguments)) return false;
  return asciiLower(xmlUnescape(arguments)) == asciiLower(expectedArguments);
}

std::u16string asciiLower(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) {
    // Letters outside A to Z keep their case, so paths that differ only in the case of "É" compare
    // as different.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return result;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    const unsigned char b = byte(i);
    char32_t cp = 0;
    std::size_t length = 0;
    if (b < 0x80) {
      cp = b;
      length = 1;
    } else if (b >= 0xC2 && b < 0xE0) {
      cp = b & 0x1F;
      length = 2;
    } else if (b >= 0xE0 && b < 0xF0) {
      cp = b & 0x0F;
      length = 3;
    } else if (b >= 0xF0 && b < 0xF5) {
      cp = b & 0x07;
      length = 4;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // A sequence cut off by the end of the input is invalid from the start, which also keeps the
    // loop below from reading past the end.
    bool valid = i + length <= n;
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    // Also rejects encoded surrogates and values past the Unicode limit, such as F4 90 80 80,
    // which decodes to 0x110000.
    if (!valid || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      // Skips only the lead byte, so decoding resumes at the very next one: E2 82 41 gives U+FFFD
      // twice and then "A".
      ++i;
      continue;
    }
    appendUtf16(out, cp);
    i += length;
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Reverses the split in appendUtf16(): D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra increment consumes the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD.
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace tovik::win
