/*
 * Tests HandheldProperties, the fixed 1468-byte settings record. Four fields are read from fixed
 * offsets: three as zero-terminated UTF-16LE text and one as a 32-bit integer. Every other byte is
 * kept as read, setters change only their own field, and short input is padded with zeros to
 * kSize.
 */
#include "device/link/HandheldProperties.h"

#include <gtest/gtest.h>

namespace dvel {
namespace {

TEST(HandheldPropertiesTest, ReadsTheFourFieldsAndCarriesEveryOtherByte) {
  std::string bytes(HandheldProperties::kSize, '\0');
  // The i*13+1 pattern fills every byte, so any byte the class alters or drops shows up in the
  // Bytes() comparisons.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
  // "\SD" at 512, "\D" at 768, password units 0xE1 0x62 at 1280, PasswordEnabled 1 at 1340.
  const std::string program("\\\0S\0D\0\0\0", 8);
  const std::string data("\\\0D\0\0\0", 6);
  const std::string password("\xE1\0b\0\0\0", 6);
  bytes.replace(512, program.size(), program);
  bytes.replace(768, data.size(), data);
  bytes.replace(1280, password.size(), password);
  // PasswordEnabled is four little-endian bytes at 1340, here the value 1.
  bytes.replace(1340, 4, std::string("\1\0\0\0", 4));

  HandheldProperties p = HandheldProperties::FromBytes(bytes);
  EXPECT_EQ(p.ProgramPrefix(), u"\\SD");
  EXPECT_EQ(p.DataPrefix(), u"\\D");
  EXPECT_EQ(p.HandheldPassword(), (std::u16string{0xE1, u'b'}));
  EXPECT_EQ(p.PasswordEnabled(), 1);
  EXPECT_EQ(p.Bytes(), bytes);

  p.SetDataPrefix(u"\\Other");
  p.SetPasswordEnabled(2);
  EXPECT_EQ(p.DataPrefix(), u"\\Other");
  EXPECT_EQ(p.PasswordEnabled(), 2);
  // The data prefix starts at 768 and the flag ends at 1344, so the bytes before 768 and from 1344
  // on must stay as they were.
  EXPECT_EQ(p.Bytes().substr(0, 768), std::string_view(bytes).substr(0, 768));
  EXPECT_EQ(p.Bytes().substr(1344), std::string_view(bytes).substr(1344));
}

TEST(HandheldPropertiesTest, AShortFileLeavesTheRestZero) {
  // 1339 bytes stop one short of the flag at 1340, so the flag reads 0 while byte 1338 keeps its
  // value.
  const HandheldProperties p = HandheldProperties::FromBytes(std::string(1339, '\x01'));
  EXPECT_EQ(p.PasswordEnabled(), 0);
  EXPECT_EQ(p.Bytes().size(), HandheldProperties::kSize);
  EXPECT_EQ(p.Bytes()[1338], '\x01');
  EXPECT_EQ(p.Bytes()[1339], '\0');
  EXPECT_EQ(HandheldProperties::FromBytes(std::string(2000, 'x')).Bytes().size(), 1468u);
}

TEST(HandheldPropertiesTest, FieldsWithoutATerminatorEndAtTheirField) {
  std::string bytes(HandheldProperties::kSize, 'A');  // no zero anywhere
  const HandheldProperties p = HandheldProperties::FromBytes(bytes);
  // With no zero present, the program prefix runs its full 128 units (256 bytes from 512, up to
  // the data prefix at 768) and the password its 30 units.
  EXPECT_EQ(p.ProgramPrefix().size(), 128u);
  EXPECT_EQ(p.HandheldPassword().size(), 30u);
  HandheldProperties q;
  // A setter keeps room for the terminator: 30 units throw Error, 29 fit.
  EXPECT_THROW(q.SetHandheldPassword(std::u16string(30, u'x')), Error);
  EXPECT_NO_THROW(q.SetHandheldPassword(std::u16string(29, u'x')));
}

}  // namespace
}  // namespace dvel
