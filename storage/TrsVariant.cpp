/*
 * Implements the currency conversion and the named constructors of TrsVariant. Each constructor
 * starts from an empty variant, sets the type code and stores the value in one shared slot: int_
 * holds integers, bytes, booleans and currency, real_ holds single, double and date, and texts and
 * array elements have their own members. The other members keep their defaults, so the defaulted
 * operator== finds two equal values of one type equal.
 */
#include "storage/TrsVariant.h"

#include <cmath>
#include <cstdio>

#include "storage/TrsException.h"

namespace dvel {

TrsCurrency TrsCurrency::FromDouble(double value) {
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  const double scaled = std::nearbyint(value * 10000.0);
  // 2^63 is exact as a double; NaN fails both comparisons.
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) {
    char text[32];
    // The message shows the input value with 15 significant digits, not the scaled one.
    std::snprintf(text, sizeof text, "%.15g", value);
    throw TrsConvertError("'" + std::string(text) + "' is not a valid currency value");
  }
  return TrsCurrency{static_cast<std::int64_t>(scaled)};
}

TrsVariant TrsVariant::Null() {
  TrsVariant v;
  v.type_ = varNull;
  return v;
}

TrsVariant TrsVariant::Smallint(std::int16_t value) {
  TrsVariant v;
  v.type_ = varSmallint;
  v.int_ = value;
  return v;
}

TrsVariant TrsVariant::Integer(std::int32_t value) {
  TrsVariant v;
  v.type_ = varInteger;
  v.int_ = value;
  return v;
}

TrsVariant TrsVariant::Single(float value) {
  TrsVariant v;
  v.type_ = varSingle;
  // The float is widened to double, and AsDouble returns it in that form.
  v.real_ = value;
  return v;
}

TrsVariant TrsVariant::Double(double value) {
  TrsVariant v;
  v.type_ = varDouble;
  v.real_ = value;
  return v;
}

TrsVariant TrsVariant::Currency(TrsCurrency value) {
  TrsVariant v;
  v.type_ = varCurrency;
  // The scaled integer is kept as it is, so AsCurrency returns it with no rounding.
  v.int_ = value.Scaled;
  return v;
}

TrsVariant TrsVariant::Date(TrsDateTime value) {
  TrsVariant v;
  v.type_ = varDate;
  v.real_ = value;
  return v;
}

TrsVariant TrsVariant::WideString(std::u16string value) {
  TrsVariant v;
  v.type_ = varOleStr;
  v.wide_ = std::move(value);
  return v;
}

TrsVariant TrsVariant::String(std::string narrow) {
  TrsVariant v;
  v.type_ = varString;
  v.narrow_ = std::move(narrow);
  return v;
}

TrsVariant TrsVariant::Boolean(bool value) {
  TrsVariant v;
  v.type_ = varBoolean;
  // Stored as 0 or 1, so AsInt64 gives 0 or 1 and any two true values compare equal.
  v.int_ = value ? 1 : 0;
  return v;
}

TrsVariant TrsVariant::Byte(std::uint8_t value) {
  TrsVariant v;
  v.type_ = varByte;
  v.int_ = value;
  return v;
}

TrsVariant TrsVariant::Int64(std::int64_t value) {
  TrsVariant v;
  v.type_ = varInt64;
  v.int_ = value;
  return v;
}

TrsVariant TrsVariant::Array(std::vector<TrsVariant> elements, int lowBound) {
  TrsVariant v;
  v.type_ = varArray;
  v.elements_ = std::move(elements);
  // The low bound is kept as given and has no effect on how the elements are stored.
  v.lowBound_ = lowBound;
  return v;
}

}  // namespace dvel
