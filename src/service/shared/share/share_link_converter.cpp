#include "service/shared/share/share_link_converter.h"

#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <QString>
#include <exception>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/shared/share/legacy_vmess_parser.h"
#include "service/shared/share/share_text.h"
#include "service/shared/share/wire_guard_parser.h"

namespace tovik {
namespace {

constexpr const char* kAgeArmourHeader = "-----BEGIN AGE ENCRYPTED FILE-----";
// At most this much text, and this many lines, go to the core in one call: the outbounds of a
// piece stay well under the call's limit on the reply.
constexpr std::size_t kMaxRunBytes = 1024 * 1024;
constexpr std::size_t kMaxRunLines = 4096;
constexpr const char* kInvalidSocks = "Invalid SOCKS share link";

bool isBlank(const std::optional<std::string>& text) { return !text || share_text::trim(*text).empty(); }

// The one outbound of a JSON text that is a WireGuard outbound or a document holding only one.
std::optional<Json> wireGuardJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  if (value.value("protocol", Json()) == "wireguard") return WireGuardParser::parseOutbound(value);
  if (value.size() != 1) return std::nullopt;
  const Json& list = value.begin().value();
  if (!list.is_array() || list.size() != 1 || !list[0].is_object()) return std::nullopt;
  if (list[0].value("protocol", Json()) != "wireguard") return std::nullopt;
  return WireGuardParser::parseOutbound(list[0]);
}

// True when the line starts with the lower-case ASCII prefix, in any case; read in place, as
// every line of a subscription is asked.
bool startsWithAsciiFolded(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Lines parsed here rather than by the core: legacy vmess (no '@') and WireGuard links. Only the
// scheme is compared without case, not the whole line.
bool parsedLocally(std::string_view line) {
  return (startsWithAsciiFolded(line, "vmess://") && line.find('@') == std::string_view::npos) ||
         startsWithAsciiFolded(line, "wireguard://") || startsWithAsciiFolded(line, "wg://");
}

}  // namespace

ShareLinkConverter::ShareLinkConverter()
    : convert_([](std::string text, std::optional<std::string> key) {
        return AppHostApi::instance().convertShareLinks(std::move(text), std::move(key));
      }),
      convertRuns_([](std::vector<std::string> texts) {
        return AppHostApi::instance().convertShareLinkRuns(std::move(texts));
      }) {}

ShareLinkConverter::ShareLinkConverter(CoreConvert convert, CoreConvertRuns convertRuns)
    : convert_(std::move(convert)), convertRuns_(std::move(convertRuns)) {}

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isAsciiAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Called for ASCII characters only, where std::isalnum gives the same in any locale; read
// without the locale's table, as every character of a subscription passes here.
bool isBase64Character(char c) {
  return isAsciiAlphanumeric(c) || c == '+' || c == '/' || c == '_' || c == '=' || c == '-';
}

// True when every byte is ASCII; read a word at a time, as every line of a subscription is.
bool allAsciiBytes(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t seen = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof(word));
    seen |= word;
  }
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

// A line trimmed as QString::trimmed does. The round trip through UTF-16 changes a line only when
// it is not valid UTF-8 (bad bytes become replacement characters) or when a space beyond ASCII
// ends it; any other line is trimmed of ASCII white space in place, and read where it lies
// (`changed` holds the text only when the round trip made a new one).
std::string_view trimmedLine(std::string_view line, std::string& changed) {
  std::size_t start = 0;
  std::size_t end = line.size();
  while (start < end && isAsciiSpace(line[start])) ++start;
  while (end > start && isAsciiSpace(line[end - 1])) --end;
  const std::string_view trimmed = line.substr(start, end - start);
  const bool ascii = allAsciiBytes(line);
  const bool asciiEnds = trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) < 0x80 &&
                                             static_cast<unsigned char>(trimmed.back()) < 0x80);
  if (ascii || (asciiEnds && QByteArrayView(line.data(), static_cast<qsizetype>(line.size())).isValidUtf8())) {
    return trimmed;
  }
  changed = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().toStdString();
  return changed;
}

// The lines of a text, ending at "\r\n", "\r" or "\n". The next of each end is found with
// memchr and kept until the lines pass it, so a text with one kind of end only (or none) is
// still read once, not once per line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line; false after the last (a text ending in an end has an empty last line).
  bool next(std::string_view& line) {
    if (at_ > text_.size()) return false;
    if (first_ || nextNewline_ < at_) nextNewline_ = find_('\n');
    if (first_ || nextReturn_ < at_) nextReturn_ = find_('\r');
    first_ = false;
    const std::size_t end = std::min(nextNewline_, nextReturn_);
    line = text_.substr(at_, end - at_);
    at_ = end + (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n' ? 2 : 1);
    return true;
  }

 private:
  std::size_t find_(char c) const {
    const void* found = std::memchr(text_.data() + at_, c, text_.size() - at_);
    return found == nullptr ? text_.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t nextNewline_ = 0;  // where the next of each end lies, from at_ on
  std::size_t nextReturn_ = 0;
  bool first_ = true;  // neither is looked for yet
};

}  // namespace

namespace {

// The text a Base64 list of links opens to; nothing for any other text.
std::optional<std::string> openedBase64(const std::string& text) {
  // An ASCII character that is neither white space nor Base64 stays in the compact text, which
  // then is not Base64: such a text is passed over without decoding it wide.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && !isAsciiSpace(c) && !isBase64Character(c)) return std::nullopt;
  }
  const QString wide = QString::fromStdString(text);
  QString kept;
  kept.reserve(wide.size());
  for (const QChar c : wide) {
    if (!c.isSpace()) kept.append(c);
  }
  const std::string compact = kept.toStdString();
  if (compact.empty()) return std::nullopt;
  for (const char c : compact) {
    const bool allowed =
        std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '_' || c == '=' || c == '-';
    if (!allowed) return std::nullopt;
  }
  auto bytes = share_text::decodeBase64Flexible(compact);
  if (!bytes || !share_text::validUtf8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::string ShareLinkConverter::unwrap(const std::string& text) {
  std::optional<std::string> opened = openedBase64(text);
  return opened ? std::move(*opened) : text;
}

bool ShareLinkConverter::invalidHost(const std::string& host) {
  static const QRegularExpression pattern(QStringLiteral("[\\s<>\\x{0000}-\\x{001F}\\x{007F}]"));
  return pattern.match(QString::fromStdString(host)).hasMatch();
}

std::string ShareLinkConverter::socksAlias(const std::string& line) {
  // Most lines are not SOCKS5 links: they are told apart without a pattern match.
  if (!startsWithAsciiFolded(line, "socks5")) return line;
  static const QRegularExpression scheme(QStringLiteral("^socks5h?://"), QRegularExpression::CaseInsensitiveOption);
  const auto match = scheme.match(QString::fromStdString(line));
  if (!match.hasMatch()) return line;
  const std::string remainder = line.substr(static_cast<std::size_t>(match.capturedLength()));
  const std::string authority = remainder.substr(0, remainder.find_first_of("?#"));
  const std::size_t at = authority.rfind('@');
  if (at == std::string::npos) return "socks://" + remainder;
  const std::string userInfo = authority.substr(0, at);
  const std::string afterAt = remainder.substr(at + 1);
  if (const std::size_t colon = userInfo.find(':'); colon != std::string::npos) {
    const auto user = share_text::percentDecode(userInfo.substr(0, colon));
    if (!user || user->find(':') != std::string::npos) throw FormatError(kInvalidSocks);
  }
  const auto decoded = share_text::percentDecode(userInfo);
  if (!decoded) throw FormatError(kInvalidSocks);
  if (decoded->empty()) return "socks://" + afterAt;
  std::string pair = *decoded;
  if (pair.find(':') == std::string::npos) {
    const auto bytes = share_text::decodeBase64Flexible(pair);
    if (!bytes || !share_text::validUtf8(*bytes)) throw FormatError(kInvalidSocks);
    pair = *bytes;
  }
  if (pair.find(':') == std::string::npos) throw FormatError(kInvalidSocks);
  return "socks://" + share_text::base64UrlUnpadded(pair) + "@" + afterAt;
}

namespace {

// What a text asks of the converter, worked out away from the UI thread: one call with a whole
// text, outbounds already made, or its lines in order as runs of core lines (one call each),
// locally parsed outbounds and line failures.
struct PreparedText {
  struct Piece {
    std::string batch;  // consecutive core lines, joined; empty for the other kinds
    std::string local;  // a line parsed here (legacy vmess or WireGuard), parsed after preparing
    std::optional<Json> outbound;
    std::string outboundText;  // the outbound of a local line as compact text, when made without a document
    std::exception_ptr failure;
  };
  enum class Kind { whole, done, lines };
  Kind kind = Kind::lines;
  std::string whole;
  bool wholeWithKey = false;  // the whole text as given, with the caller's key
  std::vector<Json> outbounds;
  std::vector<Piece> pieces;
};

PreparedText prepareText(std::string text, bool aged) {
  PreparedText prepared;
  if (aged || text.find(kAgeArmourHeader) != std::string::npos) {
    prepared.kind = PreparedText::Kind::whole;
    prepared.whole = std::move(text);
    prepared.wholeWithKey = true;
    return prepared;
  }
  // Megabytes of links are read where they are: only a Base64 text is replaced, by what it
  // opens to, which is then looked through for the armour the text itself has not.
  std::string unwrapped = std::move(text);
  if (std::optional<std::string> opened = openedBase64(unwrapped)) {
    unwrapped = std::move(*opened);
    if (unwrapped.find(kAgeArmourHeader) != std::string::npos) {
      prepared.kind = PreparedText::Kind::whole;
      prepared.whole = std::move(unwrapped);
      return prepared;
    }
  }
  if (WireGuardParser::isConfiguration(unwrapped)) {
    prepared.kind = PreparedText::Kind::done;
    prepared.outbounds.push_back(WireGuardParser::parseConfiguration(unwrapped));
    return prepared;
  }
  const std::size_t first = unwrapped.find_first_not_of(" \t\r\n\f\v");
  if (first != std::string::npos && (unwrapped[first] == '{' || unwrapped[first] == '[')) {
    const Json value = parseJson(unwrapped);
    if (auto outbound = wireGuardJson(value)) {
      prepared.kind = PreparedText::Kind::done;
      prepared.outbounds.push_back(std::move(*outbound));
      return prepared;
    }
    prepared.kind = PreparedText::Kind::whole;
    prepared.whole = std::move(unwrapped);
    return prepared;
  }

  // The run being gathered: its lines joined as the call takes them, straight from the text.
  std::string batch;
  std::size_t batchLines = 0;
  // Consecutive core lines cost one call; a local line closes the run first, so the order holds.
  // A long run goes in pieces: the outbounds of tens of thousands of links would pass the
  // call's 16 MiB limit on the reply (each outbound is a few times its link), though their
  // links fit the request.
  const auto flush = [&]() {
    if (batchLines == 0) return;
    PreparedText::Piece piece;
    piece.batch = std::move(batch);
    batch = std::string();
    batchLines = 0;
    prepared.pieces.push_back(std::move(piece));
  };
  const auto fail = [&](std::exception_ptr failure) {
    PreparedText::Piece piece;
    piece.failure = std::move(failure);
    prepared.pieces.push_back(std::move(piece));
  };
  LineReader lines(unwrapped);
  std::string_view read;
  std::string changed;  // a line the trim made anew
  std::string alias;    // a SOCKS5 line in the core's form
  while (lines.next(read)) {
    const std::string_view line = trimmedLine(read, changed);
    if (line.empty()) continue;
    if (parsedLocally(line)) {
      flush();
      PreparedText::Piece piece;
      piece.local = std::string(line);
      prepared.pieces.push_back(std::move(piece));
      continue;
    }
    std::string_view core = line;
    // Most lines are not SOCKS5 links, and go into the run as they are.
    if (startsWithAsciiFolded(line, "socks5")) {
      try {
        alias = ShareLinkConverter::socksAlias(std::string(line));
      } catch (const FormatError&) {
        fail(std::make_exception_ptr(FormatError(kInvalidSocks)));
        continue;
      }
      core = alias;
    }
    // The run's bytes, each line counted with the break after it.
    const std::size_t batchBytes = batch.size() + (batchLines == 0 ? 0 : 1);
    if (batchLines == kMaxRunLines || batchBytes + core.size() > kMaxRunBytes) flush();
    if (batchLines > 0) batch += '\n';
    batch += core;
    ++batchLines;
  }
  flush();
  return prepared;
}

// One call of the converter as a group of one run; its failure is a value.
QCoro::Task<std::vector<ConvertedRun>> singleRun(ShareLinkConverter::CoreConvert convert, std::string text) {
  std::vector<ConvertedRun> runs(1);
  try {
    runs[0].outbounds = co_await convert(std::move(text), std::nullopt);
  } catch (...) {
    runs[0].failure = std::current_exception();
  }
  co_return runs;
}

// A failure other than a format error while parsing local lines: it fails the whole text.
struct LocalParseOutcome {
  std::exception_ptr fatal;
};

// Parses the local lines among pieces[begin, end): a format error is the piece's failure.
LocalParseOutcome parseLocalLines(std::vector<PreparedText::Piece>& pieces, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    PreparedText::Piece& piece = pieces[i];
    if (piece.local.empty()) continue;
    try {
      const bool vmess = startsWithAsciiFolded(piece.local, "vmess://");
      // Most legacy vmess links are written straight as text: a document of each, written out
      // and read again for its row, took as long as converting every other link.
      if (vmess) {
        if (std::optional<std::string> text = LegacyVmessParser::compactText(piece.local)) {
          piece.outboundText = std::move(*text);
          continue;
        }
      }
      piece.outbound = vmess ? LegacyVmessParser::parse(piece.local) : WireGuardParser::parseLink(piece.local);
    } catch (const FormatError&) {
      piece.failure = std::current_exception();
    } catch (...) {
      return {std::current_exception()};
    }
  }
  return {};
}

}  // namespace

QCoro::Task<std::vector<Json>> ShareLinkConverter::convert(std::string text, std::optional<std::string> ageSecretKey) {
  ConvertedOutbounds converted = co_await convertOutbounds(std::move(text), std::move(ageSecretKey));
  auto documents = [converted = std::move(converted)]() mutable { return std::move(converted).toDocuments(); };
  co_return co_await runInPool(std::move(documents));
}

QCoro::Task<ConvertedOutbounds> ShareLinkConverter::convertOutbounds(std::string text,
                                                                     std::optional<std::string> ageSecretKey) {
  // Reading a long text line by line takes long enough to hold up the window: it is done on a
  // worker, and only the converter's calls are made from here.
  const bool aged = !isBlank(ageSecretKey);
  auto job = [text = std::move(text), aged]() mutable { return prepareText(std::move(text), aged); };
  PreparedText prepared = co_await runInPool(std::move(job));
  if (prepared.kind == PreparedText::Kind::whole) {
    std::optional<std::string> key = prepared.wholeWithKey ? std::move(ageSecretKey) : std::nullopt;
    co_return co_await convert_(std::move(prepared.whole), std::move(key));
  }
  if (prepared.kind == PreparedText::Kind::done) {
    ConvertedOutbounds done;
    for (Json& outbound : prepared.outbounds) done.items.push_back({{}, std::move(outbound)});
    co_return done;
  }

  // Calls of later runs are queued while an earlier one is awaited (a task runs up to its first
  // wait when it is made), so the converter works through them back to back; a few dozen are
  // queued at a time, so that queueing them never holds up the window. Results are taken in order.
  // With a converter of several runs, the runs go in groups, each run still a call of its own: a
  // text with thousands of short runs (between legacy vmess lines) spares a round trip per run.
  constexpr std::size_t kQueuedCalls = 32;
  constexpr std::size_t kRunsPerGroup = 64;
  auto pieces = std::make_shared<std::vector<PreparedText::Piece>>(std::move(prepared.pieces));
  std::vector<std::string*> runs;
  for (PreparedText::Piece& piece : *pieces) {
    if (!piece.failure && piece.local.empty()) runs.push_back(&piece.batch);
  }
  std::deque<QCoro::Task<std::vector<ConvertedRun>>> queued;
  std::size_t started = 0;
  const auto queueMore = [&]() {
    while (started < runs.size() && queued.size() < kQueuedCalls) {
      if (!convertRuns_) {
        queued.push_back(singleRun(convert_, std::move(*runs[started++])));
        continue;
      }
      std::vector<std::string> group;
      for (; started < runs.size() && group.size() < kRunsPerGroup; ++started)
        group.push_back(std::move(*runs[started]));
      queued.push_back(convertRuns_(std::move(group)));
    }
  };
  // The first calls are queued, then the lines parsed here are read by workers in slices while
  // the core library converts (thousands of legacy vmess lines take as long as the conversion).
  queueMore();
  constexpr std::size_t kPiecesPerJob = 256;
  std::vector<QCoro::Task<LocalParseOutcome>> parsing;
  for (std::size_t begin = 0; begin < pieces->size(); begin += kPiecesPerJob) {
    const std::size_t end = std::min(pieces->size(), begin + kPiecesPerJob);
    parsing.push_back(runInPool([pieces, begin, end]() { return parseLocalLines(*pieces, begin, end); }));
  }
  std::exception_ptr fatal;
  for (auto& slice : parsing) {
    const LocalParseOutcome outcome = co_await std::move(slice);
    if (outcome.fatal && !fatal) fatal = outcome.fatal;
  }
  if (fatal) {
    // The calls already queued run to their end before the text fails.
    while (!queued.empty()) {
      QCoro::Task<std::vector<ConvertedRun>> call = std::move(queued.front());
      queued.pop_front();
      co_await std::move(call);
    }
    std::rethrow_exception(fatal);
  }

  // The outbounds are kept part by part as they come and joined into one list on a worker:
  // moving a hundred thousand of them into one growing list here held up the window.
  std::vector<ConvertedOutbounds> parts;
  std::exception_ptr firstFailure;
  std::vector<ConvertedRun> answered;
  std::size_t nextAnswer = 0;
  bool lastPartLocal = false;  // the last part holds outbounds made here, not a call's reply
  const auto localPart = [&]() -> ConvertedOutbounds& {
    // Consecutive outbounds made here share a part.
    if (!lastPartLocal) parts.emplace_back();
    lastPartLocal = true;
    return parts.back();
  };
  for (PreparedText::Piece& piece : *pieces) {
    if (piece.failure) {
      if (!firstFailure) firstFailure = piece.failure;
    } else if (piece.outbound) {
      localPart().items.push_back({{}, std::move(*piece.outbound)});
    } else if (!piece.outboundText.empty()) {
      ConvertedOutbounds& part = localPart();
      auto kept = std::make_shared<const std::string>(std::move(piece.outboundText));
      part.items.push_back({std::string_view(*kept), Json()});
      part.replies.push_back(std::move(kept));
    } else {
      if (nextAnswer == answered.size()) {
        queueMore();
        QCoro::Task<std::vector<ConvertedRun>> call = std::move(queued.front());
        queued.pop_front();
        queueMore();
        answered = co_await std::move(call);
        nextAnswer = 0;
      }
      ConvertedRun& run = answered.at(nextAnswer++);
      if (run.failure) {
        if (!firstFailure) firstFailure = run.failure;
      } else if (!run.outbounds.items.empty()) {
        parts.push_back(std::move(run.outbounds));
        lastPartLocal = false;
      }
    }
  }
  // The pieces go with the job too: thousands of them take a while to free.
  auto join = [parts = std::move(parts), pieces = std::move(pieces)]() mutable {
    pieces.reset();
    ConvertedOutbounds all;
    std::size_t count = 0;
    std::size_t members = 0;
    for (const ConvertedOutbounds& part : parts) {
      count += part.items.size();
      members += part.members.size();
    }
    all.items.reserve(count);
    all.members.reserve(members);
    for (ConvertedOutbounds& part : parts) all.append(std::move(part));
    return all;
  };
  ConvertedOutbounds result = co_await runInPool(std::move(join));
  if (result.items.empty() && firstFailure) std::rethrow_exception(firstFailure);
  co_return result;
}

}  // namespace tovik
