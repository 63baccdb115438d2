// Setters, getters and the conversion matrix of a key's value.
#include "storage/TrsKeyWrapper.h"
#include "platform/Hex.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "storage/TrsConvert.h"
#include "storage/TrsException.h"
#include "storage/TrsStorage.h"
#include "storage/TrsValueFormat.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Round to nearest, ties to even, into int64; values beyond it cannot be read as that type.
std::int64_t RoundToInt64(double v, const char* typeWord) {
  // The bounds are -2^63 inclusive and 2^63 exclusive, the exact range of int64; the negated test
  // also rejects NaN, because every comparison with NaN is false. Example: 1e19 throws, 2.5 gives
  // 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) rsReadError(typeWord);
  return static_cast<std::int64_t>(r);
}

// x is the low 32 bits of the payload and y the high 32 bits, the layout SetAsPoint writes. Going
// through uint32 keeps negative coordinates: payload 0x00000005FFFFFFFF gives x = -1, y = 5.
TrsPoint PointOf(const TrsKeyValue& v) {
  return TrsPoint{static_cast<std::int32_t>(static_cast<std::uint32_t>(v.Payload)),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(v.Payload >> 32))};
}

// Keeps the low 32 bits as a signed value through unsigned casts, so large values wrap instead of
// overflowing: 2^32 + 5 gives 5, and 2^31 gives -2147483648.
std::int32_t Low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

}  // namespace

TrsKeyWrapper::TrsKeyWrapper(TrsStorage& storage) : storage_(&storage) {}
TrsKeyWrapper::~TrsKeyWrapper() = default;

// Every key operation reaches the tree through this check, so a wrapper without a key fails before
// anything is read or changed.
int TrsKeyWrapper::Index() const {
  if (key_ < 0) throw std::logic_error("TrsKeyWrapper used without a key");
  return key_;
}

// Reads the denoted key's value from the tree on each call; the wrapper keeps no copy between
// calls.
TrsKeyValue TrsKeyWrapper::Value() const {
  return storage_->tree_.KeyValue(Index());
}

// ---- Key facts ----

std::u16string TrsKeyWrapper::GetName() const {
  return std::u16string(storage_->tree_.KeyName(Index()));
}
int TrsKeyWrapper::GetKeyType() const {
  return storage_->tree_.KeyType(Index());
}
void TrsKeyWrapper::SetKeyType(int code) {
  const int index = Index();
  // Changing the type code counts as a change of the stored tree, unlike the options below.
  // Payload, text and bytes stay as they are and are read under the new code.
  storage_->modified_ = true;
  storage_->tree_.SetKeyType(index, static_cast<std::uint16_t>(code));
}
std::uint16_t TrsKeyWrapper::GetKeyOptions() const {
  return storage_->tree_.KeyOptions(Index());
}
void TrsKeyWrapper::SetKeyOptions(std::uint16_t options) {
  // No medium keeps it: not a change of the stored tree.
  storage_->tree_.SetKeyOptions(Index(), options);
}

// Section id 0 means the top level. The cached sectionIndex_ is used only while that section item
// still has the key's id; otherwise the section is searched by id and the result is cached, so
// repeated calls for keys of one section skip the search.
int TrsKeyWrapper::SectionIndex() {
  const int id = storage_->tree_.KeySectionId(Index());
  if (id == 0) return -1;
  const std::optional<TrsSectionView> s = storage_->GetSectionItem(sectionIndex_);
  if (!s || s->Id != id)
    sectionIndex_ = storage_->tree_.SectionIndexById(id, storage_->SectionItemCount());
  return sectionIndex_;
}

std::u16string TrsKeyWrapper::GetSectionName() {
  const std::optional<TrsSectionView> s = storage_->GetSectionItem(SectionIndex());
  // A missing section item, as for a top-level key, gives an empty name instead of an error.
  return s ? std::u16string(s->Name) : std::u16string();
}

int TrsKeyWrapper::GetSectionLevel() {
  return storage_->SectionLevel(SectionIndex());
}

// ---- Setters ----

TrsKeyValue& TrsKeyWrapper::Changing() {
  // Index() runs first, so a wrapper without a key throws before the storage is marked as
  // modified.
  const int index = Index();
  const TrsTree& tree = storage_->tree_;
  // Every setter replaces the text and bytes it keeps, so the old ones are not copied out.
  edit_.Options = tree.KeyOptions(index);
  edit_.KeyType = tree.KeyType(index);
  edit_.Payload = tree.KeyRecord(index).payload;
  edit_.Text.clear();
  edit_.Bytes.clear();
  storage_->modified_ = true;
  return edit_;
}

void TrsKeyWrapper::Commit() {
  storage_->tree_.SetKeyValue(Index(), edit_);
  edit_.Text.clear();  // the memory stays for the next setter: page saves write texts in turn
  edit_.Bytes.clear();
}

// Goes through the same Changing/Commit path as the setters, so the storage counts as modified
// even when the key was already empty.
void TrsKeyWrapper::Clear() {
  Changing().Reset();
  Commit();
}

void TrsKeyWrapper::SetAsBoolean(bool value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktBoolean;
  // True is stored with all bits set. Every getter tests only for non-zero, so other non-zero
  // values read the same.
  v.Set<std::uint32_t>(value ? 0xFFFFFFFFu : 0u);
  Commit();
}

void TrsKeyWrapper::SetAsInteger(std::int32_t value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktInteger;
  v.Set(value);
  Commit();
}

void TrsKeyWrapper::SetAsInt64(std::int64_t value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktInt64;
  v.Set(value);
  Commit();
}

void TrsKeyWrapper::SetAsFloat(double value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktFloat;
  v.Set(value);
  Commit();
}

void TrsKeyWrapper::SetAsDateTime(TrsDateTime value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktDateTime;
  v.Set(value);
  Commit();
}

void TrsKeyWrapper::SetAsCurrency(TrsCurrency value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktCurrency;
  // Currency is kept as its scaled 64-bit integer, and the getters divide by 10000: 1.5 is stored
  // as 15000.
  v.Set(value.Scaled);
  Commit();
}

void TrsKeyWrapper::SetAsString(std::u16string_view value) {
  TrsKeyValue& v = Changing();
  // Reuse the text's memory: this is the hot path of page saves.
  v.Payload = 0;
  v.Bytes.clear();
  v.KeyType = ktString;
  v.Text.assign(value);
  Commit();
}

void TrsKeyWrapper::SetAsPoint(TrsPoint value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktPoint;
  // x goes to the low 32 bits and y to the high 32 bits; the cast of x to uint32 stops a negative
  // x from sign-extending into y's half.
  v.Payload = static_cast<std::uint32_t>(value.x) |
              (std::uint64_t{static_cast<std::uint32_t>(value.y)} << 32);
  Commit();
}

void TrsKeyWrapper::SetAsPointer(std::uint32_t value) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktPointer;
  v.Set(value);
  Commit();
}

void TrsKeyWrapper::SetAsBuffer(const void* buffer, int size) {
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktBuffer;
  // A size of zero or less stores an empty buffer value and never reads `buffer`.
  if (size > 0) v.Bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
  Commit();
}

void TrsKeyWrapper::SetAsStream(std::istream& stream) {
  // The error flags are cleared first so that a stream already at its end can still be rewound.
  // The whole stream is read before Changing() touches the key.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  TrsKeyValue& v = Changing();
  v.Reset();
  v.KeyType = ktBuffer;
  v.Bytes = std::move(bytes);
  Commit();
}

void TrsKeyWrapper::SetAsArray(const TrsVariant& array) {
  Clear();  // the old value goes even when the new one cannot be made
  std::string bytes = EncodeVariantArray(array);
  TrsKeyValue& v = Changing();
  v.KeyType = ktBuffer;
  v.Bytes = std::move(bytes);
  Commit();
}

void TrsKeyWrapper::SetAsVariant(const TrsVariant& value) {
  switch (value.Type()) {
    case varEmpty:
    case varNull:
      Changing().Reset();
      Commit();
      return;
    case varSmallint:
    case varInteger:
    case varByte:
      // Small integer variants narrow through int64 into a 32-bit ktInteger value.
      SetAsInteger(static_cast<std::int32_t>(value.AsInt64()));
      return;
    case varSingle:
    case varDouble:
      SetAsFloat(value.AsDouble());
      return;
    case varCurrency:
      SetAsCurrency(value.AsCurrency());
      return;
    case varDate:
      // A date variant's double is stored as ktDateTime, unchanged.
      SetAsDateTime(value.AsDouble());
      return;
    case varOleStr:
      SetAsString(value.AsWideString());
      return;
    case varString:
      // Narrow strings are widened and stored as ktString like wide ones.
      SetAsString(NarrowToWide(value.AsString()));
      return;
    case varBoolean: {
      TrsKeyValue& v = Changing();
      v.Reset();
      v.KeyType = ktBoolean;
      // A boolean variant stores 1 for true, not the all-ones value of SetAsBoolean.
      v.Set<std::uint32_t>(value.AsBoolean() ? 1u : 0u);
      Commit();
      return;
    }
    default: {
      // Not storable: the value is cleared, the type code stays.
      TrsKeyValue& v = Changing();
      // The type code is taken before Reset() wipes it.
      const std::uint16_t type = v.KeyType;
      v.Reset();
      v.KeyType = type;
      Commit();
      return;
    }
  }
}

void TrsKeyWrapper::GetComponentProps(const TrsComponent& component) {
  Clear();  // the old value goes even when the new one cannot be made
  std::string bytes = EncodeComponent(component);
  TrsKeyValue& v = Changing();
  v.KeyType = ktBuffer;
  v.Bytes = std::move(bytes);
  Commit();
}

void TrsKeyWrapper::GetPersistentProps(const TrsPersistent& object) {
  Clear();  // the old value goes even when the new one cannot be made
  std::string bytes = EncodeProperties(object);
  TrsKeyValue& v = Changing();
  v.KeyType = ktBuffer;
  v.Bytes = std::move(bytes);
  Commit();
}

// ---- Getters ----

bool TrsKeyWrapper::GetAsBoolean() const {
  return ValueAsBoolean(Value());
}

// A string converts only when it matches True or False under SameName; any other text falls out of
// the switch and throws. A float is judged on its raw payload bits, not its numeric value. Date,
// buffer, point and pointer values throw.
bool ValueAsBoolean(const TrsKeyValue& v) {
  switch (v.KeyType) {
    case ktEmpty:
      return false;
    case ktString:
      if (SameName(v.Text, u"True")) return true;
      if (SameName(v.Text, u"False")) return false;
      break;
    case ktInteger:
    case ktBoolean:
      return v.Get<std::uint32_t>() != 0;
    case ktFloat:
      return v.Payload != 0;
    case ktCurrency:
    case ktInt64:
      return v.Get<std::int64_t>() != 0;
    default:
      break;
  }
  rsReadError("boolean");
}

std::int32_t TrsKeyWrapper::GetAsInteger() const {
  const TrsKeyValue& v = Value();
  // Floats and dates round to nearest and then keep the low 32 bits, so 4294967301.0 reads as 5.
  // Currency is rounded by RoundCurrency before the same truncation.
  switch (v.KeyType) {
    case ktEmpty:
      return 0;
    case ktString:
      return TextToInteger(v.Text);
    case ktInteger:
      return v.Get<std::int32_t>();
    case ktFloat:
    case ktDateTime:
      return Low32(RoundToInt64(v.Get<double>(), "integer"));
    case ktCurrency:
      return Low32(RoundCurrency(v.Get<std::int64_t>()));
    case ktBoolean:
      return v.Get<std::uint32_t>() != 0 ? 1 : 0;
    case ktInt64:
      return Low32(v.Get<std::int64_t>());
    default:
      break;
  }
  rsReadError("integer");
}

std::int64_t TrsKeyWrapper::GetAsInt64() const {
  const TrsKeyValue& v = Value();
  // Dates, booleans, buffers, points and pointers throw here, although GetAsInteger accepts dates
  // and booleans.
  switch (v.KeyType) {
    case ktEmpty:
      return 0;
    case ktString:
      return TextToInt64(v.Text);
    case ktInteger:
      return v.Get<std::int32_t>();
    case ktFloat:
      return RoundToInt64(v.Get<double>(), "Int64");
    case ktCurrency:
      return RoundCurrency(v.Get<std::int64_t>());
    case ktInt64:
      return v.Get<std::int64_t>();
    default:
      break;
  }
  rsReadError("Int64");
}

double TrsKeyWrapper::GetAsFloat() const {
  const TrsKeyValue& v = Value();
  switch (v.KeyType) {
    case ktEmpty:
      return 0.0;
    case ktString:
      return TextToFloat(v.Text);
    case ktInteger:
      return v.Get<std::int32_t>();
    case ktFloat:
      return v.Get<double>();
    case ktCurrency:
      // The scaled value is divided by 10000: a stored 15000 reads as 1.5.
      return static_cast<double>(v.Get<std::int64_t>()) / 10000.0;
    case ktInt64:
      return static_cast<double>(v.Get<std::int64_t>());
    default:
      break;
  }
  rsReadError("float");
}

TrsCurrency TrsKeyWrapper::GetAsCurrency() const {
  const TrsKeyValue& v = Value();
  switch (v.KeyType) {
    case ktEmpty:
      return {};
    case ktString:
      return TextToCurrency(v.Text);
    case ktInteger:
      return TrsCurrency{std::int64_t{v.Get<std::int32_t>()} * 10000};
    case ktFloat:
      // The float is scaled before rounding: 1.23456 gives 12345.6, which rounds to 12346.
      return TrsCurrency{RoundToInt64(v.Get<double>() * 10000.0, "currency")};
    case ktCurrency:
      return TrsCurrency{v.Get<std::int64_t>()};
    case ktInt64:
      // Wraps as the fixed-point arithmetic does, without undefined behaviour.
      return TrsCurrency{
          static_cast<std::int64_t>(static_cast<std::uint64_t>(v.Get<std::int64_t>()) * 10000u)};
    default:
      break;
  }
  rsReadError("currency");
}

TrsDateTime TrsKeyWrapper::GetAsDateTime() const {
  const TrsKeyValue& v = Value();
  // Currency, boolean, buffer, point and pointer values throw.
  switch (v.KeyType) {
    case ktEmpty:
      return 0.0;
    case ktString:
      return TextToDateTime(v.Text);
    case ktInteger:
      return v.Get<std::int32_t>();
    case ktFloat:
    case ktDateTime:
      return v.Get<double>();
    case ktInt64:
      return static_cast<double>(v.Get<std::int64_t>());
    default:
      break;
  }
  rsReadError("DateTime");
}

std::u16string TrsKeyWrapper::GetAsString() const {
  const TrsKeyValue& v = Value();
  switch (v.KeyType) {
    case ktEmpty:
      return {};
    case ktString:
      return v.Text;
    case ktBuffer:
      // Buffers come out as the comma-separated hex text of BufferToText.
      return BufferToText(v.Bytes);
    case ktInteger:
      return NarrowToWide(std::to_string(v.Get<std::int32_t>()));
    case ktFloat:
      return FloatToText(v.Get<double>());
    case ktCurrency:
      return CurrencyToText(TrsCurrency{v.Get<std::int64_t>()});
    case ktDateTime:
      return DateTimeToText(v.Get<double>());
    case ktBoolean:
      return v.Get<std::uint32_t>() != 0 ? u"True" : u"False";
    case ktPoint: {
      const TrsPoint p = PointOf(v);
      // A point reads as "(x,y)", for example "(3,-4)".
      return NarrowToWide("(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
    }
    case ktInt64:
      return NarrowToWide(std::to_string(v.Get<std::int64_t>()));
    case ktPointer:
      // A pointer prints as a signed 32-bit number, so 0xFFFFFFFF reads as -1.
      return NarrowToWide(std::to_string(v.Get<std::int32_t>()));
    default:
      break;
  }
  rsReadError("string");
}

TrsPoint TrsKeyWrapper::GetAsPoint() const {
  const TrsKeyValue& v = Value();
  if (v.KeyType == ktEmpty) return {};
  if (v.KeyType == ktPoint) return PointOf(v);
  rsReadError("point");
}

std::uint32_t TrsKeyWrapper::GetAsPointer() const {
  const TrsKeyValue& v = Value();
  switch (v.KeyType) {
    case ktString:
    case ktBuffer:
      // The engine's reference to the stored bytes, as the 32-bit value it always was.
      return static_cast<std::uint32_t>(
          reinterpret_cast<std::uintptr_t>(storage_->tree_.KeyRecord(Index()).data));
    case ktInteger:
    case ktPointer:
      return v.Get<std::uint32_t>();
    default:
      break;
  }
  rsReadError("pointer");
}

int TrsKeyWrapper::GetAsBuffer(void* buffer, int size) const {
  const TrsKeyValue& v = Value();
  const char* data = nullptr;
  std::size_t length = 0;
  // A string gives its UTF-16 code units as raw bytes, two per character in memory order. Types
  // other than string and buffer give 0 and copy nothing.
  if (v.KeyType == ktString) {
    data = reinterpret_cast<const char*>(v.Text.data());
    length = v.Text.size() * sizeof(char16_t);
  } else if (v.KeyType == ktBuffer) {
    data = v.Bytes.data();
    length = v.Bytes.size();
  } else {
    return 0;
  }
  // A value longer than an int can count is reported as length 0, and nothing is copied.
  if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) length = 0;
  if (size <= 0) return static_cast<int>(length);
  // Example: with 10 bytes stored, size 4 copies 4 and returns 4, while size 0 returns 10.
  const std::size_t n = std::min(length, static_cast<std::size_t>(size));
  if (n > 0) std::memcpy(buffer, data, n);
  return static_cast<int>(n);
}

// Writes at the stream's current position without seeking. The count returned is the count handed
// to write; the stream's state is not checked.
int TrsKeyWrapper::GetAsStream(std::ostream& stream) const {
  const TrsKeyValue& v = Value();
  if (v.KeyType == ktString) {
    const std::size_t n = v.Text.size() * sizeof(char16_t);
    stream.write(reinterpret_cast<const char*>(v.Text.data()), static_cast<std::streamsize>(n));
    return static_cast<int>(n);
  }
  if (v.KeyType == ktBuffer) {
    stream.write(v.Bytes.data(), static_cast<std::streamsize>(v.Bytes.size()));
    return static_cast<int>(v.Bytes.size());
  }
  return 0;
}

std::string TrsKeyWrapper::BufferBytes(const char*) const {
  // The value is a local copy, so its bytes can be moved out without touching the tree.
  TrsKeyValue v = Value();
  return v.KeyType == ktBuffer ? std::move(v.Bytes) : std::string();
}

int TrsKeyWrapper::GetAsArray(TrsVariant& array) const {
  const std::string bytes = BufferBytes("array");
  // An empty buffer, or any type other than ktBuffer, leaves `array` as it was and gives 0.
  if (bytes.empty()) return 0;
  array = DecodeVariantArray(bytes);
  return static_cast<int>(array.Elements().size());
}

TrsVariant TrsKeyWrapper::GetAsVariant() const {
  const TrsKeyValue& v = Value();
  switch (v.KeyType) {
    // Buffers become narrow-string variants that carry the raw bytes. Int64, point, pointer and
    // empty values give an empty variant.
    case ktString:
      return TrsVariant::WideString(v.Text);
    case ktBuffer:
      return TrsVariant::String(v.Bytes);
    case ktInteger:
      return TrsVariant::Integer(v.Get<std::int32_t>());
    case ktFloat:
      return TrsVariant::Double(v.Get<double>());
    case ktCurrency:
      return TrsVariant::Currency(TrsCurrency{v.Get<std::int64_t>()});
    case ktDateTime:
      return TrsVariant::Date(v.Get<double>());
    case ktBoolean:
      return TrsVariant::Boolean(v.Get<std::uint32_t>() != 0);
    default:
      return {};
  }
}

TrsComponent* TrsKeyWrapper::SetComponentProps(TrsComponent& component) const {
  const std::string bytes = BufferBytes("component");
  // An empty or non-buffer value leaves the component untouched. The same component is returned
  // either way.
  if (!bytes.empty()) DecodeComponent(bytes, component);
  return &component;
}

bool TrsKeyWrapper::SetPersistentProps(TrsPersistent& object) const {
  const std::string bytes = BufferBytes("persistent");
  // The result is true even when nothing was decoded.
  if (!bytes.empty()) DecodeProperties(bytes, object);
  return true;
}

// ---- Whole values ----

void TrsKeyWrapper::AssignValue(const TrsKeyValue& value) {
  // The whole value, options and type included, replaces what Changing() prepared.
  Changing() = value;
  Commit();
}

void TrsKeyWrapper::TempClassesActive(bool value) {
  if (!value) {
    scratch_.reset();
  } else if (scratch_) {
    // str({}) drops the contents and clear() resets the error flags, so a reused stream starts out
    // like a new one.
    scratch_->str({});
    scratch_->clear();
  } else {
    scratch_ = std::make_unique<std::stringstream>();
  }
}

std::u16string BufferToText(std::string_view bytes) {
  std::u16string text;
  // Reserves three characters per byte (two digits and a comma) plus about two per 26 bytes for
  // the line breaks.
  text.reserve(bytes.size() * 3 + bytes.size() / 13);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += static_cast<char16_t>(HexDigit(b >> 4, HexCase::kUpper));
    text += static_cast<char16_t>(HexDigit(b & 15, HexCase::kUpper));
    // No comma follows the last byte. Example: 28 bytes put 26 on the first line and 2 on the
    // second, while 27 bytes stay on one line.
    if (i + 1 < bytes.size()) {
      text += u',';
      // A line holds 26 bytes; it is broken only when at least two more bytes follow.
      if ((i + 1) % 26 == 0 && bytes.size() - (i + 1) >= 2) text += u"\r\n";
    }
  }
  return text;
}

}  // namespace dvel
