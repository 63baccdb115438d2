#include "storage/BinFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "storage/rsUtils.h"

namespace dvel {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMinSectionRecord = 5;  // id, parent id, name length
constexpr std::size_t kMinKeyRecord = 5;      // section id, name length, type
constexpr int kMaxCount = kBinMaxCount;
constexpr std::int64_t kMaxValueBytes = std::numeric_limits<std::int32_t>::max();

// Whether a name as the file holds it has a "/" or "\\": the code page maps no other byte to
// either character, and in UTF-16LE text both are one code unit with a zero high byte.
bool RawHasSeparator(std::string_view raw, bool wide) {
  if (!wide)
    return std::memchr(raw.data(), '/', raw.size()) != nullptr ||
           std::memchr(raw.data(), '\\', raw.size()) != nullptr;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    const char c = raw[i];
    if ((c == '/' || c == '\\') && raw[i + 1] == 0) return true;
  }
  return false;
}

// The magics a reader accepts: the older variant is "RS01".
constexpr std::string_view kMagicRs02 = "RS02";
constexpr std::string_view kMagicRs03 = "RS03";
constexpr std::string_view kMagicOlder = "RS01";

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::string Quoted(std::u16string_view name) {
  std::string q(1, '"');
  q += WideToDisplayUtf8(name);
  q += '"';
  return q;
}

// Reads within [0, bytes.size()) only. What the current record is, is kept as cheap numbers and
// turned into words only when a check fails.
class Reader {
 public:
  Reader(std::string_view bytes, const std::filesystem::path& file)
      : b_(bytes), file_(file), toWide_(NarrowToWideTable()) {}

  void EnterRecord(const char* kind, int index, int total) {
    kind_ = kind;
    index_ = index;
    total_ = total;
  }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return b_.size() - pos_; }

  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    throw BinFormatError(file_, at, Where() + what);
  }

  void Need(std::size_t n, const char* field) const {
    if (left() < n) [[unlikely]]
      FailShort(n, field);
  }
  std::uint8_t U8(const char* field) {
    Need(1, field);
    return static_cast<std::uint8_t>(b_[pos_++]);
  }
  std::uint16_t U16(const char* field) {
    Need(2, field);
    const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
    pos_ += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::int32_t I32(const char* field) {
    Need(4, field);
    const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + pos_);
    const std::uint32_t v =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  // The bytes from the position on, and a move past `n` of them (REQUIRES: n <= left()), for a
  // record read whole by the caller.
  const unsigned char* Here() const {
    return reinterpret_cast<const unsigned char*>(b_.data()) + pos_;
  }
  void Skip(std::size_t n) { pos_ += n; }
  std::string_view Take(std::size_t n, const char* field) {
    Need(n, field);
    std::string_view s = b_.substr(pos_, n);
    pos_ += n;
    return s;
  }

  // A text of `n` bytes as it lies in the file: narrow bytes, or UTF-16LE code units (then `n`
  // must be even).
  std::string_view RawText(std::size_t n, bool wide, const char* field) {
    const std::size_t at = pos_;
    std::string_view raw = Take(n, field);
    if (wide && n % 2 != 0)
      Fail(at, std::string("the ") + field + " has an odd length of " + std::to_string(n) +
                   " bytes in UTF-16 text");
    return raw;
  }
  // The raw text of a name converted into `out` (room for its characters).
  void Widen(std::string_view raw, bool wide, char16_t* out) const {
    const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
    if (!wide) {
      for (std::size_t i = 0; i < raw.size(); ++i) out[i] = toWide_[in[i]];
      return;
    }
    for (std::size_t i = 0; i < raw.size() / 2; ++i)
      out[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  }

 private:
  [[noreturn, gnu::noinline]] void FailShort(std::size_t n, const char* field) const {
    Fail(pos_, std::string("the file ends inside ") + field + " (" + std::to_string(n) +
                   " bytes needed, " + std::to_string(left()) + " left)");
  }
  std::string Where() const {
    if (kind_ == nullptr) return "";
    return std::string(kind_) + " " + std::to_string(index_ + 1) + " of " + std::to_string(total_) +
           ": ";
  }

  std::string_view b_;
  const std::filesystem::path& file_;
  std::size_t pos_ = 0;
  const char* kind_ = nullptr;
  int index_ = 0;
  int total_ = 0;
  const char16_t* toWide_;
};

// Appends little-endian numbers and raw bytes to the output.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out_.append(b, 2);
  }
  void I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
    out_.append(b, 4);
  }
  void Bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  // Appends the Windows-1252 bytes of `s`; false (nothing appended) when a character has none.
  bool Narrow(std::u16string_view s) {
    // Inline, without a call and a temporary string per text.
    const std::int16_t* toNarrow = WideToNarrowTable();
    const std::size_t at = out_.size();
    out_.resize(at + s.size());
    char* p = out_.data() + at;
    for (char16_t c : s) {
      const std::int16_t b = toNarrow[c];
      if (b < 0) {
        out_.resize(at);
        return false;
      }
      *p++ = static_cast<char>(b);
    }
    return true;
  }
  void Wide(std::u16string_view s) {
    const std::size_t at = out_.size();
    out_.resize(at + 2 * s.size());
    char* p = out_.data() + at;
    for (char16_t c : s) {
      *p++ = static_cast<char>(c & 0xFF);
      *p++ = static_cast<char>(c >> 8);
    }
  }

 private:
  std::string& out_;
};

// Maps the storage's section ids to the ids written. Identity unless an id does not fit 16 bits;
// then every id becomes its rank among all ids (1, 2, ...), which keeps the order of ids and so
// the sort order of both arrays and every parent's id below its children's.
class IdMap {
 public:
  IdMap(const TrsTree& tree, const std::filesystem::path& file) : file_(file) {
    const int n = tree.SectionCount();
    bool fits = true;
    for (int i = 0; i < n && fits; ++i) {
      const std::int32_t id = tree.SectionRecord(i).id;
      fits = id >= 1 && id <= kMaxCount;
    }
    if (fits) return;
    ids_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ids_.push_back(tree.SectionRecord(i).id);
    std::sort(ids_.begin(), ids_.end());
    renumber_ = true;
  }

  // `describe` names the entry that refers to `id`, for the message.
  template <typename Describe>
  std::uint16_t operator()(std::int32_t id, const Describe& describe) const {
    if (id == 0 || (!renumber_ && id > 0 && id <= kMaxCount)) return static_cast<std::uint16_t>(id);
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id)
      throw BinLimitError(file_, describe() + " refers to the section id " + std::to_string(id) +
                                     ", which the tree does not hold");
    return static_cast<std::uint16_t>(it - ids_.begin() + 1);
  }

 private:
  const std::filesystem::path& file_;
  std::vector<std::int32_t> ids_;
  bool renumber_ = false;
};

// Names are compared with their neighbours in the store's order (owner, then name) as the records
// are read: a file written in that order needs neither sorting nor a second pass. Two entries of
// one owner (a section's subsections, or its keys) whose names compare equal are refused, since
// all but one would be unreachable.
class NameOrder {
 public:
  // Compares the entry just read with the one before; `refuse` is called with the index of the
  // earlier one for an equal name.
  template <typename Item, typename OwnerOf, typename Refuse>
  void Next(const std::vector<Item>& items, std::size_t i, OwnerOf owner_of, Refuse refuse) {
    if (i == 0) return;
    const int a = owner_of(items[i - 1]), b = owner_of(items[i]);
    if (a != b) {
      in_order_ = in_order_ && a < b;
      return;
    }
    const int c = Compare(items[i - 1], items[i]);
    if (c == 0) refuse(i - 1);
    in_order_ = in_order_ && c < 0;
  }
  bool InOrder() const { return in_order_; }

 private:
  // Key names are kept once (the reader interns them), so the same two neighbours recur on
  // every page: their order is remembered by where the names lie.
  template <typename Item>
  int Compare(const Item& a, const Item& b) {
    for (int n = 1, i = last_; n <= filled_; ++n) {
      if (++i == filled_) i = 0;
      const Known& k = known_[i];
      if (k.a == a.name && k.b == b.name) {
        last_ = i;
        return k.result;
      }
    }
    const int c = CompareNames(a.Name(), b.Name());
    known_[next_] = {a.name, b.name, c};
    last_ = next_;
    next_ = (next_ + 1) % kKnown;
    filled_ = std::max(filled_, next_ == 0 ? kKnown : next_);
    return c;
  }
  struct Known {
    const char16_t* a = nullptr;
    const char16_t* b = nullptr;
    int result = 0;
  };
  static constexpr int kKnown = 8;
  Known known_[kKnown];
  int next_ = 0;
  int last_ = 0;  // the pairs come round in the same order: look after the last one first
  int filled_ = 0;
  bool in_order_ = true;
};

// For a file in another order: the first pair (earlier, later in the file) of entries of one
// owner with equal names, found by sorting; none when there is none.
template <typename Item, typename OwnerOf>
std::optional<std::pair<std::size_t, std::size_t>> SortedDuplicate(const std::vector<Item>& items,
                                                                   OwnerOf owner_of) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const int a = owner_of(items[x]), b = owner_of(items[y]);
    if (a != b) return a < b;
    return CompareNames(items[x].Name(), items[y].Name()) < 0;
  });
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::size_t x = order[i - 1], y = order[i];
    if (owner_of(items[x]) == owner_of(items[y]) &&
        CompareNames(items[x].Name(), items[y].Name()) == 0)
      return std::make_pair(std::min(x, y), std::max(x, y));
  }
  return std::nullopt;
}

// Where a record starts, in a file whose records all decoded: the sizes of the records before it.
std::size_t RecordStart(std::string_view bytes, bool long_lengths, int section_count, bool key,
                        std::size_t index) {
  auto byte = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]));
  };
  std::size_t pos = kHeaderSize;
  for (std::size_t i = 0; i < static_cast<std::size_t>(section_count); ++i) {
    if (!key && i == index) return pos;
    pos += kMinSectionRecord + byte(pos + 4);
  }
  for (std::size_t i = 0; i < index; ++i) {
    pos += 3 + byte(pos + 2);  // section id, name length, name
    const std::size_t type = byte(pos) | byte(pos + 1) << 8;
    pos += 2;
    if (type == ktString || type == ktBuffer) {
      std::size_t n = byte(pos) | byte(pos + 1) << 8;
      if (long_lengths) n |= byte(pos + 2) << 16 | byte(pos + 3) << 24;
      pos += (long_lengths ? 4 : 2) + n;
    } else {
      pos += FixedPayloadSize(static_cast<std::uint16_t>(type));
    }
  }
  return pos;
}

}  // namespace

BinFormatError::BinFormatError(const std::filesystem::path& file, std::size_t offset,
                               const std::string& what)
    : FileError(file, what + " (at offset " + std::to_string(offset) + ")"), offset_(offset) {}

BinTree DecodeBinTree(std::string owned, const std::filesystem::path& file,
                      const BinProgress& progress) {
  BinTree c;
  TrsTree& tree = c.Tree;
  const std::size_t size = owned.size();
  // The file's bytes stay where they are; the entries refer into them.
  const std::string_view bytes(size == 0 ? nullptr : tree.AdoptBytes(std::move(owned)), size);
  Reader r(bytes, file);
  // A file that is not a store must never pass for an empty one (and be saved over).
  const std::string_view magic = bytes.substr(0, 4);
  if (!kMagicRs02.starts_with(magic) && !kMagicRs03.starts_with(magic) &&
      !kMagicOlder.starts_with(magic))
    r.Fail(0, "not a record store file: it starts with the bytes " + HexBytes(magic) +
                  ", where \"RS02\", \"RS03\" or \"RS01\" belongs");
  if (bytes.size() < kHeaderSize)
    r.Fail(bytes.size(), "the file ends inside its " + std::to_string(kHeaderSize) +
                             "-byte header (" + std::to_string(bytes.size()) + " bytes)");
  c.Magic = std::string(r.Take(4, "magic"));
  const bool wide = c.Magic == kMagicRs03;
  const bool long_lengths = c.Magic == kMagicRs02 || wide;
  c.Variant = wide ? BinVariant::kRs03 : long_lengths ? BinVariant::kRs02 : BinVariant::kOlder16;

  const int section_count = r.U16("header");
  const int key_count = r.U16("header");
  // Reject impossible counts before reserving room for them.
  const std::size_t least = static_cast<std::size_t>(section_count) * kMinSectionRecord +
                            static_cast<std::size_t>(key_count) * kMinKeyRecord;
  if (least > r.left())
    r.Fail(4, "the header announces " + std::to_string(section_count) + " sections and " +
                  std::to_string(key_count) + " keys, which need at least " +
                  std::to_string(least) + " bytes, but only " + std::to_string(r.left()) +
                  " follow");

  const int total = section_count + key_count;
  int done = 0;
  if (progress) progress(done, total);

  // A name converted into the tree's name arena; `intern` keeps a name that repeats once (the
  // five key names of every page), found by its bytes as the file has them.
  struct Seen {
    std::string_view raw;
    const char16_t* name = nullptr;
  };
  constexpr int kSeen = 8;
  Seen seen[kSeen];
  int seen_next = 0;
  int seen_filled = 0;
  int seen_last = 0;  // the names of a page's keys come round in the same order: look there first
  // `fresh`: the name was not met before (a name met before passed every check already).
  auto name_of = [&](std::string_view raw, bool intern, std::uint32_t& length,
                     bool& fresh) -> const char16_t* {
    length = static_cast<std::uint32_t>(wide ? raw.size() / 2 : raw.size());
    fresh = true;
    if (length == 0) return nullptr;
    if (intern) {
      for (int n = 1, i = seen_last; n <= seen_filled; ++n) {
        if (++i == seen_filled) i = 0;
        if (seen[i].raw == raw) {
          seen_last = i;
          fresh = false;
          return seen[i].name;
        }
      }
    }
    char16_t* out = tree.NameRoom(length);
    r.Widen(raw, wide, out);
    if (intern) {
      seen[seen_next] = {raw, out};
      seen_last = seen_next;
      seen_next = (seen_next + 1) % kSeen;
      seen_filled = std::max(seen_filled, seen_next == 0 ? kSeen : seen_next);
    }
    return out;
  };

  // Which ids the sections read so far carry; ids are 16-bit in the file.
  std::vector<std::uint8_t> known(65536, 0);  // bytes: read for every key, a bit costs more
  // `later` repeats the name of `earlier`, both indexes in file order; `at` is where `later`
  // starts.
  auto refuse_name = [&](const char* record, std::u16string_view name, std::size_t earlier,
                         std::size_t later, std::size_t at, const char* owner, int count) {
    r.EnterRecord(record, static_cast<int>(later), count);
    r.Fail(at, "the name " + Quoted(name) + " is already that of " + record + " " +
                   std::to_string(earlier + 1) + " " + owner);
  };
  auto parent_of = [](const TrsTree::SectionRec& s) { return s.parentId; };
  auto section_of = [](const TrsTree::KeyRec& k) { return k.sectionId; };
  NameOrder section_order, key_order;
  tree.ReserveRecords(section_count, key_count);
  std::vector<TrsTree::SectionRec>& sections = tree.SectionRecords();
  std::vector<TrsTree::KeyRec>& keys = tree.KeyRecords();
  for (int i = 0; i < section_count; ++i) {
    r.EnterRecord("section record", i, section_count);
    const std::size_t at = r.pos();
    TrsTree::SectionRec s;
    s.id = r.U16("the section record");
    s.parentId = r.U16("the section record");
    const std::size_t name_bytes = r.U8("the section record");
    const std::string_view raw_name = r.RawText(name_bytes, wide, "section name");
    bool fresh = true;
    s.name = name_of(raw_name, false, s.nameSize, fresh);
    if (s.id == 0) r.Fail(at, "the section id is 0");
    if (known[static_cast<std::size_t>(s.id)])
      r.Fail(at, "the section id " + std::to_string(s.id) + " is used twice");
    if (s.parentId != 0 && (s.parentId >= s.id || !known[static_cast<std::size_t>(s.parentId)]))
      r.Fail(at, "the section " + std::to_string(s.id) + " names the parent " +
                     std::to_string(s.parentId) +
                     ", which is no earlier section with a smaller id");
    if (s.nameSize == 0) r.Fail(at, "the section name is empty");
    if (RawHasSeparator(raw_name, wide))
      r.Fail(at, "the section name " + Quoted(s.Name()) + " holds a \"/\" or \"\\\"");
    sections.push_back(s);
    section_order.Next(sections, static_cast<std::size_t>(i), parent_of, [&](std::size_t e) {
      refuse_name("section record", s.Name(), e, static_cast<std::size_t>(i), at,
                  "under the same parent", section_count);
    });
    known[static_cast<std::size_t>(s.id)] = 1;
    c.MaxSectionId = std::max(c.MaxSectionId, static_cast<int>(s.id));
    if (progress) progress(++done, total);
  }

  // The common key record, read in one piece: a known section, a name met just before in the
  // same turn (so already checked), a value that lies whole in the file. Anything else, and every
  // fault, goes the careful way below, which names what is wrong.
  const std::uint8_t* const known_ids = known.data();
  const std::size_t length_bytes = long_lengths ? 4 : 2;
  auto fast_key = [&](TrsTree::KeyRec& k) -> bool {
    const std::size_t left = r.left();
    if (seen_filled == 0 || left < kMinKeyRecord) return false;
    const unsigned char* p = r.Here();
    const int section = p[0] | p[1] << 8;
    const std::size_t name_bytes = p[2];
    if ((section != 0 && known_ids[section] == 0) || left < kMinKeyRecord + name_bytes)
      return false;
    const int next = seen_last + 1 == seen_filled ? 0 : seen_last + 1;
    const Seen& name = seen[next];
    if (name.raw.size() != name_bytes || std::memcmp(name.raw.data(), p + 3, name_bytes) != 0)
      return false;
    std::size_t at = 3 + name_bytes;
    const auto type = static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
    at += 2;
    if (type == ktString || type == ktBuffer) {
      if (left - at < length_bytes) return false;
      std::uint32_t n = p[at] | static_cast<std::uint32_t>(p[at + 1]) << 8;
      if (long_lengths)
        n |= static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3])
                                                               << 24;
      at += length_bytes;
      if (n > left - at || n > static_cast<std::uint32_t>(kMaxValueBytes)) return false;
      if (type == ktString && wide && n % 2 != 0) return false;
      if (n > 0) {
        k.data = reinterpret_cast<const char*>(p + at);
        k.size = n;
        k.form = type == ktBuffer ? TrsTree::Form::kBytes
                 : wide           ? TrsTree::Form::kWide
                                  : TrsTree::Form::kNarrow;
      }
      at += n;
    } else if (const std::size_t n = FixedPayloadSize(type); n > 0) {
      if (left - at < n) return false;
      std::memcpy(&k.payload, p + at, n);
      at += n;
    }
    k.sectionId = section;
    k.name = name.name;
    k.nameSize = static_cast<std::uint32_t>(wide ? name_bytes / 2 : name_bytes);
    k.type = type;
    seen_last = next;
    r.Skip(at);
    return true;
  };

  for (int i = 0; i < key_count; ++i) {
    const std::size_t at = r.pos();
    TrsTree::KeyRec k;
    if (fast_key(k)) {
      keys.push_back(k);
      key_order.Next(keys, static_cast<std::size_t>(i), section_of, [&](std::size_t e) {
        refuse_name("key record", k.Name(), e, static_cast<std::size_t>(i), at,
                    "in the same section", key_count);
      });
      if (progress) progress(++done, total);
      continue;
    }
    r.EnterRecord("key record", i, key_count);
    k.sectionId = r.U16("the key record");
    if (k.sectionId != 0 && !known[static_cast<std::size_t>(k.sectionId)])
      r.Fail(at, "the key belongs to the section id " + std::to_string(k.sectionId) +
                     ", which the file does not hold");
    const std::size_t name_bytes = r.U8("the key record");
    const std::string_view raw_name = r.RawText(name_bytes, wide, "key name");
    bool fresh = true;
    k.name = name_of(raw_name, true, k.nameSize, fresh);
    if (fresh && RawHasSeparator(raw_name, wide))
      r.Fail(at, "the key name " + Quoted(k.Name()) + " holds a \"/\" or \"\\\"");
    k.type = r.U16("the key record");
    if (k.type == ktString || k.type == ktBuffer) {
      const std::size_t len_at = r.pos();
      std::int64_t n = long_lengths ? r.I32("the value length") : r.U16("the value length");
      if (n < 0) r.Fail(len_at, "the value length " + std::to_string(n) + " is negative");
      if (static_cast<std::uint64_t>(n) > r.left())
        r.Fail(len_at, "the value length " + std::to_string(n) +
                           " runs past the end of the file (" + std::to_string(r.left()) +
                           " bytes left)");
      const std::string_view raw =
          k.type == ktString ? r.RawText(static_cast<std::size_t>(n), wide, "string value")
                             : r.Take(static_cast<std::size_t>(n), "buffer value");
      if (n > 0) {
        k.data = raw.data();
        k.size = static_cast<std::uint32_t>(n);
        k.form = k.type == ktBuffer ? TrsTree::Form::kBytes
                 : wide             ? TrsTree::Form::kWide
                                    : TrsTree::Form::kNarrow;
      }
    } else if (const std::size_t n = FixedPayloadSize(k.type); n > 0) {
      std::memcpy(&k.payload, r.Take(n, "the value").data(), n);
    }
    keys.push_back(k);
    key_order.Next(keys, static_cast<std::size_t>(i), section_of, [&](std::size_t e) {
      refuse_name("key record", k.Name(), e, static_cast<std::size_t>(i), at, "in the same section",
                  key_count);
    });
    if (progress) progress(++done, total);
  }

  if (r.left() != 0) {
    r.EnterRecord(nullptr, 0, 0);
    r.Fail(r.pos(), std::to_string(r.left()) + " bytes follow the last key record");
  }
  // A file in another order (written under another collation) may hold equal names apart.
  if (!section_order.InOrder()) {
    if (const auto d = SortedDuplicate(sections, parent_of))
      refuse_name("section record", sections[d->second].Name(), d->first, d->second,
                  RecordStart(bytes, long_lengths, section_count, false, d->second),
                  "under the same parent", section_count);
  }
  if (!key_order.InOrder()) {
    if (const auto d = SortedDuplicate(keys, section_of))
      refuse_name("key record", keys[d->second].Name(), d->first, d->second,
                  RecordStart(bytes, long_lengths, section_count, true, d->second),
                  "in the same section", key_count);
  }
  c.InOrder = section_order.InOrder() && key_order.InOrder();
  return c;
}

BinContent DecodeBinData(std::string_view bytes, const std::filesystem::path& file,
                         const BinProgress& progress) {
  const BinTree t = DecodeBinTree(std::string(bytes), file, progress);
  BinContent c;
  c.Variant = t.Variant;
  c.Magic = t.Magic;
  c.MaxSectionId = t.MaxSectionId;
  c.InOrder = t.InOrder;
  c.Sections.reserve(static_cast<std::size_t>(t.Tree.SectionCount()));
  for (int i = 0; i < t.Tree.SectionCount(); ++i) c.Sections.push_back(t.Tree.SectionItem(i));
  c.Keys.reserve(static_cast<std::size_t>(t.Tree.KeyCount()));
  for (int i = 0; i < t.Tree.KeyCount(); ++i) c.Keys.push_back(t.Tree.KeyItem(i));
  return c;
}

std::string EncodeBinData(const TrsTree& tree, bool unicode, const std::filesystem::path& file,
                          const BinProgress& progress) {
  using Form = TrsTree::Form;
  const int section_count = tree.SectionCount();
  const int key_count = tree.KeyCount();
  if (section_count > kMaxCount)
    throw BinLimitError(file, "the tree holds " + std::to_string(section_count) +
                                  " sections; the file holds at most 65535");
  if (key_count > kMaxCount)
    throw BinLimitError(file, "the tree holds " + std::to_string(key_count) +
                                  " keys; the file holds at most 65535");
  const IdMap id_of(tree, file);
  const std::size_t max_name_chars = unicode ? 127 : 255;

  // Appends the narrow form of a text, or throws an error naming what holds it.
  auto put_narrow = [&](Writer& w, std::u16string_view text, const auto& describe) {
    if (w.Narrow(text)) return;
    try {
      WideToNarrow(text);  // gives the message that says which character
    } catch (const CodePageError& e) {
      throw BinLimitError(file, describe() + ": " + e.what() + " (save as RS03 to keep it)");
    }
    throw BinLimitError(file, describe() + ": the text has no Windows-1252 form");
  };
  auto check_name = [&](std::u16string_view name, const auto& describe) {
    if (name.size() > max_name_chars)
      throw BinLimitError(file, describe() + ": the name has " + std::to_string(name.size()) +
                                    " characters; the file holds at most " +
                                    std::to_string(max_name_chars));
  };
  // The characters of a stored text.
  auto text_chars = [](const TrsTree::KeyRec& k) -> std::size_t {
    return k.form == Form::kNarrow ? k.size : k.form == Form::kWide ? k.size / 2 : 0;
  };
  auto wide_text = [](const TrsTree::KeyRec& k) {
    std::u16string t(k.size / 2, u'\0');
    std::memcpy(t.data(), k.data, t.size() * 2);
    return t;
  };

  // The exact size, so that the output is allocated once.
  const std::size_t char_bytes = unicode ? 2 : 1;
  std::size_t size = kHeaderSize;
  for (int i = 0; i < section_count; ++i)
    size += kMinSectionRecord + char_bytes * tree.SectionRecord(i).nameSize;
  for (int i = 0; i < key_count; ++i) {
    const TrsTree::KeyRec& k = tree.KeyRecord(i);
    size += kMinKeyRecord + char_bytes * k.nameSize;
    if (k.type == ktString)
      size += 4 + char_bytes * text_chars(k);
    else if (k.type == ktBuffer)
      size += 4 + (k.form == Form::kBytes ? k.size : 0);
    else
      size += FixedPayloadSize(k.type);
  }
  std::string out;
  out.reserve(size);
  Writer w(out);
  w.Bytes(unicode ? "RS03" : "RS02", 4);
  w.U16(static_cast<std::uint16_t>(section_count));
  w.U16(static_cast<std::uint16_t>(key_count));

  const int total = section_count + key_count;
  int done = 0;
  if (progress) progress(done, total);

  for (int i = 0; i < section_count; ++i) {
    const TrsTree::SectionRec& s = tree.SectionRecord(i);
    const std::u16string_view name = s.Name();
    const auto describe = [&] { return "section " + Quoted(name); };
    check_name(name, describe);
    w.U16(id_of(s.id, describe));
    w.U16(id_of(s.parentId, describe));
    if (unicode) {
      w.U8(static_cast<std::uint8_t>(2 * name.size()));
      w.Wide(name);
    } else {
      w.U8(static_cast<std::uint8_t>(name.size()));
      put_narrow(w, name, describe);
    }
    if (progress) progress(++done, total);
  }

  for (int i = 0; i < key_count; ++i) {
    const TrsTree::KeyRec& k = tree.KeyRecord(i);
    const std::u16string_view name = k.Name();
    const auto describe = [&] {
      return "key " + Quoted(name) + " of section id " + std::to_string(k.sectionId);
    };
    check_name(name, describe);
    w.U16(id_of(k.sectionId, describe));
    if (unicode) {
      w.U8(static_cast<std::uint8_t>(2 * name.size()));
      w.Wide(name);
    } else {
      w.U8(static_cast<std::uint8_t>(name.size()));
      put_narrow(w, name, describe);
    }
    w.U16(k.type);
    if (k.type == ktString) {
      const std::size_t chars = text_chars(k);
      if (static_cast<std::int64_t>(char_bytes * chars) > kMaxValueBytes)
        throw BinLimitError(file, describe() + ": the text is too long for the file");
      w.I32(static_cast<std::int32_t>(char_bytes * chars));
      if ((k.form == Form::kNarrow && !unicode) || (k.form == Form::kWide && unicode)) {
        w.Bytes(k.data, k.size);  // held as the file holds it (wide texts little-endian already)
      } else if (k.form == Form::kNarrow) {
        w.Wide(NarrowToWide(std::string_view(k.data, k.size)));
      } else if (k.form == Form::kWide) {
        put_narrow(w, wide_text(k), describe);
      }
    } else if (k.type == ktBuffer) {
      const std::size_t n = k.form == Form::kBytes ? k.size : 0;
      if (static_cast<std::int64_t>(n) > kMaxValueBytes)
        throw BinLimitError(file, describe() + ": the buffer is too long for the file");
      w.I32(static_cast<std::int32_t>(n));
      if (n > 0) w.Bytes(k.data, n);
    } else if (const std::size_t n = FixedPayloadSize(k.type); n > 0) {
      w.Bytes(&k.payload, n);
    }
    if (progress) progress(++done, total);
  }
  return out;
}

}  // namespace dvel
