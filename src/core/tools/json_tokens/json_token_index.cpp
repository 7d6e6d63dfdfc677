#include "core/tools/json_tokens/json_token_index.h"

#include <algorithm>
#include <cstring>

namespace tovik {

namespace {

// Compared in blocks so that the C library's vectorised memcmp does the bulk of the work on
// texts of several megabytes.
constexpr qsizetype kBlock = 256;

qsizetype commonPrefix(const char16_t* a, const char16_t* b, qsizetype limit) {
  qsizetype i = 0;
  while (i + kBlock <= limit && std::memcmp(a + i, b + i, kBlock * sizeof(char16_t)) == 0) i += kBlock;
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// The length of the common tail of a[0, aSize) and b[0, bSize), at most `limit`.
qsizetype commonSuffix(const char16_t* a, qsizetype aSize, const char16_t* b, qsizetype bSize, qsizetype limit) {
  qsizetype k = 0;
  while (k + kBlock <= limit &&
         std::memcmp(a + aSize - k - kBlock, b + bSize - k - kBlock, kBlock * sizeof(char16_t)) == 0) {
    k += kBlock;
  }
  while (k < limit && a[aSize - k - 1] == b[bSize - k - 1]) ++k;
  return k;
}

// Room kept for what typing adds, so that the first edits move neither the text nor the list.
qsizetype roomFor(qsizetype size) { return size + size / 8 + 64; }

}  // namespace

JsonTokenIndex::Token JsonTokenIndex::tokenFor(const JsonTokenBounds& bounds) const {
  Token token{bounds.start, bounds.end, bounds.kind, bounds.complete, false, false};
  if (bounds.kind == JsonTokenKind::string) {
    token.plain = bounds.plain;
    // Strings with escapes are rare in configurations; they are decoded once here to learn
    // whether they decode at all, and again when their value is asked for.
    token.hasValue = bounds.plain || jsonStringTokenValue(text_, bounds).has_value();
  }
  return token;
}

void JsonTokenIndex::update(const QString& text, std::optional<std::uint64_t> revision,
                            std::span<const JsonTextEdit> recentEdits) {
  if (revision && revision == revision_) return;
  // The edits the editor made since the index last saw its text are all that changed: no
  // comparison of the whole text. A log that does not lead to this text is not trusted.
  const bool followed = revision && revision_ && !recentEdits.empty() && recentEdits.back().after == *revision &&
                        applyEdits(recentEdits) && text_.size() == text.size();
  revision_ = revision;
  if (followed) return;
  const qsizetype oldSize = text_.size();
  const qsizetype newSize = text.size();
  const auto* oldData = reinterpret_cast<const char16_t*>(text_.constData());
  const auto* newData = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype shorter = std::min(oldSize, newSize);
  const qsizetype prefix = commonPrefix(oldData, newData, shorter);
  if (prefix == oldSize && oldSize == newSize) return;  // equal contents
  const qsizetype suffix = commonSuffix(oldData, oldSize, newData, newSize, shorter - prefix);
  splice(prefix, oldSize - prefix - suffix, QStringView(text).sliced(prefix, newSize - prefix - suffix));
}

bool JsonTokenIndex::applyEdits(std::span<const JsonTextEdit> edits) {
  // Searched from the newest: an index asked after every keystroke is one edit behind.
  auto first = edits.end();
  for (auto it = edits.end(); it != edits.begin();) {
    --it;
    if (it->before == *revision_) {
      first = it;
      break;
    }
  }
  if (first == edits.end()) return false;
  for (auto it = first; it != edits.end(); ++it) {
    if (it != first && it->before != (it - 1)->after) return false;
    if (it->at < 0 || it->removed < 0 || it->at > text_.size() || it->removed > text_.size() - it->at) return false;
    splice(it->at, it->removed, it->inserted);
  }
  return true;
}

void JsonTokenIndex::rebuild(QStringView text) {
  // A copy of its own, not the caller's, with room to type into.
  QString own;
  own.reserve(roomFor(text.size()));
  own.append(text);
  text_ = std::move(own);
  // Configuration text holds about one token per eight code units; reserving that spares the
  // repeated growth of a large list. The old list's memory is reused for a document of similar
  // size and let go otherwise, so a small document does not hold on to a large one's memory.
  const auto expected = static_cast<std::size_t>(text_.size() / 8);
  if (slots_.capacity() > 2 * expected + 1024) std::vector<Token>().swap(slots_);
  slots_.clear();
  std::vector<Token> list;
  list.swap(slots_);
  list.reserve(static_cast<std::size_t>(roomFor(static_cast<qsizetype>(expected))));
  containers_ = strings_ = 0;
  qsizetype position = 0;
  while (const auto bounds = readJsonToken(text_, position)) {
    list.push_back(tokenFor(*bounds));
    count(list.back(), +1);
    position = bounds->end;
  }
  gapStart_ = list.size();
  list.resize(static_cast<std::size_t>(roomFor(static_cast<qsizetype>(list.size()))));
  gapEnd_ = list.size();
  tailShift_ = 0;
  slots_.swap(list);
  ++structureVersion_;
  retextedToken_.reset();
}

void JsonTokenIndex::splice(qsizetype at, qsizetype removed, QStringView inserted) {
  if (removed == 0 && inserted.isEmpty()) return;
  const qsizetype oldSize = text_.size();
  const qsizetype suffix = oldSize - at - removed;
  const qsizetype delta = inserted.size() - removed;
  // A token is cut by looking at its own code units and the one after it, so every token that
  // ends before the first changed code unit stays as it is.
  const std::size_t keep = firstEndingFrom(at);
  if (keep == 0 && suffix == 0) {
    // Nothing to keep: a first scan, or another document.
    QString text;
    text.reserve(at + inserted.size());
    text.append(QStringView(text_).first(at));
    text.append(inserted);
    rebuild(text);
    return;
  }
  text_.replace(at, removed, inserted.data(), inserted.size());

  // From a token start inside the unchanged tail, where the old scan also started a token, the
  // lexer sees the same code units as before: the old tokens from there on hold, shifted.
  const qsizetype tailStart = text_.size() - suffix;
  const std::size_t oldCount = size();
  std::size_t reuse = keep;
  bool inStep = false;
  std::vector<Token> cut;
  qsizetype position = keep ? token(keep - 1).end : 0;
  while (const auto bounds = readJsonToken(text_, position)) {
    if (bounds->start >= tailStart) {
      const qsizetype oldStart = bounds->start - delta;
      while (reuse < oldCount && token(reuse).start < oldStart) ++reuse;
      if (reuse < oldCount && token(reuse).start == oldStart) {
        inStep = true;
        break;
      }
    }
    cut.push_back(tokenFor(*bounds));
    position = bounds->end;
  }
  if (!inStep) reuse = oldCount;
  noteChange(cut, keep, reuse);
  for (std::size_t i = keep; i < reuse; ++i) count(token(i), -1);
  for (const Token& t : cut) count(t, +1);
  replaceTokens(keep, reuse - keep, cut);
  // The tokens after the gap are the old ones from `reuse` on: all of them move by the edit.
  tailShift_ += delta;
}

std::size_t JsonTokenIndex::firstEndingFrom(qsizetype offset) const {
  // Tokens do not overlap, so their ends ascend.
  std::size_t low = 0;
  std::size_t high = size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (token(middle).end < offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void JsonTokenIndex::moveGap(std::size_t to) {
  // Tokens that cross the gap change how their offsets are kept; the tokens between the old
  // place and the new are all that is touched.
  while (gapStart_ > to) {
    --gapStart_;
    --gapEnd_;
    Token t = slots_[gapStart_];
    t.start -= tailShift_;
    t.end -= tailShift_;
    slots_[gapEnd_] = t;
  }
  while (gapStart_ < to) {
    Token t = slots_[gapEnd_];
    t.start += tailShift_;
    t.end += tailShift_;
    slots_[gapStart_] = t;
    ++gapStart_;
    ++gapEnd_;
  }
}

void JsonTokenIndex::replaceTokens(std::size_t from, std::size_t count, const std::vector<Token>& with) {
  moveGap(from);
  gapEnd_ += count;
  if (gapEnd_ - gapStart_ < with.size()) {
    // A gap too small for what comes in: the list is laid out again with room to spare.
    const std::size_t tail = slots_.size() - gapEnd_;
    const std::size_t room = with.size() + std::max<std::size_t>(1024, size() / 8);
    std::vector<Token> grown(gapStart_ + room + tail);
    std::copy(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(gapStart_), grown.begin());
    std::copy(slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_), slots_.end(),
              grown.begin() + static_cast<std::ptrdiff_t>(gapStart_ + room));
    gapEnd_ = gapStart_ + room;
    slots_.swap(grown);
  }
  std::copy(with.begin(), with.end(), slots_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
  gapStart_ += with.size();
}

void JsonTokenIndex::noteChange(const std::vector<Token>& cut, std::size_t keep, std::size_t reuse) {
  // One token cut again in place of one, of the same kind and flags: only its text changed, as
  // when typing inside a string. A second such token, or anything else, moves the count.
  bool sameShape = cut.size() == 1 && reuse == keep + 1;
  if (sameShape) {
    const Token old = token(keep);
    sameShape = cut[0].kind == old.kind && cut[0].complete == old.complete && cut[0].plain == old.plain &&
                cut[0].hasValue == old.hasValue;
  }
  if (sameShape && (!retextedToken_ || *retextedToken_ == keep)) {
    retextedToken_ = keep;
    ++retextCount_;
    return;
  }
  ++structureVersion_;
  retextedToken_.reset();
}

void JsonTokenIndex::count(const Token& token, int sign) {
  if (token.kind == JsonTokenKind::objectStart || token.kind == JsonTokenKind::arrayStart) {
    containers_ += static_cast<std::size_t>(sign);
  } else if (token.kind == JsonTokenKind::string) {
    strings_ += static_cast<std::size_t>(sign);
  }
}

std::optional<QStringView> JsonTokenIndex::plainValue(std::size_t index) const {
  const Token t = token(index);
  if (t.kind != JsonTokenKind::string || !t.plain) return std::nullopt;
  const qsizetype contentEnd = t.complete ? t.end - 1 : t.end;
  return QStringView(text_).mid(t.start + 1, contentEnd - t.start - 1);
}

std::optional<QString> JsonTokenIndex::value(std::size_t index) const {
  const Token t = token(index);
  if (t.kind != JsonTokenKind::string || !t.hasValue) return std::nullopt;
  if (t.plain) return plainValue(index)->toString();
  return jsonStringTokenValue(text_, {t.kind, t.start, t.end, t.complete, t.plain});
}

std::optional<std::size_t> JsonTokenIndex::stringEndingAt(qsizetype offset) const {
  // Only the token ending at the offset (unterminated) or at the offset + 1 (before its closing
  // quote) can qualify.
  for (std::size_t i = firstEndingFrom(offset); i < size(); ++i) {
    const Token t = token(i);
    if (t.end > offset + 1) break;
    if (t.kind != JsonTokenKind::string || t.start >= offset) continue;
    if (offset == (t.complete ? t.end - 1 : t.end)) return i;
  }
  return std::nullopt;
}

}  // namespace tovik
