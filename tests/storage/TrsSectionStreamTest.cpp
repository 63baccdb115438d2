/*
 * Checks the byte stream that SectionSaveToStream writes and SectionLoadFromStream reads for one
 * section: its exact layout, a round trip of every key type into another section, and the refusal
 * of cut, oversized or ill-named input. A save writes the subsection and key counts, then each
 * named entry with its type and value. A load replaces what the target section held and leaves the
 * caller's root section as it was, even when it throws.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "storage/TrsStorage.h"

namespace dvel {
namespace {

// Builds raw bytes from ints, so expected streams can hold zeros and values above 127.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(TrsSectionStream, ByteLayoutOfASmallSection) {
  TrsStorage s;
  s.SectionAdd("S/c");
  s.WriteInteger("S/n", 0x01020304);
  s.WriteText("S/t", "hi");
  std::ostringstream out;
  s.SectionSaveToStream("S", out);
  // Counts are four bytes, low byte first, as 0x01020304 shows by coming out as 4, 3, 2, 1; a name
  // is a length byte and then two bytes per character, so "c" becomes 1, 'c', 0.
  const std::string expected =
      Bytes({1, 0, 0, 0, 2, 0, 0, 0})                          // one subsection, two keys
      + Bytes({1, 'c', 0}) + Bytes({0, 0, 0, 0, 0, 0, 0, 0})   // "c", empty
      + Bytes({1, 'n', 0, 3, 0, 4, 3, 2, 1})                   // "n", ktInteger
      + Bytes({1, 't', 0, 1, 0, 4, 0, 0, 0, 'h', 0, 'i', 0});  // "t", ktString, 4 bytes
  EXPECT_EQ(out.str(), expected);

  std::ostringstream none;
  s.SectionSaveToStream("/", none);  // separators only: names no section
  s.SectionSaveToStream("missing", none);
  // Neither an unnamed section nor an absent one writes any byte.
  EXPECT_TRUE(none.str().empty());
}

TEST(TrsSectionStream, RoundTripOfEveryTypeIntoAnotherSection) {
  TrsStorage s;
  s.WriteText("src/sub/deep/t", "text \xE9");
  s.WriteBuffer("src/b", "\x00\x01\x02", 3);
  s.WriteInteger("src/i", -5);
  s.WriteFloat("src/f", 2.5);
  s.WriteCurrency("src/c", {12345});
  s.WriteDateTime("src/d", 45000.25);
  s.WriteBoolean("src/bo", true);
  s.WritePoint("src/p", {3, -4});
  s.WriteInt64("src/i64", -(std::int64_t{1} << 40));
  s.WritePointer("src/ptr", 77);
  s.WriteText("src/e", "");
  s.SetKeyType("src/e", ktEmpty);
  std::stringstream stream;
  // With a leading separator the path still names the top-level section, just as the plain "S" did
  // above.
  s.SectionSaveToStream("/src", stream);

  s.WriteText("dst/old", "goes");
  // Moving the root first shows that the absolute paths below ignore it and that the load leaves
  // it as it was set.
  s.SetRootSection("elsewhere");
  // The load replaces what dst held, so old is gone, and the nested subsections are created again.
  s.SectionLoadFromStream("/dst", stream);
  EXPECT_EQ(s.RootSection(), u"elsewhere");
  EXPECT_FALSE(s.KeyExist("/dst/old"));
  EXPECT_EQ(s.ReadText("/dst/sub/deep/t", ""), "text \xE9");
  char buf[3];
  EXPECT_EQ(s.ReadBuffer("/dst/b", buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(s.ReadInteger("/dst/i", 0), -5);
  EXPECT_EQ(s.ReadFloat("/dst/f", 0), 2.5);
  EXPECT_EQ(s.ReadCurrency("/dst/c", {}).Scaled, 12345);
  EXPECT_EQ(s.ReadDateTime("/dst/d", 0), 45000.25);
  EXPECT_TRUE(s.ReadBoolean("/dst/bo", false));
  EXPECT_EQ(s.ReadPoint("/dst/p"), (TrsPoint{3, -4}));
  EXPECT_EQ(s.ReadInt64("/dst/i64", 0), -(std::int64_t{1} << 40));
  EXPECT_EQ(s.ReadPointer("/dst/ptr", 0), 77u);
  EXPECT_EQ(s.GetKeyType("/dst/e"), ktEmpty);

  // An empty stream only clears.
  std::istringstream empty;
  s.SectionLoadFromStream("/dst", empty);
  EXPECT_TRUE(s.SectionExist("/dst"));
  EXPECT_FALSE(s.KeyExist("/dst/i"));
}

TEST(TrsSectionStream, DamagedStreamsAreRefusedAndTheRootRestored) {
  TrsStorage s;
  s.WriteText("src/k", "value");
  std::ostringstream out;
  s.SectionSaveToStream("src", out);
  const std::string good = out.str();
  s.SetRootSection("r");
  // Every proper prefix of a valid stream must throw; a cut of 0 is left out because an empty
  // stream is valid and only clears.
  for (std::size_t cut = 1; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::istringstream in(good.substr(0, cut));
    EXPECT_THROW(s.SectionLoadFromStream("/dst", in), TrsException);
    EXPECT_EQ(s.RootSection(), u"r");
  }
  // A huge count or length fails at the end of the data instead of allocating it.
  std::istringstream huge(Bytes({0, 0, 0, 0, 1, 0, 0, 0, 1, 'k', 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7E}));
  EXPECT_THROW(s.SectionLoadFromStream("/dst", huge), TrsException);
  // A subsection whose one-character name is a separator is refused.
  std::istringstream separator(Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, '/', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_THROW(s.SectionLoadFromStream("/dst", separator), TrsException);
}

TEST(TrsSectionStream, NamesLongerThanTheLengthByteAreRefusedBeforeWriting) {
  TrsStorage s;
  // 256 characters is one more than the one-byte name length can hold, and the save throws before
  // it writes any byte.
  s.WriteText("src/" + std::string(256, 'n'), "v");
  std::ostringstream out;
  EXPECT_THROW(s.SectionSaveToStream("src", out), TrsException);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace dvel
