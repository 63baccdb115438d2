#pragma once

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

#include "storage/TrsVariant.h"

// The text forms of numbers and dates used by the key conversions, following the user's locale
// (its decimal separator and its date and time formats). Parsers throw TrsConvertError with
// "'<text>' is not a valid integer value" (floating point value, date and time).

namespace dvel {

// The user's locale (std::locale("")), or the classic locale where the environment names none
// that the system knows. A copy (cheap: locales share their facets), taken under the lock that
// SetConversionLocale holds, so that a replacement never frees what a caller still uses.
std::locale ConversionLocale();
// Replaces the conversion locale (tests, or a program that lets the user choose).
void SetConversionLocale(const std::locale& locale);

std::int32_t TextToInteger(std::u16string_view text);
std::int64_t TextToInt64(std::u16string_view text);
double TextToFloat(std::u16string_view text);
TrsCurrency TextToCurrency(std::u16string_view text);
TrsDateTime TextToDateTime(std::u16string_view text);

// General form, 15 significant digits, the locale's decimal separator, no grouping.
std::u16string FloatToText(double value);
// Up to four decimals, trailing zeros dropped.
std::u16string CurrencyToText(TrsCurrency value);
// The locale's date, then its time when the time of day is not midnight.
std::u16string DateTimeToText(TrsDateTime value);

// Round to nearest, ties to even, of amount / 10000 (exact, in integers).
std::int64_t RoundCurrency(std::int64_t scaled);

}  // namespace dvel
