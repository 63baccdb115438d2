#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dvel {

// Days since 1899-12-30; the fraction is the time of day.
using TrsDateTime = double;

// A fixed-point amount: the value multiplied by 10000.
struct TrsCurrency {
  std::int64_t Scaled = 0;

  // Rounds value x 10000 to the nearest integer, ties to even. Throws TrsConvertError for a
  // value whose amount does not fit (or is no number).
  static TrsCurrency FromDouble(double value);
  double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  friend bool operator==(const TrsCurrency&, const TrsCurrency&) = default;
};

// Variant type codes; the numbers are stored in the variant-array value format.
enum TrsVarType : std::uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,  // wide string
  varBoolean = 11,
  varByte = 17,
  varInt64 = 20,
  varString = 256,  // narrow (Windows-1252) string
  varArray = 0x2000,
};

// The small variant of the record store: one scalar, a string or a one-dimensional array.
class TrsVariant {
 public:
  TrsVariant() = default;  // empty (unassigned)

  static TrsVariant Null();
  static TrsVariant Smallint(std::int16_t v);
  static TrsVariant Integer(std::int32_t v);
  static TrsVariant Single(float v);
  static TrsVariant Double(double v);
  static TrsVariant Currency(TrsCurrency v);
  static TrsVariant Date(TrsDateTime v);
  static TrsVariant WideString(std::u16string v);
  static TrsVariant String(std::string narrow);
  static TrsVariant Boolean(bool v);
  static TrsVariant Byte(std::uint8_t v);
  static TrsVariant Int64(std::int64_t v);
  static TrsVariant Array(std::vector<TrsVariant> elements, int lowBound = 0);

  TrsVarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsArray() const { return type_ == varArray; }

  // Integer kinds (small integer, integer, byte, int64) and the boolean as 0/1.
  std::int64_t AsInt64() const { return int_; }
  // Single, double and date.
  double AsDouble() const { return real_; }
  TrsCurrency AsCurrency() const { return TrsCurrency{int_}; }
  bool AsBoolean() const { return int_ != 0; }
  const std::u16string& AsWideString() const { return wide_; }
  const std::string& AsString() const { return narrow_; }
  const std::vector<TrsVariant>& Elements() const { return elements_; }
  int LowBound() const { return lowBound_; }

  friend bool operator==(const TrsVariant&, const TrsVariant&) = default;

 private:
  TrsVarType type_ = varEmpty;
  std::int64_t int_ = 0;
  double real_ = 0.0;
  std::u16string wide_;
  std::string narrow_;
  std::vector<TrsVariant> elements_;
  int lowBound_ = 0;
};

}  // namespace dvel
