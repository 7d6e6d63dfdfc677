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

void JsonTokenIndex::update(const QString& text, std::optional<std::uint64_t> revision) {
  if (revision && revision == revision_) return;
  revision_ = revision;
  const qsizetype oldSize = text_.size();
  const qsizetype newSize = text.size();
  const auto* oldData = reinterpret_cast<const char16_t*>(text_.constData());
  const auto* newData = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype shorter = std::min(oldSize, newSize);
  const qsizetype prefix = commonPrefix(oldData, newData, shorter);
  if (prefix == oldSize && oldSize == newSize) return;  // equal contents
  const qsizetype suffix = commonSuffix(oldData, oldSize, newData, newSize, shorter - prefix);
  rescan(text, prefix, suffix);
}

void JsonTokenIndex::rescan(const QString& text, qsizetype prefix, qsizetype suffix) {
  const qsizetype oldSize = text_.size();
  const qsizetype newSize = text.size();
  const qsizetype delta = newSize - oldSize;
  // A token is cut by looking at its own code units and the one after it, so every token that
  // ends before the first changed code unit stays as it is.
  const auto kept =
      std::partition_point(tokens_.begin(), tokens_.end(), [&](const Token& t) { return t.end < prefix; });
  const std::size_t keep = static_cast<std::size_t>(kept - tokens_.begin());
  qsizetype position = keep ? tokens_[keep - 1].end : 0;
  const bool whole = keep == 0 && suffix == 0;
  if (whole) {
    // A copy of its own, not the caller's, with room to type into: the first edit of a large
    // text would otherwise move all of it to fresh memory.
    QString own;
    own.reserve(newSize + newSize / 8 + 64);
    own.append(text.constData(), newSize);
    text_ = std::move(own);
  } else {
    text_.replace(prefix, oldSize - prefix - suffix, text.constData() + prefix, newSize - prefix - suffix);
  }

  // From a token start inside the unchanged tail, where the old scan also started a token, the
  // lexer sees the same code units as before: the old tokens from there on hold, shifted.
  const qsizetype tailStart = newSize - suffix;
  std::size_t reuse = keep;
  bool inStep = false;
  std::vector<Token> cut;
  if (whole) {
    // Nothing to keep: a first scan, or another document. Configuration text holds about one
    // token per eight code units; reserving that spares the repeated growth of a large list.
    // The old list's memory is reused for a document of similar size and let go otherwise, so
    // a small document does not hold on to a large one's memory.
    const auto expected = static_cast<std::size_t>(newSize / 8);
    if (tokens_.capacity() > 2 * expected + 1024) std::vector<Token>().swap(tokens_);
    tokens_.clear();
    cut.swap(tokens_);
    containers_ = strings_ = 0;
    cut.reserve(expected);
  }
  while (const auto bounds = readJsonToken(text_, position)) {
    if (bounds->start >= tailStart) {
      const qsizetype oldStart = bounds->start - delta;
      while (reuse < tokens_.size() && tokens_[reuse].start < oldStart) ++reuse;
      if (reuse < tokens_.size() && tokens_[reuse].start == oldStart) {
        inStep = true;
        break;
      }
    }
    cut.push_back(tokenFor(*bounds));
    position = bounds->end;
  }
  count(cut.data(), cut.data() + cut.size(), +1);
  if (whole) {
    // Room for the tokens typing adds, so that the first edits do not move the list either.
    if (cut.capacity() < cut.size() + cut.size() / 8 + 64) cut.reserve(cut.size() + cut.size() / 8 + 64);
    tokens_.swap(cut);
    ++structureVersion_;
    retextedToken_.reset();
    return;
  }
  if (!inStep) reuse = tokens_.size();
  noteChange(cut, keep, reuse);
  count(tokens_.data() + keep, tokens_.data() + reuse, -1);

  const std::size_t replaced = reuse - keep;
  if (cut.size() <= replaced) {
    std::copy(cut.begin(), cut.end(), tokens_.begin() + static_cast<std::ptrdiff_t>(keep));
    tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(keep + cut.size()),
                  tokens_.begin() + static_cast<std::ptrdiff_t>(reuse));
  } else {
    std::copy(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(replaced),
              tokens_.begin() + static_cast<std::ptrdiff_t>(keep));
    tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(reuse),
                   cut.begin() + static_cast<std::ptrdiff_t>(replaced), cut.end());
  }
  if (delta != 0) {
    for (std::size_t i = keep + cut.size(); i < tokens_.size(); ++i) {
      tokens_[i].start += delta;
      tokens_[i].end += delta;
    }
  }
}

void JsonTokenIndex::noteChange(const std::vector<Token>& cut, std::size_t keep, std::size_t reuse) {
  // One token cut again in place of one, of the same kind and flags: only its text changed, as
  // when typing inside a string. A second such token, or anything else, moves the count.
  const bool sameShape = cut.size() == 1 && reuse == keep + 1 && cut[0].kind == tokens_[keep].kind &&
                         cut[0].complete == tokens_[keep].complete && cut[0].plain == tokens_[keep].plain &&
                         cut[0].hasValue == tokens_[keep].hasValue;
  if (sameShape && (!retextedToken_ || *retextedToken_ == keep)) {
    retextedToken_ = keep;
    return;
  }
  ++structureVersion_;
  retextedToken_.reset();
}

void JsonTokenIndex::count(const Token* begin, const Token* end, int sign) {
  for (const Token* t = begin; t != end; ++t) {
    if (t->kind == JsonTokenKind::objectStart || t->kind == JsonTokenKind::arrayStart) {
      containers_ += static_cast<std::size_t>(sign);
    } else if (t->kind == JsonTokenKind::string) {
      strings_ += static_cast<std::size_t>(sign);
    }
  }
}

std::optional<QStringView> JsonTokenIndex::plainValue(std::size_t index) const {
  const Token& t = tokens_[index];
  if (t.kind != JsonTokenKind::string || !t.plain) return std::nullopt;
  const qsizetype contentEnd = t.complete ? t.end - 1 : t.end;
  return QStringView(text_).mid(t.start + 1, contentEnd - t.start - 1);
}

std::optional<QString> JsonTokenIndex::value(std::size_t index) const {
  const Token& t = tokens_[index];
  if (t.kind != JsonTokenKind::string || !t.hasValue) return std::nullopt;
  if (t.plain) return plainValue(index)->toString();
  return jsonStringTokenValue(text_, {t.kind, t.start, t.end, t.complete, t.plain});
}

std::optional<std::size_t> JsonTokenIndex::stringEndingAt(qsizetype offset) const {
  // Tokens do not overlap, so their ends ascend: only the token ending at the offset
  // (unterminated) or at the offset + 1 (before its closing quote) can qualify.
  auto it = std::lower_bound(tokens_.begin(), tokens_.end(), offset,
                             [](const Token& t, qsizetype value) { return t.end < value; });
  for (; it != tokens_.end() && it->end <= offset + 1; ++it) {
    if (it->kind != JsonTokenKind::string || it->start >= offset) continue;
    if (offset == (it->complete ? it->end - 1 : it->end)) return static_cast<std::size_t>(it - tokens_.begin());
  }
  return std::nullopt;
}

}  // namespace tovik
