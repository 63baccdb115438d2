/*
 * Tests how TrsStorage converts a key's stored type to the type each Read call asks for, and the
 * exact messages thrown when no conversion exists. Each test writes keys into the fixture's fresh
 * TrsStorage and reads them back through the typed readers, the variant pair SetValue/GetValue,
 * arrays, streams and persistent components. Conversions through text follow the process-wide
 * conversion locale, so the fixture resets it to the classic locale around every test. MessageOf
 * and ReadErrorText together compare a thrown TrsException's text with the message expected for
 * one type word.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/TrsConvert.h"
#include "storage/TrsPersistent.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Expected text of a refused typed read; word is the type name the message uses, e.g. "boolean"
// gives "... Can't read value as boolean type.".
std::string ReadErrorText(const char* word) {
  return std::string("TrsStorage get key value error: Can't read value as ") + word + " type.";
}

// Runs `read` and gives the TrsException message, or "" when nothing was thrown.
std::string MessageOf(const std::function<void()>& read) {
  // Only TrsException and types derived from it are caught here; any other exception escapes to
  // the test and fails it.
  try {
    read();
  } catch (const TrsException& e) {
    return e.what();
  }
  return "";
}

// SetUp and TearDown both reset the conversion locale because it is global state; a test that
// changes it would otherwise leave its locale to the next test.
class TrsKeyWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { SetConversionLocale(std::locale::classic()); }
  void TearDown() override { SetConversionLocale(std::locale::classic()); }
  TrsStorage s;
};

TEST_F(TrsKeyWrapperTest, BooleanTextsCompareAsNamesAndOthersFailWithTheExactMessage) {
  struct Case {
    const char* text;
    bool value;
    bool fails;
  };
  // The words True and False match in any case; any other text, including the empty one and "1",
  // is refused.
  for (const Case& c : {Case{"True", true, false}, Case{"true", true, false},
                        Case{"FALSE", false, false}, Case{"fAlSe", false, false},
                        Case{"yes", false, true}, Case{"", false, true}, Case{"1", false, true}}) {
    SCOPED_TRACE(c.text);
    s.WriteText("k", c.text);
    if (c.fails) {
      // A refused conversion throws rather than returning the default passed in.
      EXPECT_EQ(MessageOf([&] { s.ReadBoolean("k", false); }), ReadErrorText("boolean"));
      EXPECT_EQ(s.ReadText("k", "?"), c.text);  // the stored value is unchanged
    } else {
      // The default is the opposite of the expected value, so a read that fell back to it would
      // fail here.
      EXPECT_EQ(s.ReadBoolean("k", !c.value), c.value);
    }
  }
}

TEST_F(TrsKeyWrapperTest, BooleanIsStoredAsAllBitsAndReadsAsTrueAndOne) {
  s.WriteBoolean("b", true);
  EXPECT_EQ(s.GetKeyType("b"), ktBoolean);
  // KeyWrapper().Key() is the item index of the key just written, so GetKeyItem shows its raw
  // payload: true is stored with every bit set, yet reads back as "True" and as 1.
  EXPECT_EQ(s.GetKeyItem(s.KeyWrapper().Key()).Value.Get<std::uint32_t>(), 0xFFFFFFFFu);
  EXPECT_EQ(s.ReadString("b", u""), u"True");
  EXPECT_EQ(s.ReadInteger("b", 0), 1);
  s.WriteBoolean("b", false);
  EXPECT_EQ(s.ReadString("b", u""), u"False");
  // False clears the whole payload.
  EXPECT_EQ(s.GetKeyItem(s.KeyWrapper().Key()).Value.Payload, 0u);
}

TEST_F(TrsKeyWrapperTest, NumericConversions) {
  s.WriteFloat("f", 2.5);
  EXPECT_EQ(s.ReadInteger("f", 0), 2);  // ties to even
  s.WriteFloat("f", 3.5);
  EXPECT_EQ(s.ReadInteger("f", 0), 4);
  s.WriteFloat("f", -2.5);
  EXPECT_EQ(s.ReadInt64("f", 0), -2);
  s.WriteFloat("f", 1.25);
  // Currency is a scaled integer with four decimal places, so 1.25 becomes 12500; any nonzero
  // float reads as true, zero as false.
  EXPECT_EQ(s.ReadCurrency("f", {}).Scaled, 12500);
  EXPECT_TRUE(s.ReadBoolean("f", false));
  s.WriteFloat("f", 0.0);
  EXPECT_FALSE(s.ReadBoolean("f", true));

  s.WriteCurrency("c", TrsCurrency::FromDouble(1.5));
  EXPECT_DOUBLE_EQ(s.ReadFloat("c", 0), 1.5);
  // Currency to integer rounds half to even as well: 1.5 gives 2 and 2.5 gives 2.
  EXPECT_EQ(s.ReadInteger("c", 0), 2);
  s.WriteCurrency("c", TrsCurrency::FromDouble(2.5));
  EXPECT_EQ(s.ReadInteger("c", 0), 2);
  EXPECT_EQ(s.ReadString("c", u""), u"2.5");
  s.WriteCurrency("c", TrsCurrency{-10001});
  // Scaled -10001 is -1.0001; the text keeps the sign and all four decimal places.
  EXPECT_EQ(s.ReadString("c", u""), u"-1.0001");

  s.WriteInt64("i", (std::int64_t{1} << 32) + 5);
  // A 32-bit read of an Int64 keeps only its low 32 bits, so 2^32 + 5 gives 5, while the text and
  // currency reads keep the full value.
  EXPECT_EQ(s.ReadInteger("i", 0), 5);
  EXPECT_EQ(s.ReadString("i", u""), u"4294967301");
  EXPECT_EQ(s.ReadCurrency("i", {}).Scaled, ((std::int64_t{1} << 32) + 5) * 10000);

  s.WriteInteger("n", -7);
  EXPECT_EQ(s.ReadString("n", u""), u"-7");
  // An integer reads as a DateTime of the same number.
  EXPECT_DOUBLE_EQ(s.ReadDateTime("n", 0), -7.0);

  s.WriteDateTime("d", 45000.75);
  // DateTime to integer rounds to the nearest whole value (45000.75 gives 45001), yet a DateTime
  // is refused as a float.
  EXPECT_EQ(s.ReadInteger("d", 0), 45001);
  EXPECT_EQ(MessageOf([&] { s.ReadFloat("d", 0); }), ReadErrorText("float"));

  s.WritePoint("p", {3, -4});
  // A point's text is "(x,y)"; ReadPoint takes no default, and a missing key reads as (0,0).
  EXPECT_EQ(s.ReadString("p", u""), u"(3,-4)");
  EXPECT_EQ(s.ReadPoint("p"), (TrsPoint{3, -4}));
  EXPECT_EQ(s.ReadPoint("missing"), (TrsPoint{0, 0}));

  s.WritePointer("ptr", 0xFFFFFFFEu);
  // The pointer's text treats the 32 bits as signed, so 0xFFFFFFFE shows as "-2", while
  // ReadPointer returns the unsigned value unchanged.
  EXPECT_EQ(s.ReadString("ptr", u""), u"-2");
  EXPECT_EQ(s.ReadPointer("ptr", 0), 0xFFFFFFFEu);
}

TEST_F(TrsKeyWrapperTest, ImpossibleConversionsNameTheirType) {
  s.WriteBuffer("buf", "\x01", 1);
  s.WritePoint("pt", {1, 2});
  s.WriteDateTime("dt", 1.0);
  s.WriteBoolean("bo", true);
  s.WritePointer("pr", 1);
  s.WriteText("tx", "x");
  s.SetKeyType("tx", 11);  // an unknown type code
  struct Case {
    const char* key;
    const char* word;
    std::function<void(TrsStorage&, const char*)> read;
  };
  // Each case pairs a key with a reader its type cannot satisfy; the message names the type that
  // was asked for, not the stored one, so the same key gives different messages.
  const std::vector<Case> cases = {
      {"buf", "boolean", [](TrsStorage& t, const char* k) { t.ReadBoolean(k, false); }},
      {"buf", "integer", [](TrsStorage& t, const char* k) { t.ReadInteger(k, 0); }},
      {"buf", "Int64", [](TrsStorage& t, const char* k) { t.ReadInt64(k, 0); }},
      {"buf", "float", [](TrsStorage& t, const char* k) { t.ReadFloat(k, 0); }},
      {"buf", "currency", [](TrsStorage& t, const char* k) { t.ReadCurrency(k, {}); }},
      {"buf", "DateTime", [](TrsStorage& t, const char* k) { t.ReadDateTime(k, 0); }},
      {"pt", "integer", [](TrsStorage& t, const char* k) { t.ReadInteger(k, 0); }},
      {"pt", "pointer", [](TrsStorage& t, const char* k) { t.ReadPointer(k, 0); }},
      {"dt", "boolean", [](TrsStorage& t, const char* k) { t.ReadBoolean(k, false); }},
      {"dt", "Int64", [](TrsStorage& t, const char* k) { t.ReadInt64(k, 0); }},
      {"dt", "currency", [](TrsStorage& t, const char* k) { t.ReadCurrency(k, {}); }},
      {"bo", "float", [](TrsStorage& t, const char* k) { t.ReadFloat(k, 0); }},
      {"bo", "DateTime", [](TrsStorage& t, const char* k) { t.ReadDateTime(k, 0); }},
      {"bo", "point", [](TrsStorage& t, const char* k) { t.ReadPoint(k); }},
      {"pr", "float", [](TrsStorage& t, const char* k) { t.ReadFloat(k, 0); }},
      {"tx", "string", [](TrsStorage& t, const char* k) { t.ReadString(k, u""); }},
      {"tx", "integer", [](TrsStorage& t, const char* k) { t.ReadInteger(k, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " as " + c.word);
    EXPECT_EQ(MessageOf([&] { c.read(s, c.key); }), ReadErrorText(c.word));
  }
  // Every known type reads as a string.
  for (const char* key : {"buf", "pt", "dt", "bo", "pr"}) EXPECT_NO_THROW(s.ReadString(key, u""));
}

TEST_F(TrsKeyWrapperTest, TextsToNumbersUseTheLocaleAndRejectWithThePlatformMessage) {
  // Leading spaces are accepted and a "$" prefix marks hexadecimal, so "$1F" gives 31.
  s.WriteText("t", " 42");
  EXPECT_EQ(s.ReadInteger("t", 0), 42);
  s.WriteText("t", "$1F");
  EXPECT_EQ(s.ReadInt64("t", 0), 31);
  s.WriteText("t", "-$8000000000000000");
  // The minus sign applies to a hexadecimal text too, reaching the 64-bit minimum.
  EXPECT_EQ(s.ReadInt64("t", 0), INT64_MIN);
  s.WriteText("t", "-2147483648");
  EXPECT_EQ(s.ReadInteger("t", 0), INT32_MIN);
  s.WriteText("t", "2.5");
  EXPECT_DOUBLE_EQ(s.ReadFloat("t", 0), 2.5);
  EXPECT_EQ(s.ReadCurrency("t", {}).Scaled, 25000);
  // Letters, trailing garbage, the empty text and a value past the 32-bit range are all refused
  // with TrsConvertError quoting the text.
  for (const char* bad : {"abc", "12x", "", "99999999999"}) {
    s.WriteText("t", bad);
    try {
      s.ReadInteger("t", 0);
      ADD_FAILURE() << bad;
    } catch (const TrsConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
  s.WriteText("t", "1,5");
  // Under the classic locale a comma is no decimal point.
  EXPECT_THROW(s.ReadFloat("t", 0), TrsConvertError);

  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // A locale whose only change is a comma decimal point; from here both text reads and
  // float-to-text writes follow it.
  SetConversionLocale(std::locale(std::locale::classic(), new Comma));
  EXPECT_DOUBLE_EQ(s.ReadFloat("t", 0), 1.5);
  s.WriteFloat("f", 0.1);
  EXPECT_EQ(s.ReadString("f", u""), u"0,1");
  s.WriteText("t", "1.5");
  try {
    s.ReadFloat("t", 0);
    ADD_FAILURE();
  } catch (const TrsConvertError& e) {
    // Under that locale a point is refused, with the floating point wording.
    EXPECT_STREQ(e.what(), "'1.5' is not a valid floating point value");
  }
}

TEST_F(TrsKeyWrapperTest, TheConversionLocaleCanBeReplacedWhileAnotherThreadConverts) {
  // Each replacement frees the locale before it; a reader must never be left holding that one.
  std::atomic<bool> done{false};
  // The reader converts until the main thread has replaced the locale 20000 times; every
  // replacement keeps the default numpunct, so each conversion must give 2.
  std::thread reader([&] {
    while (!done) {
      if (TextToFloat(u"2") != 2.0) ADD_FAILURE();
    }
  });
  for (int i = 0; i < 20000; ++i)
    SetConversionLocale(std::locale(std::locale::classic(), new std::numpunct<char>));
  done = true;
  reader.join();
}

TEST_F(TrsKeyWrapperTest, CurrencyFromADoubleOutsideItsRangeIsRefused) {
  constexpr double kMax = 922337203685477.5807;  // the largest amount, as near as a double gets
  // The largest whole amounts still fit (as the nearest doubles to them).
  EXPECT_GT(TrsCurrency::FromDouble(922337203685477.0).Scaled, 9223372036854760000);
  EXPECT_LT(TrsCurrency::FromDouble(-922337203685477.0).Scaled, -9223372036854760000);
  // Values past either end, both infinities of the test and NaN all throw; kMax itself is refused
  // because the double nearest that literal lies just above the largest amount.
  for (double bad : {1e300, -1e300, kMax, -kMax * 1.0001, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TrsCurrency::FromDouble(bad), TrsConvertError);
  }
}

TEST_F(TrsKeyWrapperTest, DateTimeTextRoundTrip) {
  // The classic locale writes two-digit years, so these dates lie within 1969..2068.
  for (double value : {45000.0, 45000.5, 36526.25}) {
    SCOPED_TRACE(value);
    s.WriteDateTime("d", value);
    const std::u16string text = s.ReadString("d", u"");
    s.WriteString("t", text);
    // The date's text, written back as a string and read as a DateTime, must give the value again
    // to within 1e-6 of a day.
    EXPECT_NEAR(s.ReadDateTime("t", 0), value, 1e-6) << WideToUtf8(text);
  }
  s.WriteDateTime("d", 45000.0);
  EXPECT_EQ(s.ReadString("d", u""), u"03/15/23");  // midnight: the date alone
  s.WriteText("t", "not a date");
  // A text that is no date is refused with TrsConvertError.
  EXPECT_THROW(s.ReadDateTime("t", 0), TrsConvertError);
}

TEST_F(TrsKeyWrapperTest, BuffersAsTextAndBytes) {
  // Each byte becomes two hex digits, joined by commas.
  EXPECT_EQ(BufferToText(std::string("\x01\xAB\xFF", 3)), u"01,AB,FF");
  const std::string b27(27, '\x10'), b28(28, '\x10');
  const std::u16string t27 = BufferToText(b27), t28 = BufferToText(b28);
  // 27 bytes make 80 characters on one line; with a 28th byte a line break comes after the 26th
  // byte's comma, at index 78, and the last two bytes follow it.
  EXPECT_EQ(t27.find(u"\r\n"), std::u16string::npos);
  EXPECT_EQ(t27.size(), 27u * 3 - 1);
  EXPECT_EQ(t28.find(u"\r\n"), 78u);
  EXPECT_EQ(t28.substr(76), u"0,\r\n10,10");

  s.WriteText("s", "hello");
  char buf[16] = {};
  // A size of 0 copies nothing and returns the full byte length, 10 for five UTF-16 characters; a
  // size of 4 copies only the first two characters.
  EXPECT_EQ(s.ReadBuffer("s", buf, 0), 10);
  EXPECT_EQ(buf[0], 0);  // nothing copied
  EXPECT_EQ(s.ReadBuffer("s", buf, 4), 4);
  EXPECT_EQ(std::memcmp(buf, u"he", 4), 0);
  s.WriteInteger("i", 3);
  // A key that is no text or buffer gives 0 bytes.
  EXPECT_EQ(s.ReadBuffer("i", buf, 16), 0);

  std::istringstream in("stream bytes");
  in.seekg(3);  // a stream is stored from its start
  s.WriteStream("st", in);
  // The output stream is opened at its end, so the read appends after "x"; the result is the
  // stream's full length, 12.
  std::ostringstream out("x", std::ios::ate);
  EXPECT_EQ(s.ReadStream("st", out), 12);
  EXPECT_EQ(out.str(), "xstream bytes");
  // A stored stream reads as a string in the same hex text form as a buffer.
  EXPECT_EQ(s.ReadString("st", u"").substr(0, 5), u"73,74");
}

TEST_F(TrsKeyWrapperTest, VariantArraysKeepEveryElement) {
  const TrsVariant array = TrsVariant::Array({
      TrsVariant::Smallint(-2), TrsVariant::WideString(u"wide \u4E2D text"),
      TrsVariant::Integer(123456), TrsVariant::WideString(u"caf\u00E9"),
      TrsVariant::String("narrow"), TrsVariant::WideString(u""), TrsVariant::Single(0.5f),
      TrsVariant::Double(2.25), TrsVariant::Currency({15000}), TrsVariant::Date(45000.5),
      TrsVariant::Boolean(true), TrsVariant::Byte(200),
      TrsVariant::WideString(u"\u0080"),  // at most 255 yet without a Windows-1252 byte
  });
  s.WriteArray("a", array);
  // An array is stored as a buffer key.
  EXPECT_EQ(s.GetKeyType("a"), ktBuffer);
  TrsVariant back;
  // ReadArray returns the element count.
  ASSERT_EQ(s.ReadArray("a", back), 13);
  const auto& e = back.Elements();
  // On the way back Smallint and Byte widen to Integer and Single to Double; a wide string whose
  // characters all have Windows-1252 form comes back narrow, others stay wide.
  EXPECT_EQ(e[0], TrsVariant::Integer(-2));
  EXPECT_EQ(e[1], TrsVariant::WideString(u"wide \u4E2D text"));
  EXPECT_EQ(e[2], TrsVariant::Integer(123456));
  EXPECT_EQ(e[3], TrsVariant::String("caf\xE9"));
  EXPECT_EQ(e[4], TrsVariant::String("narrow"));
  EXPECT_EQ(e[5], TrsVariant::String(""));
  EXPECT_EQ(e[6], TrsVariant::Double(0.5));
  EXPECT_EQ(e[7], TrsVariant::Double(2.25));
  EXPECT_EQ(e[8], TrsVariant::Currency({15000}));
  EXPECT_EQ(e[9], TrsVariant::Date(45000.5));
  EXPECT_EQ(e[10], TrsVariant::Boolean(true));
  EXPECT_EQ(e[11], TrsVariant::Integer(200));
  EXPECT_EQ(e[12], TrsVariant::WideString(u"\u0080"));

  TrsVariant untouched = TrsVariant::Integer(1);
  // A missing key returns 0 and leaves the variant as it was.
  EXPECT_EQ(s.ReadArray("missing", untouched), 0);
  EXPECT_EQ(untouched, TrsVariant::Integer(1));

  try {
    // An Int64 element cannot be written into an array, so the whole write throws.
    s.WriteArray("a", TrsVariant::Array({TrsVariant::Integer(1), TrsVariant::Int64(5)}));
    ADD_FAILURE();
  } catch (const TrsException& ex) {
    EXPECT_STREQ(ex.what(), "TrsStorage set key value error: Can't write value as array type.");
  }
  EXPECT_EQ(s.GetKeyType("a"), ktEmpty);  // cleared before the failure

  // A damaged array is refused, not read past its end.
  std::string bytes(8, '\0');
  bytes[0] = 1;
  bytes[4] = 8;  // one string element whose length is missing
  s.WriteBuffer("bad", bytes.data(), static_cast<int>(bytes.size()));
  // The read throws with the array wording.
  EXPECT_EQ(MessageOf([&] { s.ReadArray("bad", back); }), ReadErrorText("array"));
}

TEST_F(TrsKeyWrapperTest, Variants) {
  s.SetValue("v", TrsVariant::Boolean(true));
  // A boolean variant is stored as 1, unlike WriteBoolean's all-bits form, and still reads as
  // true, "True" and 1.
  EXPECT_EQ(s.GetKeyItem(s.KeyWrapper().Key()).Value.Get<std::uint32_t>(), 1u);
  EXPECT_TRUE(s.ReadBoolean("v", false));
  EXPECT_EQ(s.ReadString("v", u""), u"True");
  EXPECT_EQ(s.ReadInteger("v", 0), 1);

  struct Case {
    TrsVariant in;
    int type;
    TrsVariant out;
  };
  // Each case gives what SetValue stores and what GetValue returns: empty and Null store ktEmpty,
  // the small integer types widen to Integer, Single to Double, and a narrow string reads back
  // wide.
  const std::vector<Case> cases = {
      {TrsVariant(), ktEmpty, TrsVariant()},
      {TrsVariant::Null(), ktEmpty, TrsVariant()},
      {TrsVariant::Smallint(-3), ktInteger, TrsVariant::Integer(-3)},
      {TrsVariant::Byte(7), ktInteger, TrsVariant::Integer(7)},
      {TrsVariant::Single(1.5f), ktFloat, TrsVariant::Double(1.5)},
      {TrsVariant::Currency({5}), ktCurrency, TrsVariant::Currency({5})},
      {TrsVariant::Date(3.5), ktDateTime, TrsVariant::Date(3.5)},
      {TrsVariant::String("abc"), ktString, TrsVariant::WideString(u"abc")},
      {TrsVariant::WideString(u"\u4E2D"), ktString, TrsVariant::WideString(u"\u4E2D")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.Type());
    s.SetValue("v", c.in);
    EXPECT_EQ(s.GetKeyType("v"), c.type);
    EXPECT_EQ(s.GetValue("v"), c.out);
  }
  // Not storable: the value is cleared and the type code stays.
  s.WriteInteger("v", 9);
  s.SetValue("v", TrsVariant::Int64(5));
  EXPECT_EQ(s.GetKeyType("v"), ktInteger);
  // The cleared value reads as 0, not as the default -1.
  EXPECT_EQ(s.ReadInteger("v", -1), 0);

  s.WriteBuffer("b", "ab", 2);
  // A buffer reads as a narrow string of its bytes; an Int64 key and a missing key both give an
  // empty variant.
  EXPECT_EQ(s.GetValue("b"), TrsVariant::String("ab"));
  s.WriteInt64("i", 1);
  EXPECT_TRUE(s.GetValue("i").IsEmpty());
  EXPECT_TRUE(s.GetValue("missing").IsEmpty());
}

// A component with two properties, Width and Caption, that the persistent and component round
// trips carry through the storage; SetProperty ignores any other name.
class Shape : public TrsComponent {
 public:
  std::string ClassName() const override { return "TShape"; }
  std::vector<std::pair<std::string, TrsVariant>> GetProperties() const override {
    return {{"Width", TrsVariant::Integer(width)}, {"Caption", TrsVariant::WideString(caption)}};
  }
  void SetProperty(const std::string& name, const TrsVariant& value) override {
    if (name == "Width") width = static_cast<int>(value.AsInt64());
    if (name == "Caption") caption = NarrowToWide(value.AsString());
  }
  int width = 0;
  std::u16string caption;
};

TEST_F(TrsKeyWrapperTest, PersistentObjectsAndComponentsRoundTrip) {
  Shape a;
  a.SetName("Shape1");
  a.width = 120;
  a.caption = u"Caf\u00E9";
  // Both forms are written from the same object; the persistent form is stored as a buffer.
  s.WritePersistent("obj", a);
  s.WriteComponent("comp", a);
  EXPECT_EQ(s.GetKeyType("obj"), ktBuffer);

  Shape b;
  EXPECT_TRUE(s.ReadPersistent("obj", b));
  EXPECT_EQ(b.width, 120);
  EXPECT_EQ(b.caption, u"Caf\u00E9");
  EXPECT_FALSE(s.ReadPersistent("missing", b));

  Shape c;
  // ReadComponent returns the object it was given on success and nullptr for a missing key; the
  // component form also restores the name.
  EXPECT_EQ(s.ReadComponent("comp", c), &c);
  EXPECT_EQ(c.Name(), "Shape1");
  EXPECT_EQ(c.width, 120);
  EXPECT_EQ(s.ReadComponent("missing", c), nullptr);

  // An empty value reads nothing and still succeeds.
  s.WriteBuffer("empty", nullptr, 0);
  Shape d;
  // d keeps its initial width, 0.
  EXPECT_TRUE(s.ReadPersistent("empty", d));
  EXPECT_EQ(d.width, 0);
}

TEST_F(TrsKeyWrapperTest, NarrowReadsOfTextsWithoutWindows1252Form) {
  // A character with no Windows-1252 form makes a narrow read throw CodePageError, while every
  // nonzero byte survives a narrow write and read.
  s.WriteString("w", u"\u4E2D");
  EXPECT_THROW(s.ReadText("w", ""), CodePageError);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  s.WriteText("all", all);
  EXPECT_EQ(s.ReadText("all", ""), all);
}

}  // namespace
}  // namespace dvel
