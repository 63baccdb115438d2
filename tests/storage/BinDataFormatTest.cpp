/*
 * Tests pin down EncodeBinData and DecodeBinData, which convert between lists of sections (name,
 * id, parent id) and keys (section id, name, typed value) and the store's binary bytes. Two
 * variants are written and read: RS02 with narrow text, and RS03 with UTF-16 and byte lengths. An
 * older RS01 variant with 16-bit lengths is only read. Small builders make trees, and
 * ExpectSameTree compares decoded content field by field in order. The tests check exact bytes,
 * every type in both variants, progress reports, refusal of every truncation and of corrupt
 * records, with BinFormatError naming the offset and record, writer limits through BinLimitError,
 * counts up to 65535, and renumbering of large ids.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "storage/BinFormat.h"
#include "tests/support/Bytes.h"

namespace dvel {
namespace {

// Takes the section first, in a different order from TrsKeyItem's fields, to read like the on-disk
// record.
TrsKeyItem Key(std::int32_t section, std::u16string name, TrsKeyValue value) {
  return TrsKeyItem{std::move(name), section, std::move(value)};
}
TrsKeyValue Str(std::u16string text) {
  TrsKeyValue v;
  v.KeyType = ktString;
  v.Text = std::move(text);
  return v;
}
// For fixed-size types the value goes through Set into the payload. Text and Bytes stay empty, and
// ExpectSameTree compares them too.
template <typename T>
TrsKeyValue Fixed(std::uint16_t type, T payload) {
  TrsKeyValue v;
  v.KeyType = type;
  v.Set(payload);
  return v;
}

struct Tree {
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  // "db.dat" is only the name that error messages start with.
  std::string Encode(bool unicode) const {
    return EncodeBinData(VectorBinSource(sections, keys), unicode, "db.dat");
  }
};

// Section A, its subsection B, and in B "Data" = "x" and "Modified" = true.
Tree WorkedExample() {
  // Ids 1 and 2, with B's parent 1. The boolean true is written as all bits set.
  return {{{u"A", 1, 0}, {u"B", 2, 1}},
          {Key(2, u"Data", Str(u"x")), Key(2, u"Modified", Fixed<std::uint32_t>(ktBoolean, ~0u))}};
}
const std::string kWorkedExample =
    Hex("52 53 30 32 02 00 02 00"
        " 01 00 00 00 01 41"
        " 02 00 01 00 01 42"
        " 02 00 04 44 61 74 61 01 00 01 00 00 00 78"
        " 02 00 08 4D 6F 64 69 66 69 65 64 07 00 FF FF FF FF");

// One key of every type code, an empty key name, an empty string, a top-level key and an unknown
// type code, in the storage's order.
Tree EveryType() {
  // A buffer with a zero byte and 0xFF, to show that buffers carry raw bytes rather than text.
  TrsKeyValue buffer;
  buffer.KeyType = ktBuffer;
  buffer.Bytes = std::string("\x00\x01\xFF", 3);
  TrsKeyValue unknown;
  unknown.KeyType = 42;
  return {{{u"Notes.sho", 1, 0}, {u"Caf\u00E9 \u20AC", 2, 1}},
          {Key(0, u"Top", Fixed<std::int32_t>(ktInteger, -7)), Key(2, u"", Str(u"")),
           Key(2, u"b", buffer), Key(2, u"c", Fixed<std::int64_t>(ktCurrency, 123456)),
           Key(2, u"d", Fixed<double>(ktDateTime, 46000.25)), Key(2, u"e", TrsKeyValue{}),
           Key(2, u"f", Fixed<double>(ktFloat, 3.5)),
           Key(2, u"i", Fixed<std::int32_t>(ktInteger, 1 << 30)),
           Key(2, u"j", Fixed<std::int64_t>(ktInt64, -(std::int64_t{1} << 40))),
           Key(2, u"p", Fixed<std::uint64_t>(ktPoint, 0xFFFFFFFE00000003ull)),
           Key(2, u"q", Fixed<std::uint32_t>(ktPointer, 0xDEADBEEF)),
           Key(2, u"s", Str(u"r\u00E9sum\u00E9\r\n\u0081")),
           Key(2, u"t", Fixed<std::uint32_t>(ktBoolean, 1)), Key(2, u"z", unknown)}};
}

// Three pages of one template with the same three key names, as a page database holds them: a
// reader takes the names it has met before a shorter way.
Tree ThreePages() {
  // Pages get section ids 2 to 4 under section 1, and each gets the same three key names.
  Tree t{{{u"Notes.sho", 1, 0}, {u"Page 1", 2, 1}, {u"Page 2", 3, 1}, {u"Page 3", 4, 1}}, {}};
  for (std::int32_t page = 2; page <= 4; ++page) {
    // u'0' + page makes the digit of the page's section id, e.g. "text of 3" for id 3.
    t.keys.push_back(Key(page, u"Data", Str(u"text of " + std::u16string(1, u'0' + page))));
    t.keys.push_back(Key(page, u"Key", Str(u"Page")));
    t.keys.push_back(Key(page, u"Modified", Fixed<std::uint32_t>(ktBoolean, 1)));
  }
  return t;
}

// The older variant: narrow texts, 16-bit string and buffer lengths.
const std::string kOlderVariant =
    Hex("52 53 30 31 01 00 02 00"
        " 01 00 00 00 01 41"
        " 01 00 01 53 01 00 02 00 68 69"     // "S" = "hi"
        " 01 00 01 42 02 00 03 00 01 02 03"  // "B" = 01 02 03
    );

// Sizes are asserted before the loops, so a short result stops the test instead of being indexed
// past its end.
void ExpectSameTree(const BinContent& got, const Tree& want) {
  ASSERT_EQ(got.Sections.size(), want.sections.size());
  for (std::size_t i = 0; i < want.sections.size(); ++i) {
    EXPECT_EQ(got.Sections[i].Name, want.sections[i].Name) << i;
    EXPECT_EQ(got.Sections[i].Id, want.sections[i].Id) << i;
    EXPECT_EQ(got.Sections[i].ParentId, want.sections[i].ParentId) << i;
  }
  ASSERT_EQ(got.Keys.size(), want.keys.size());
  for (std::size_t i = 0; i < want.keys.size(); ++i) {
    const TrsKeyItem& g = got.Keys[i];
    const TrsKeyItem& w = want.keys[i];
    EXPECT_EQ(g.Name, w.Name) << i;
    EXPECT_EQ(g.SectionId, w.SectionId) << i;
    EXPECT_EQ(g.Value.KeyType, w.Value.KeyType) << i;
    EXPECT_EQ(g.Value.Payload, w.Value.Payload) << i;
    EXPECT_EQ(g.Value.Text, w.Value.Text) << i;
    EXPECT_EQ(g.Value.Bytes, w.Value.Bytes) << i;
  }
}

// An exact byte match for writing, then a decode of the same bytes checks variant, magic and
// highest id.
TEST(BinFormat, WorkedExampleIsWrittenByteForByteAndReadBack) {
  const std::string bytes = WorkedExample().Encode(false);
  EXPECT_EQ(bytes.size(), 51u);
  EXPECT_EQ(bytes, kWorkedExample);
  const BinContent c = DecodeBinData(bytes, "db.dat");
  EXPECT_EQ(c.Variant, BinVariant::kRs02);
  EXPECT_EQ(c.Magic, "RS02");
  EXPECT_EQ(c.MaxSectionId, 2);
  ExpectSameTree(c, WorkedExample());
}

TEST(BinFormat, EmptyTreeIsTheEightByteFile) {
  // With nothing to write, only the magic and the two zero counts of sections and keys remain.
  EXPECT_EQ(Tree{}.Encode(false), Hex("52 53 30 32 00 00 00 00"));
  EXPECT_EQ(Tree{}.Encode(true), Hex("52 53 30 33 00 00 00 00"));
  const BinContent c = DecodeBinData(Hex("52 53 30 32 00 00 00 00"), "db.dat");
  EXPECT_TRUE(c.Sections.empty());
  EXPECT_TRUE(c.Keys.empty());
  EXPECT_EQ(c.MaxSectionId, 0);
}

TEST(BinFormat, Rs03WritesUtf16WithByteLengths) {
  const std::string bytes = WorkedExample().Encode(true);
  // Lengths count bytes here, so "Data" has length 08 and "Modified" has length 10 in hex.
  EXPECT_EQ(bytes, Hex("52 53 30 33 02 00 02 00"
                       " 01 00 00 00 02 41 00"
                       " 02 00 01 00 02 42 00"
                       " 02 00 08 44 00 61 00 74 00 61 00 01 00 02 00 00 00 78 00"
                       " 02 00 10 4D 00 6F 00 64 00 69 00 66 00 69 00 65 00 64 00"
                       " 07 00 FF FF FF FF"));
}

// Both variants must decode the whole EveryType tree to the same fields.
TEST(BinFormat, EveryTypeSurvivesBothVariants) {
  const Tree tree = EveryType();
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "RS03" : "RS02");
    const BinContent c = DecodeBinData(tree.Encode(unicode), "db.dat");
    EXPECT_EQ(c.Variant, unicode ? BinVariant::kRs03 : BinVariant::kRs02);
    ExpectSameTree(c, tree);
  }
}

TEST(BinFormat, ReadsTheOlderVariantWithShortLengths) {
  const BinContent c = DecodeBinData(kOlderVariant, "old.dat");
  EXPECT_EQ(c.Variant, BinVariant::kOlder16);
  EXPECT_EQ(c.Magic, "RS01");
  ASSERT_EQ(c.Keys.size(), 2u);
  EXPECT_EQ(c.Keys[0].Value.Text, u"hi");
  EXPECT_EQ(c.Keys[1].Value.Bytes, Hex("01 02 03"));
}

// The callback is called once before any record and once after each of the four records, with the
// total fixed at 2 sections plus 2 keys.
TEST(BinFormat, ProgressStartsAtZeroAndCountsEveryRecord) {
  std::vector<int> seen;
  DecodeBinData(kWorkedExample, "db.dat", [&](int done, int total) {
    EXPECT_EQ(total, 4);
    seen.push_back(done);
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Every proper prefix of a valid file is refused, and the error points inside the prefix.
TEST(BinFormat, EveryTruncationIsRefused) {
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"RS02", EveryType().Encode(false)},
               {"RS03", EveryType().Encode(true)},
               {"older", kOlderVariant},
               {"RS02 pages", ThreePages().Encode(false)},
               {"RS03 pages", ThreePages().Encode(true)}};
  for (const auto& f : files) {
    ASSERT_NO_THROW(DecodeBinData(f.bytes, "db.dat")) << f.name;
    for (std::size_t n = 0; n < f.bytes.size(); ++n) {
      SCOPED_TRACE(std::string(f.name) + " cut to " + std::to_string(n));
      try {
        // The string_view prefix shares the full buffer, so no cut is copied.
        DecodeBinData(std::string_view(f.bytes).substr(0, n), "db.dat");
        ADD_FAILURE() << "accepted";
      } catch (const BinFormatError& e) {
        EXPECT_LE(e.offset(), n);
        EXPECT_NE(std::string(e.what()).find("db.dat"), std::string::npos) << e.what();
      }
    }
  }
}

// Offsets in the worked example: sections at 8 and 14, key "Data" at 20 (its string length at
// 29), key "Modified" at 34; the file is 51 bytes.
TEST(BinFormat, CorruptFilesAreRefusedAtTheFaultyRecord) {
  // Overwrites bytes at an offset in a copy of the worked example. The offsets are the ones listed
  // above.
  auto patched = [](std::size_t at, std::string_view with) {
    std::string b = kWorkedExample;
    b.replace(at, with.size(), with);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
    std::size_t offset;
    const char* message;
  } cases[] = {
      {"section count beyond the data", patched(4, Hex("FF FF")), 4, "65535 sections"},
      {"key count one too many", patched(6, Hex("03")), 51, "key record 3 of 3"},
      {"section name beyond the end", patched(12, Hex("C8")), 13, "section name"},
      {"string length beyond the end", patched(29, Hex("FF FF FF 7F")), 29, "past the end"},
      {"negative string length", patched(29, Hex("FF FF FF FF")), 29, "negative"},
      {"section id 0", patched(8, Hex("00")), 8, "id is 0"},
      {"section id used twice", patched(14, Hex("01")), 14, "used twice"},
      {"parent that does not exist", patched(14, Hex("09 00 05")), 14, "parent 5"},
      {"parent with a larger id", patched(8, Hex("05 00 00 00 01 41 02 00 05")), 14, "parent 5"},
      {"key in a section that does not exist", patched(20, Hex("07")), 20, "section id 7"},
      {"bytes after the last key", kWorkedExample + Hex("00"), 51, "1 bytes follow"},
      {"separator in a section name", patched(13, "/"), 8, "holds a"},
      {"separator in a key name", patched(23, "\\"), 20, "holds a"},
      {"child before its parent",
       Hex("52 53 30 32 02 00 00 00 02 00 01 00 01 42 01 00 00 00 01 41"), 8, "parent 1"},
      {"empty section name", Hex("52 53 30 32 01 00 00 00 01 00 00 00 00"), 8, "empty"},
      {"odd UTF-16 name length", Hex("52 53 30 33 01 00 00 00 01 00 00 00 01 41"), 13, "odd"},
      {"odd UTF-16 string length", Hex("52 53 30 33 00 00 01 00 00 00 00 01 00 01 00 00 00 78"), 17,
       "odd"},
      {"older variant: string length beyond the end",
       Hex("52 53 30 31 00 00 01 00 00 00 00 01 00 05 00 41"), 13, "past the end"},
      // Only the whole magic makes a store file; anything else is no empty store.
      {"a picture", Hex("47 49 46 38 39 61 00 00"), 0, "47 49 46 38"},
      {"a picture cut inside the magic", Hex("47 49 46"), 0, "47 49 46"},
      {"a later version", patched(3, "4"), 0, "52 53 30 34"},
      {"a lower-case magic", patched(0, "rs"), 0, "72 73 30 32"},
      // Equal names under one parent (as the store compares them): all but one unreachable.
      {"two sections of one name", patched(14, Hex("02 00 00 00 01 61")), 14,
       "section record 2 of 2: the name \"a\""},
      {"two keys of one name", Hex("52 53 30 32 00 00 02 00 00 00 01 6B 00 00 00 00 01 4B 00 00"),
       14, "key record 2 of 2: the name \"K\""},
      {"two keys of one name apart, in another order",
       Hex("52 53 30 32 00 00 03 00 00 00 01 6B 00 00 00 00 01 6A 00 00 00 00 01 4B 00 00"), 20,
       "key record 3 of 3: the name \"K\""},
  };
  // Every message must start with the file name followed by ": ".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodeBinData(c.bytes, "broken.dat");
      ADD_FAILURE() << "accepted";
    } catch (const BinFormatError& e) {
      EXPECT_EQ(e.offset(), c.offset) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("broken.dat: ", 0), 0u) << e.what();
    }
  }
}

// Names met before are read a shorter way: they read back the same, and a fault in such a
// record is refused as it is in any other, at the record and with the same words.
TEST(BinFormat, RepeatedKeyNamesReadBackAndTheirRecordsAreCheckedAlike) {
  for (const bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "RS03" : "RS02");
    const Tree pages = ThreePages();
    const std::string file = pages.Encode(unicode);
    const BinContent c = DecodeBinData(file, "db.dat");
    ASSERT_EQ(c.Keys.size(), pages.keys.size());
    for (std::size_t i = 0; i < pages.keys.size(); ++i) {
      EXPECT_EQ(c.Keys[i].Name, pages.keys[i].Name);
      EXPECT_EQ(c.Keys[i].SectionId, pages.keys[i].SectionId);
      EXPECT_EQ(c.Keys[i].Value.KeyType, pages.keys[i].Value.KeyType);
      EXPECT_EQ(c.Keys[i].Value.Text, pages.keys[i].Value.Text);
    }
    // The last page's "Data" record: section id, name length, name, type, value length.
    const std::size_t unit = unicode ? 2 : 1;
    const std::string name = unicode ? std::string("D\0a\0t\0a\0", 8) : std::string("Data");
    // The last match is the last page's "Data" name. Three bytes back, over the two-byte section
    // id and the one-byte name length, is the record's start.
    const std::size_t at = file.rfind(name) - 3;
    // Past the name (4 characters of 1 or 2 bytes) and the two-byte type: at + 9 in RS02, at + 13
    // in RS03.
    const std::size_t length_at = at + 3 + 4 * unit + 2;
    auto patched = [&](std::size_t where, std::string_view with) {
      std::string b = file;
      b.replace(where, with.size(), with);
      return b;
    };
    const struct {
      const char* what;
      std::string bytes;
      std::size_t offset;
      const char* message;
    } cases[] = {
        {"a section that does not exist", patched(at, Hex("63 00")), at, "section id 99"},
        {"a value past the end", patched(length_at, Hex("FF FF FF 7F")), length_at, "past the end"},
        {"a negative length", patched(length_at, Hex("FF FF FF FF")), length_at, "negative"},
        {"a record cut inside its type", file.substr(0, at + 3 + 4 * unit + 1), at + 3 + 4 * unit,
         "the key record"},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      try {
        DecodeBinData(k.bytes, "db.dat");
        ADD_FAILURE() << "accepted";
      } catch (const BinFormatError& e) {
        EXPECT_EQ(e.offset(), k.offset) << e.what();
        EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        // Three keys per page for three pages makes nine keys, and the last page's "Data" is the
        // seventh.
        EXPECT_NE(std::string(e.what()).find("key record 7 of 9"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(BinFormat, WriterRefusesWhatTheFormatCannotHold) {
  // The limits fit a name length of at most 255 bytes: 255 narrow characters fit, and 127 UTF-16
  // characters are 254 bytes while 128 would be 256.
  const std::u16string name255(255, u'n');
  const std::u16string name127(127, u'n');
  const struct {
    const char* what;
    Tree tree;
    bool unicode;
    bool refused;
  } cases[] = {
      {"255-character name in RS02", {{{name255, 1, 0}}, {}}, false, false},
      {"256-character name in RS02", {{{name255 + u"n", 1, 0}}, {}}, false, true},
      {"127-character name in RS03", {{}, {Key(0, name127, TrsKeyValue{})}}, true, false},
      {"128-character name in RS03", {{}, {Key(0, name127 + u"n", TrsKeyValue{})}}, true, true},
      {"section name outside Windows-1252 in RS02", {{{u"\u4E2D", 1, 0}}, {}}, false, true},
      {"key name outside Windows-1252 in RS02", {{}, {Key(0, u"\u0100", {})}}, false, true},
      {"string outside Windows-1252 in RS02", {{}, {Key(0, u"k", Str(u"a\u03A9"))}}, false, true},
      {"string outside Windows-1252 in RS03", {{}, {Key(0, u"k", Str(u"a\u03A9"))}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused) {
      try {
        c.tree.Encode(c.unicode);
        ADD_FAILURE() << "written";
      } catch (const BinLimitError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("db.dat: ", 0), 0u) << e.what();
      }
    } else {
      // Every tree the writer accepts must decode back to itself.
      EXPECT_NO_THROW(ExpectSameTree(DecodeBinData(c.tree.Encode(c.unicode), "db.dat"), c.tree));
    }
  }
}

TEST(BinFormat, CountsUpTo65535AndNoFurther) {
  // A chain of sections, and keys "00001" to "65535": no name repeats under one parent.
  Tree tree;
  // Each section is the child of the previous one, so the names repeat without ever sharing a
  // parent.
  for (int i = 1; i <= 65535; ++i) {
    tree.sections.push_back({u"s", i, i - 1});
    std::u16string name = u"00000";
    // Adds digits from the right into "00000". For i = 305, position 4 gets 5, position 3 gets 0,
    // and position 2 gets 3, giving "00305".
    for (int n = i, d = 4; n > 0; n /= 10, --d) name[static_cast<std::size_t>(d)] += n % 10;
    tree.keys.push_back(Key(0, name, {}));
  }
  const BinContent c = DecodeBinData(tree.Encode(false), "db.dat");
  EXPECT_EQ(c.Sections.size(), 65535u);
  EXPECT_EQ(c.Keys.size(), 65535u);
  EXPECT_EQ(c.MaxSectionId, 65535);

  Tree more_keys = tree;
  more_keys.keys.push_back(Key(0, u"k", {}));
  // One more key, or one more section, exceeds 65535, and the writer refuses it.
  EXPECT_THROW(more_keys.Encode(false), BinLimitError);
  Tree more_sections = tree;
  more_sections.sections.push_back({u"s", 65536, 0});
  EXPECT_THROW(more_sections.Encode(false), BinLimitError);
}

TEST(BinFormat, IdsAbove65535AreRenumberedInOrder) {
  // Sorted by parent id, then name; the keys by section id.
  const Tree tree{{{u"A", 70000, 0}, {u"C", 3, 0}, {u"B", 70005, 70000}},
                  {Key(3, u"k", Str(u"in C")), Key(70005, u"k", Str(u"in B"))}};
  // New ids follow ascending old ids: C (3) becomes 1, A (70000) becomes 2, and B (70005) becomes
  // 3. Records are then sorted by parent id and name, so A, C, B, with B's parent rewritten to 2.
  const BinContent c = DecodeBinData(tree.Encode(false), "db.dat");
  ASSERT_EQ(c.Sections.size(), 3u);
  EXPECT_EQ(c.Sections[0].Id, 2);
  EXPECT_EQ(c.Sections[1].Id, 1);
  EXPECT_EQ(c.Sections[2].Id, 3);
  EXPECT_EQ(c.Sections[2].ParentId, 2);
  EXPECT_EQ(c.Keys[0].SectionId, 1);
  EXPECT_EQ(c.Keys[1].SectionId, 3);
  EXPECT_EQ(c.MaxSectionId, 3);
  // Encode works on a const tree and renumbers only in what it writes.
  EXPECT_EQ(tree.sections[0].Id, 70000) << "the tree itself keeps its ids";
}

}  // namespace
}  // namespace dvel
