/*
 * Converts bridge values to bytes and back. Writer and Reader mirror each other: a value is a type
 * byte followed by its content, and lists, maps and records recurse through value() for their
 * parts. Both count alignment from the start of the message, so one object handles one whole
 * message from its first byte. A new enumeration or record needs a tag, a Writer overload and a
 * Reader case, and for a record the field order must agree on both sides.
 */
#include "core/bridge/native/bridge_codec.h"

#include <cstring>

#include "core/errors/errors.h"

namespace tovik {

namespace {

// These numbers are the wire format, so changing one breaks the exchange with the other side.
// Writer does not produce kInt32 or the typed number lists, but Reader accepts them. A number
// without an entry, such as 5, is rejected as an unknown type.
enum Tag : unsigned char {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
  kVpnStatus = 129,
  kPermissionKind = 130,
  kPermissionState = 131,
  kCommandState = 132,
  kLaunchState = 133,
  kAutomationSettings = 134,
  kBackupLocation = 135,
  kAppleCapabilities = 136,
  kLaunchResult = 137,
  kPermissionResult = 138,
  kCommandResult = 139,
  kAppInfo = 140,
};

// ---- writing

class Writer {
 public:
  // Must start empty, because align() measures padding from the beginning of this buffer.
  QByteArray bytes;

  void byte(unsigned char b) { bytes.append(char(b)); }
  template <typename T>
  void raw(T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);  // host order (little endian)
  }
  // Writes a length in the shortest of three forms. 253 is the single byte 253; 300 is 254
  // followed by the bytes 44 and 1; 70000 is 255 followed by four bytes. First bytes 254 and 255
  // are therefore markers and never lengths.
  void size(std::size_t n) {
    if (n < 254) {
      byte(static_cast<unsigned char>(n));
    } else if (n <= 0xffff) {
      byte(254);
      raw(static_cast<std::uint16_t>(n));
    } else {
      byte(255);
      raw(static_cast<std::uint32_t>(n));
    }
  }
  // Pads with zeros up to the next multiple. A double at the start of a message has its tag at
  // offset 0, seven zeros, and its data at offset 8.
  void align(int alignment) {
    while (bytes.size() % alignment != 0) byte(0);
  }

  // Picks the write overload for the type currently held. Containers call back into value(), so
  // each element carries its own type byte.
  void value(const BridgeValue& v) {
    std::visit([this](const auto& x) { write(x); }, v.value);
  }

 private:
  void write(std::monostate) { byte(kNull); }
  void write(bool b) { byte(b ? kTrue : kFalse); }
  // Unlike a double, an integer follows its tag without padding, and Reader relies on that.
  void write(std::int64_t n) {
    byte(kInt64);
    raw(n);
  }
  void write(double d) {
    byte(kFloat64);
    align(8);
    raw(d);
  }
  void write(const std::string& s) {
    byte(kString);
    // The length counts bytes, not characters, so text with multi-byte characters has a larger
    // number here than its visible length.
    size(s.size());
    bytes.append(s.data(), qsizetype(s.size()));
  }
  void write(const QByteArray& b) {
    byte(kUint8List);
    size(std::size_t(b.size()));
    bytes.append(b);
  }
  void write(const BridgeList& list) {
    byte(kList);
    size(list.size());
    for (const auto& item : list) value(item);
  }
  void write(const BridgeMap& map) {
    byte(kMap);
    size(map.size());
    // Pairs are written in the order they are held, each key directly before its value, with no
    // sorting or check for duplicate keys.
    for (const auto& [k, v] : map) {
      value(k);
      value(v);
    }
  }
  // The index is written as a full integer value with its own tag: an enumerator with value 3
  // becomes 129 for VpnStatus, then 4, then 3 in eight bytes. Changing enumerator values therefore
  // changes the wire format.
  template <typename E>
  requires std::is_enum_v<E>
  void write(E e) {
    byte(enumTag(e));
    write(std::int64_t(static_cast<int>(e)));
  }
  // Text, byte arrays, lists and maps are classes too, but their non-template overloads win for an
  // exact match, so only the records arrive here. A record without a recordTag and a fields
  // overload does not compile.
  template <typename R>
  requires std::is_class_v<R>
  void write(const R& record) {
    byte(recordTag(record));
    write(fields(record));
  }

  static unsigned char enumTag(VpnStatus) { return kVpnStatus; }
  static unsigned char enumTag(PlatformPermissionKind) { return kPermissionKind; }
  static unsigned char enumTag(PlatformPermissionState) { return kPermissionState; }
  static unsigned char enumTag(NativeVpnCommandState) { return kCommandState; }
  static unsigned char enumTag(NativeLaunchAtLoginState) { return kLaunchState; }
  static unsigned char recordTag(const AndroidAutomationSettings&) { return kAutomationSettings; }
  static unsigned char recordTag(const BackupLocation&) { return kBackupLocation; }
  static unsigned char recordTag(const AppleVpnCapabilities&) { return kAppleCapabilities; }
  static unsigned char recordTag(const NativeLaunchAtLoginResult&) { return kLaunchResult; }
  static unsigned char recordTag(const PlatformPermissionResult&) { return kPermissionResult; }
  static unsigned char recordTag(const NativeVpnCommandResult&) { return kCommandResult; }
  static unsigned char recordTag(const AndroidAppInfo&) { return kAppInfo; }

  // An absent field is written as null rather than left out, which keeps the fields after it at
  // their expected positions.
  template <typename T>
  static BridgeValue opt(const std::optional<T>& v) {
    return v ? BridgeValue(*v) : BridgeValue();
  }
  // The order in each of these lists is what Reader's field indexes refer to, so reordering one
  // side alone would mix up fields.
  static BridgeList fields(const AndroidAutomationSettings& r) { return {r.enabled, opt(r.token)}; }
  static BridgeList fields(const BackupLocation& r) { return {r.identifier, r.label}; }
  static BridgeList fields(const AppleVpnCapabilities& r) { return {r.serviceExclusions, r.deviceCommunication}; }
  static BridgeList fields(const NativeLaunchAtLoginResult& r) { return {r.state, opt(r.message)}; }
  static BridgeList fields(const PlatformPermissionResult& r) { return {r.kind, r.state, opt(r.message)}; }
  static BridgeList fields(const NativeVpnCommandResult& r) {
    return {r.state, opt(r.status), opt(r.permission), opt(r.message)};
  }
  static BridgeList fields(const AndroidAppInfo& r) { return {r.name, r.packageName}; }
};

// ---- reading

[[noreturn]] void bad(const std::string& what) { throw FormatError("Invalid bridge message: " + what); }

// Field readers of the record decoders: a required field must be present with its type.
template <typename T>
T required(const BridgeList& fields, std::size_t index, const char* name) {
  if (index < fields.size())
    if (const T* v = fields[index].get<T>()) return *v;
  bad(std::string("field ") + name + " is missing or of the wrong type");
}
// Accepts a list that ends before this field, so a field added at the end of a record can still be
// read from a shorter message. A value that is present but of another type fails and is not
// treated as absent.
template <typename T>
std::optional<T> optional(const BridgeList& fields, std::size_t index, const char* name) {
  if (index >= fields.size() || fields[index].isNull()) return std::nullopt;
  if (const T* v = fields[index].get<T>()) return *v;
  bad(std::string("field ") + name + " is of the wrong type");
}

// Bridge messages nest a few levels at most (a record holding a record); a message that nests
// deeper is hostile, and decoding (or later destroying) it recursively would exhaust the stack.
constexpr int kMaxDepth = 32;

// Walks over the bytes once, front to back. It keeps a reference, so the array must outlive the
// reader.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

  BridgeValue value() {
    // Thirty-two levels pass and the thirty-third fails. A record uses one level for itself and
    // one for its field list: a permission inside a command result reaches level six at the index
    // of its kind.
    if (depth_ >= kMaxDepth) bad("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    ++depth_;
    // Lowers the depth on return and on a throw alike, so sibling elements do not add up as if
    // they were nested.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    return valueAt();
  }

  bool atEnd() const { return pos_ == bytes_.size(); }

 private:
  BridgeValue valueAt() {
    const unsigned char tag = byte();
    switch (tag) {
      case kNull: return {};
      case kTrue: return true;
      case kFalse: return false;
      // Widened to 64 bits, so users of decoded values need to look for only one integer type.
      case kInt32: return std::int64_t(raw<std::int32_t>());
      case kInt64: return raw<std::int64_t>();
      case kFloat64: align(8); return raw<double>();
      case kString: {
        // The length is read first because both arguments need it. take() checks it against the
        // remaining bytes before the text is built, so an oversized length fails without a large
        // allocation.
        const std::size_t n = size();
        return std::string(take(n), n);
      }
      case kUint8List: {
        const std::size_t n = size();
        return QByteArray(take(n), qsizetype(n));
      }
      case kInt32List: return numbers<std::int32_t>(4);
      case kInt64List: return numbers<std::int64_t>(8);
      case kFloat64List: return numbers<double>(8);
      case kFloat32List: return numbers<float>(4);
      case kList: {
        const std::size_t n = size();
        BridgeList list;
        // The list grows element by element instead of reserving n. Each element takes at least
        // one byte, so a false count ends in "truncated" once the data runs out.
        for (std::size_t i = 0; i < n; ++i) list.push_back(value());
        return list;
      }
      case kMap: {
        const std::size_t n = size();
        BridgeMap map;
        for (std::size_t i = 0; i < n; ++i) {
          // The key is read in its own statement because the order in which function arguments are
          // evaluated is unspecified; two value() calls in one argument list could swap key and
          // value.
          BridgeValue k = value();
          map.emplace_back(std::move(k), value());
        }
        return map;
      }
      case kVpnStatus: return enumValue<VpnStatus>();
      case kPermissionKind: return enumValue<PlatformPermissionKind>();
      case kPermissionState: return enumValue<PlatformPermissionState>();
      case kCommandState: return enumValue<NativeVpnCommandState>();
      case kLaunchState: return enumValue<NativeLaunchAtLoginState>();
      case kAutomationSettings: {
        const BridgeList f = recordFields();
        // Braced initialisers are evaluated left to right, so the first bad field is the one
        // reported. Here and in the other records, extra fields beyond the known ones are ignored.
        return AndroidAutomationSettings{required<bool>(f, 0, "enabled"), optional<std::string>(f, 1, "token")};
      }
      case kBackupLocation: {
        const BridgeList f = recordFields();
        return BackupLocation{required<std::string>(f, 0, "identifier"), required<std::string>(f, 1, "label")};
      }
      case kAppleCapabilities: {
        const BridgeList f = recordFields();
        return AppleVpnCapabilities{required<bool>(f, 0, "serviceExclusions"),
                                    required<bool>(f, 1, "deviceCommunication")};
      }
      case kLaunchResult: {
        const BridgeList f = recordFields();
        return NativeLaunchAtLoginResult{required<NativeLaunchAtLoginState>(f, 0, "state"),
                                         optional<std::string>(f, 1, "message")};
      }
      case kPermissionResult: {
        const BridgeList f = recordFields();
        return PlatformPermissionResult{required<PlatformPermissionKind>(f, 0, "kind"),
                                        required<PlatformPermissionState>(f, 1, "state"),
                                        optional<std::string>(f, 2, "message")};
      }
      case kCommandResult: {
        const BridgeList f = recordFields();
        return NativeVpnCommandResult{
            required<NativeVpnCommandState>(f, 0, "state"), optional<VpnStatus>(f, 1, "status"),
            optional<PlatformPermissionResult>(f, 2, "permission"), optional<std::string>(f, 3, "message")};
      }
      case kAppInfo: {
        const BridgeList f = recordFields();
        return AndroidAppInfo{required<std::string>(f, 0, "name"), required<std::string>(f, 1, "packageName")};
      }
      default: bad("unknown type " + std::to_string(tag));
    }
  }

  unsigned char byte() { return static_cast<unsigned char>(*take(1)); }
  // Every read and skip passes through here, which makes this the single bounds check. The
  // position moves only after the check, and the returned pointer refers into the message itself.
  const char* take(std::size_t n) {
    if (n > std::size_t(bytes_.size() - pos_)) bad("truncated");
    const char* p = bytes_.constData() + pos_;
    pos_ += qsizetype(n);
    return p;
  }
  template <typename T>
  T raw() {
    T value;
    // Copied instead of read through a cast pointer, because integers in the message may lie at
    // unaligned addresses.
    std::memcpy(&value, take(sizeof value), sizeof value);
    return value;
  }
  std::size_t size() {
    const unsigned char first = byte();
    if (first < 254) return first;
    if (first == 254) return raw<std::uint16_t>();
    return raw<std::uint32_t>();
  }
  // At position 9 with alignment 8 it skips 7 bytes, to 16. The padding must be present, but its
  // content is not checked.
  void align(int alignment) {
    const qsizetype mod = pos_ % alignment;
    if (mod != 0) take(std::size_t(alignment - mod));
  }
  template <typename T>
  BridgeList numbers(int alignment) {
    const std::size_t n = size();
    // Padding follows the count and is consumed even when the count is zero. The result is an
    // ordinary list, so encoding it again gives kList instead of the typed form.
    align(alignment);
    BridgeList list;
    for (std::size_t i = 0; i < n; ++i) {
      const T v = raw<T>();
      if constexpr (std::is_floating_point_v<T>) {
        list.push_back(double(v));
      } else {
        list.push_back(std::int64_t(v));
      }
    }
    return list;
  }
  template <typename E>
  BridgeValue enumValue() {
    // Reading the index as a whole value accepts both integer widths. A null index gives a null
    // value, which an optional field reads as absent and a required one rejects.
    const BridgeValue index = value();
    if (index.isNull()) return {};
    const std::int64_t* n = index.get<std::int64_t>();
    if (!n) bad("enumeration index is not an integer");
    const auto e = enumFromIndex<E>(*n);
    if (!e) bad("enumeration index out of range");
    return *e;
  }
  BridgeList recordFields() {
    BridgeValue fields = value();
    const BridgeList* list = fields.get<BridgeList>();
    if (!list) bad("record fields are not a list");
    // Returns a copy, since the list belongs to the local value that ends with this call.
    return *list;
  }

  const QByteArray& bytes_;
  qsizetype pos_ = 0;
  int depth_ = 0;
};

}  // namespace

QByteArray BridgeCodec::encode(const BridgeValue& value) {
  Writer writer;
  writer.value(value);
  return writer.bytes;
}

BridgeValue BridgeCodec::decode(const QByteArray& bytes) {
  Reader reader(bytes);
  BridgeValue value = reader.value();
  // The message must hold exactly one value. Empty input is not null either: it fails as
  // truncated, while null is the single byte 0.
  if (!reader.atEnd()) bad("trailing bytes");
  return value;
}

// Builds text for error messages, not for parsing back: strings are not quoted, so a list of 1,
// "a" and null reads "[1, a, null]", and byte arrays show only their length.
std::string describe(const BridgeValue& value) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<T, QByteArray>) {
          return "bytes(" + std::to_string(x.size()) + ")";
        } else if constexpr (std::is_same_v<T, BridgeList>) {
          std::string out = "[";
          for (std::size_t i = 0; i < x.size(); ++i) out += (i ? ", " : "") + describe(x[i]);
          return out + "]";
        } else if constexpr (std::is_same_v<T, BridgeMap>) {
          std::string out = "{";
          for (std::size_t i = 0; i < x.size(); ++i)
            out += (i ? ", " : "") + describe(x[i].first) + ": " + describe(x[i].second);
          return out + "}";
        } else if constexpr (std::is_enum_v<T>) {
          return enumText(x);
        } else {
          return toString(x);
        }
      },
      value.value);
}

}  // namespace tovik
