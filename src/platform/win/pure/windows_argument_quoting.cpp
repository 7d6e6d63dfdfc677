/*
 * Builds and splits Windows command lines. joinWindowsArguments quotes each argument so that
 * splitWindowsCommandLine gives it back unchanged, provided a program path comes first, because
 * the first token follows simpler rules without escapes. Backslashes count as escapes just where a
 * quote follows them, so both directions count a run before deciding what it means.
 */
#include "platform/win/pure/windows_argument_quoting.h"

namespace tovik::win {

std::u16string quoteWindowsArgument(std::u16string_view argument) {
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // The doubled run stands for the backslashes themselves and the extra one escapes the quote:
      // one backslash before a quote becomes three.
      quoted.append(backslashes * 2 + 1, u'\\');
    } else {
      quoted.append(backslashes, u'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, u'\\');
  quoted.push_back(u'"');
  return quoted;
}

std::u16string joinWindowsArguments(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i) line.push_back(u' ');
    line += quoteWindowsArgument(arguments[i]);
  }
  return line;
}

std::vector<std::u16string> splitWindowsCommandLine(std::u16string_view line) {
  std::vector<std::u16string> result;
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };

  // The program path: quotes group, backslashes are literal.
  std::u16string program;
  bool quoted = false;
  while (i < n) {
    const char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (!quoted && isBlank(c)) break;
    program.push_back(c);
    ++i;
  }
  // Added even for an empty line, so the result has at least one entry.
  result.push_back(program);

  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    std::u16string argument;
    bool inQuotes = false;
    while (i < n) {
      const char16_t c = line[i];
      if (!inQuotes && isBlank(c)) break;
      if (c == u'\\') {
        std::size_t count = 0;
        while (i < n && line[i] == u'\\') {
          ++count;
          ++i;
        }
        // Three backslashes and a quote give one backslash and a literal quote. After an even run
        // the quote is left in place, and the next pass takes it as an opening or closing one.
        if (i < n && line[i] == u'"') {
          argument.append(count / 2, u'\\');
          if (count % 2 == 1) {
            argument.push_back(u'"');
            ++i;
          }
        } else {
          argument.append(count, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        // Inside quotes, a doubled quote stands for one quote and the quotes stay open.
        if (inQuotes && i + 1 < n && line[i + 1] == u'"') {
          argument.push_back(u'"');
          i += 2;
          continue;
        }
        inQuotes = !inQuotes;
        ++i;
        continue;
      }
      argument.push_back(c);
      ++i;
    }
    // An argument written as "" arrives here empty and still counts.
    result.push_back(std::move(argument));
  }
  return result;
}

}  // namespace tovik::win
