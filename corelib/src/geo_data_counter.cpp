/*
 * Counts the rules of each list in a protobuf routing-data file and writes the totals as a JSON
 * index in the same directory. The file is loaded whole; an outer reader walks its lists, an inner
 * one walks each list's fields, and rule messages are checked for form without being interpreted.
 * Malformed input throws before the index is touched, and a finished index replaces the old one by
 * rename.
 */
#include "geo_data_counter.h"

#include "core_error.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace tovik::corelib {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 512ull * 1024 * 1024;

// A protobuf wire-format reader over one message's bytes.
class WireReader {
 public:
  explicit WireReader(std::string_view data) : data_(data) {}

  bool atEnd() const { return position_ >= data_.size(); }

  // Seven bits per byte, lowest group first, with the top bit set on each byte but the last: AC 02
  // gives 0x2C + (2 << 7) = 300. The tenth byte is the last one accepted (shift 63), so the shift
  // never reaches the width of the value.
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (position_ >= data_.size()) throw CoreError("malformed routing data: truncated number");
      auto byte = static_cast<unsigned char>(data_[position_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    throw CoreError("malformed routing data: number too long");
  }

  std::string_view bytes() {
    std::uint64_t length = varint();
    // Compared with the bytes that remain, not by adding to the position, because a huge length
    // could wrap the sum and pass.
    if (length > data_.size() - position_) throw CoreError("malformed routing data: truncated field");
    std::string_view out = data_.substr(position_, length);
    position_ += length;
    return out;
  }

  void skip(int wireType) {
    switch (wireType) {
      case 0: varint(); break;
      case 1: advance(8); break;
      case 2: bytes(); break;
      case 5: advance(4); break;
      // Wire types 3 and 4 (groups) end up here too, as do the undefined 6 and 7.
      default: throw CoreError("malformed routing data: unsupported field type");
    }
  }

 private:
  void advance(std::size_t n) {
    if (n > data_.size() - position_) throw CoreError("malformed routing data: truncated field");
    position_ += n;
  }

  std::string_view data_;
  std::size_t position_ = 0;
};

// Checks that a nested message is well-formed wire data.
void checkMessage(std::string_view bytes) {
  WireReader reader(bytes);
  while (!reader.atEnd()) {
    // A key holds the field number above its three low bits, which are the wire type.
    // Length-delimited fields are stepped over as a whole, so only this level of the message is
    // checked.
    std::uint64_t key = reader.varint();
    if ((key >> 3) == 0) throw CoreError("malformed routing data: field number 0");
    reader.skip(static_cast<int>(key & 7));
  }
}

// The name becomes part of a path under the data directory, so separators, colons, control
// characters and the two dot names are refused to keep it a single component. Bytes from 0x80 up
// pass.
bool safeName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace

Json countGeoList(std::string_view data) {
  // A file of many tiny lists would otherwise grow the index far beyond its data (a few bytes
  // of data per list, hundreds of bytes of index): refuse it while counting.
  Json codes = Json::array();
  long long total = 0;
  WireReader list(data);
  while (!list.atEnd()) {
    std::uint64_t key = list.varint();
    if ((key >> 3) == 0) throw CoreError("malformed routing data: field number 0");
    // Field 1 with wire type 2 is (1 << 3) | 2 = 10, a list; any other field is stepped over.
    if (key != ((1u << 3) | 2)) {
      list.skip(static_cast<int>(key & 7));
      continue;
    }
    if (codes.size() >= kMaxGeoLists) throw CoreError("malformed routing data: too many lists");
    WireReader entry(list.bytes());
    std::string code;
    long long rules = 0;
    while (!entry.atEnd()) {
      std::uint64_t field = entry.varint();
      if ((field >> 3) == 0) throw CoreError("malformed routing data: field number 0");
      if (field == ((1u << 3) | 2)) {
        const std::string_view text = entry.bytes();
        if (text.size() > kMaxGeoCodeBytes) throw CoreError("malformed routing data: code too long");
        // A repeated code field replaces the earlier one.
        code = std::string(text);
      } else if (field == ((2u << 3) | 2)) {
        checkMessage(entry.bytes());
        ++rules;
      } else {
        entry.skip(static_cast<int>(field & 7));
      }
    }
    // Checked only after the whole entry is read, since the fields may come in any order.
    if (code.empty()) throw CoreError("malformed routing data: a list without a code");
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    codes.push_back(Json{{"code", code}, {"ruleCount", rules}});
    total += rules;
  }
  if (codes.empty()) throw CoreError("the routing data file holds no lists");
  return Json{{"codes", codes}, {"categoryCount", codes.size()}, {"ruleCount", total}};
}

void countGeoDataFile(const std::string& name, const std::string& geoType, const std::string& datDir) {
  namespace fs = std::filesystem;
  // The type is only checked here; counting is the same for both.
  if (geoType != "domain" && geoType != "ip") throw CoreError("unknown routing data type \"" + geoType + "\"");
  if (!safeName(name)) throw CoreError("invalid routing data file name");
  if (datDir.empty()) throw CoreError("no routing data directory was given");
  const fs::path dataPath = fs::path(datDir) / (name + ".dat");
  std::error_code error;
  if (!fs::is_regular_file(dataPath, error)) throw CoreError("routing data file \"" + name + ".dat\" is unavailable");
  std::uintmax_t size = fs::file_size(dataPath, error);
  // A failed file_size reports through error, so that is tested along with the bounds. The size is
  // settled before the buffer of that length is allocated.
  if (error || size == 0 || size > kMaxFileBytes)
    throw CoreError("routing data file \"" + name + ".dat\" has an invalid size");
  std::ifstream in(dataPath, std::ios::binary);
  std::string data(size, '\0');
  if (!in.read(data.data(), static_cast<std::streamsize>(size))) {
    throw CoreError("routing data file \"" + name + ".dat\" cannot be read");
  }
  Json index = countGeoList(data);
  const fs::path indexPath = fs::path(datDir) / (name + ".json");
  // In the same directory as the index, so the rename stays within one file system and replaces
  // the old index in one step; a reader does not see half an index.
  const fs::path temporary = fs::path(datDir) / ("." + name + ".json.tmp");
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << compactJson(index);
    out.flush();
    // Read after the flush, so a write error held back by buffering is counted. The block then
    // closes the stream before the rename.
    written = static_cast<bool>(out);
  }
  if (written) fs::rename(temporary, indexPath, error);
  if (!written || error) {
    // A part-written file on a full disk would keep it full: it goes on every failure.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw CoreError("cannot write the routing data index");
  }
}

}  // namespace tovik::corelib
