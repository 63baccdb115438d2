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

bool HasSeparator(std::u16string_view name) {
  for (char16_t c : name)
    if (c == u'/' || c == u'\\') return true;
  return false;
}

// The code page as two tables, so that names and strings are converted inline while reading
// and writing, without a call and a temporary string per text. Built from rsUtils' mapping.
struct CodePageTable {
  char16_t toWide[256];
  std::int16_t toNarrow[65536];  // -1: no byte
};

const CodePageTable& CodePage() {
  static const CodePageTable* table = [] {
    auto* t = new CodePageTable;
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
    const std::u16string wide = NarrowToWide(all);
    std::fill(std::begin(t->toNarrow), std::end(t->toNarrow), std::int16_t{-1});
    for (std::size_t i = 0; i < 256; ++i) {
      t->toWide[i] = wide[i];
      t->toNarrow[wide[i]] = static_cast<std::int16_t>(i);
    }
    return t;
  }();
  return *table;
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
      : b_(bytes), file_(file), toWide_(CodePage().toWide) {}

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
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(b_[pos_ + static_cast<std::size_t>(i)]);
    pos_ += 4;
    return static_cast<std::int32_t>(v);
  }
  std::string_view Take(std::size_t n, const char* field) {
    Need(n, field);
    std::string_view s = b_.substr(pos_, n);
    pos_ += n;
    return s;
  }

  // A text of `n` bytes: narrow bytes, or UTF-16LE code units (then `n` must be even).
  std::u16string Text(std::size_t n, bool wide, const char* field) {
    const std::size_t at = pos_;
    std::string_view raw = Take(n, field);
    if (!wide) {
      std::u16string s(n, u'\0');
      char16_t* out = s.data();
      const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
      for (std::size_t i = 0; i < n; ++i) out[i] = toWide_[in[i]];
      return s;
    }
    if (n % 2 != 0)
      Fail(at, std::string("the ") + field + " has an odd length of " + std::to_string(n) +
                   " bytes in UTF-16 text");
    std::u16string s(n / 2, u'\0');
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                   (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return s;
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
    const std::int16_t* toNarrow = CodePage().toNarrow;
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
  IdMap(const BinSource& source, const std::filesystem::path& file) : file_(file) {
    const int n = source.SectionCount();
    bool fits = true;
    for (int i = 0; i < n && fits; ++i) {
      const std::int32_t id = source.Section(i).Id;
      fits = id >= 1 && id <= kMaxCount;
    }
    if (fits) return;
    ids_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ids_.push_back(source.Section(i).Id);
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
    const int c = CompareNames(items[i - 1].Name, items[i].Name);
    if (c == 0) refuse(i - 1);
    in_order_ = in_order_ && c < 0;
  }
  bool InOrder() const { return in_order_; }

 private:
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
    return CompareNames(items[x].Name, items[y].Name) < 0;
  });
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::size_t x = order[i - 1], y = order[i];
    if (owner_of(items[x]) == owner_of(items[y]) && CompareNames(items[x].Name, items[y].Name) == 0)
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

BinContent DecodeBinData(std::string_view bytes, const std::filesystem::path& file,
                         const BinProgress& progress) {
  Reader r(bytes, file);
  BinContent c;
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

  // Which ids the sections read so far carry; ids are 16-bit in the file.
  std::vector<bool> known(65536, false);
  // `later` repeats the name of `earlier`, both indexes in file order; `at` is where `later`
  // starts.
  auto refuse_name = [&](const char* record, const std::u16string& name, std::size_t earlier,
                         std::size_t later, std::size_t at, const char* owner, int count) {
    r.EnterRecord(record, static_cast<int>(later), count);
    r.Fail(at, "the name " + Quoted(name) + " is already that of " + record + " " +
                   std::to_string(earlier + 1) + " " + owner);
  };
  auto parent_of = [](const TrsSectionItem& s) { return s.ParentId; };
  auto section_of = [](const TrsKeyItem& k) { return k.SectionId; };
  NameOrder section_order, key_order;
  c.Sections.resize(static_cast<std::size_t>(section_count));
  for (int i = 0; i < section_count; ++i) {
    r.EnterRecord("section record", i, section_count);
    const std::size_t at = r.pos();
    TrsSectionItem& s = c.Sections[static_cast<std::size_t>(i)];
    s.Id = r.U16("the section record");
    s.ParentId = r.U16("the section record");
    const std::size_t name_bytes = r.U8("the section record");
    s.Name = r.Text(name_bytes, wide, "section name");
    if (s.Id == 0) r.Fail(at, "the section id is 0");
    if (known[static_cast<std::size_t>(s.Id)])
      r.Fail(at, "the section id " + std::to_string(s.Id) + " is used twice");
    if (s.ParentId != 0 && (s.ParentId >= s.Id || !known[static_cast<std::size_t>(s.ParentId)]))
      r.Fail(at, "the section " + std::to_string(s.Id) + " names the parent " +
                     std::to_string(s.ParentId) +
                     ", which is no earlier section with a smaller id");
    if (s.Name.empty()) r.Fail(at, "the section name is empty");
    if (HasSeparator(s.Name))
      r.Fail(at, "the section name " + Quoted(s.Name) + " holds a \"/\" or \"\\\"");
    section_order.Next(c.Sections, static_cast<std::size_t>(i), parent_of, [&](std::size_t e) {
      refuse_name("section record", s.Name, e, static_cast<std::size_t>(i), at,
                  "under the same parent", section_count);
    });
    known[static_cast<std::size_t>(s.Id)] = true;
    c.MaxSectionId = std::max(c.MaxSectionId, s.Id);
    if (progress) progress(++done, total);
  }

  c.Keys.resize(static_cast<std::size_t>(key_count));
  for (int i = 0; i < key_count; ++i) {
    r.EnterRecord("key record", i, key_count);
    const std::size_t at = r.pos();
    TrsKeyItem& k = c.Keys[static_cast<std::size_t>(i)];
    k.SectionId = r.U16("the key record");
    if (k.SectionId != 0 && !known[static_cast<std::size_t>(k.SectionId)])
      r.Fail(at, "the key belongs to the section id " + std::to_string(k.SectionId) +
                     ", which the file does not hold");
    const std::size_t name_bytes = r.U8("the key record");
    k.Name = r.Text(name_bytes, wide, "key name");
    if (HasSeparator(k.Name))
      r.Fail(at, "the key name " + Quoted(k.Name) + " holds a \"/\" or \"\\\"");
    TrsKeyValue& v = k.Value;
    v.KeyType = r.U16("the key record");
    if (v.KeyType == ktString || v.KeyType == ktBuffer) {
      const std::size_t len_at = r.pos();
      std::int64_t n = long_lengths ? r.I32("the value length") : r.U16("the value length");
      if (n < 0) r.Fail(len_at, "the value length " + std::to_string(n) + " is negative");
      if (static_cast<std::uint64_t>(n) > r.left())
        r.Fail(len_at, "the value length " + std::to_string(n) +
                           " runs past the end of the file (" + std::to_string(r.left()) +
                           " bytes left)");
      if (v.KeyType == ktString)
        v.Text = r.Text(static_cast<std::size_t>(n), wide, "string value");
      else
        v.Bytes = std::string(r.Take(static_cast<std::size_t>(n), "buffer value"));
    } else if (const std::size_t n = FixedPayloadSize(v.KeyType); n > 0) {
      std::memcpy(&v.Payload, r.Take(n, "the value").data(), n);
    }
    key_order.Next(c.Keys, static_cast<std::size_t>(i), section_of, [&](std::size_t e) {
      refuse_name("key record", k.Name, e, static_cast<std::size_t>(i), at, "in the same section",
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
    if (const auto d = SortedDuplicate(c.Sections, parent_of))
      refuse_name("section record", c.Sections[d->second].Name, d->first, d->second,
                  RecordStart(bytes, long_lengths, section_count, false, d->second),
                  "under the same parent", section_count);
  }
  if (!key_order.InOrder()) {
    if (const auto d = SortedDuplicate(c.Keys, section_of))
      refuse_name("key record", c.Keys[d->second].Name, d->first, d->second,
                  RecordStart(bytes, long_lengths, section_count, true, d->second),
                  "in the same section", key_count);
  }
  c.InOrder = section_order.InOrder() && key_order.InOrder();
  return c;
}

std::string EncodeBinData(const BinSource& source, bool unicode, const std::filesystem::path& file,
                          const BinProgress& progress) {
  const int section_count = source.SectionCount();
  const int key_count = source.KeyCount();
  if (section_count > kMaxCount)
    throw BinLimitError(file, "the tree holds " + std::to_string(section_count) +
                                  " sections; the file holds at most 65535");
  if (key_count > kMaxCount)
    throw BinLimitError(file, "the tree holds " + std::to_string(key_count) +
                                  " keys; the file holds at most 65535");
  const IdMap id_of(source, file);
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

  // The exact size, so that the output is allocated once.
  const std::size_t char_bytes = unicode ? 2 : 1;
  std::size_t size = kHeaderSize;
  for (int i = 0; i < section_count; ++i)
    size += kMinSectionRecord + char_bytes * source.Section(i).Name.size();
  for (int i = 0; i < key_count; ++i) {
    const TrsKeyItem& k = source.Key(i);
    size += kMinKeyRecord + char_bytes * k.Name.size();
    if (k.Value.KeyType == ktString)
      size += 4 + char_bytes * k.Value.Text.size();
    else if (k.Value.KeyType == ktBuffer)
      size += 4 + k.Value.Bytes.size();
    else
      size += FixedPayloadSize(k.Value.KeyType);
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
    const TrsSectionItem& s = source.Section(i);
    const auto describe = [&] { return "section " + Quoted(s.Name); };
    check_name(s.Name, describe);
    w.U16(id_of(s.Id, describe));
    w.U16(id_of(s.ParentId, describe));
    if (unicode) {
      w.U8(static_cast<std::uint8_t>(2 * s.Name.size()));
      w.Wide(s.Name);
    } else {
      w.U8(static_cast<std::uint8_t>(s.Name.size()));
      put_narrow(w, s.Name, describe);
    }
    if (progress) progress(++done, total);
  }

  for (int i = 0; i < key_count; ++i) {
    const TrsKeyItem& k = source.Key(i);
    const auto describe = [&] {
      return "key " + Quoted(k.Name) + " of section id " + std::to_string(k.SectionId);
    };
    check_name(k.Name, describe);
    w.U16(id_of(k.SectionId, describe));
    if (unicode) {
      w.U8(static_cast<std::uint8_t>(2 * k.Name.size()));
      w.Wide(k.Name);
    } else {
      w.U8(static_cast<std::uint8_t>(k.Name.size()));
      put_narrow(w, k.Name, describe);
    }
    const TrsKeyValue& v = k.Value;
    w.U16(v.KeyType);
    if (v.KeyType == ktString) {
      if (unicode) {
        if (2 * static_cast<std::int64_t>(v.Text.size()) > kMaxValueBytes)
          throw BinLimitError(file, describe() + ": the text is too long for the file");
        w.I32(static_cast<std::int32_t>(2 * v.Text.size()));
        w.Wide(v.Text);
      } else {
        if (static_cast<std::int64_t>(v.Text.size()) > kMaxValueBytes)
          throw BinLimitError(file, describe() + ": the text is too long for the file");
        w.I32(static_cast<std::int32_t>(v.Text.size()));
        put_narrow(w, v.Text, describe);
      }
    } else if (v.KeyType == ktBuffer) {
      if (static_cast<std::int64_t>(v.Bytes.size()) > kMaxValueBytes)
        throw BinLimitError(file, describe() + ": the buffer is too long for the file");
      w.I32(static_cast<std::int32_t>(v.Bytes.size()));
      w.Bytes(v.Bytes.data(), v.Bytes.size());
    } else if (const std::size_t n = FixedPayloadSize(v.KeyType); n > 0) {
      w.Bytes(&v.Payload, n);
    }
    if (progress) progress(++done, total);
  }
  return out;
}

}  // namespace dvel
