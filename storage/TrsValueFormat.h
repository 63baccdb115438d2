#pragma once

#include <string>
#include <string_view>

#include "storage/TrsPersistent.h"
#include "storage/TrsVariant.h"

// Byte layouts of the composite values kept in ktBuffer keys (all numbers little-endian).
//
// Variant array: int32 element count, then per element an int32 variant type code and its bytes
// (2 small integer, 3 integer, 4 single, 5 double, 6 currency, 7 date, 8/256 string, 11 boolean,
// 17 byte). A string is an int32 length and the text: UTF-16LE with bit 31 of the length set
// (length = 2 x characters) when the text has a character above 255 or one without a
// Windows-1252 byte, otherwise its Windows-1252 bytes.
//
// Property list (persistent objects): per property a uint8 name length (1..255), the name's
// bytes and the value as one variant-array element; closed by a zero length byte.
// Component: uint8 length + class name, uint8 length + component name, then its property list.

namespace dvel {

// Throws TrsException "... Can't write value as array type." for an element it cannot store
// (or a value that is not an array).
std::string EncodeVariantArray(const TrsVariant& array);
// Throws TrsException "... Can't read value as array type." for bytes that end early.
TrsVariant DecodeVariantArray(std::string_view bytes);

std::string EncodeProperties(const TrsPersistent& object);
void DecodeProperties(std::string_view bytes, TrsPersistent& object);
std::string EncodeComponent(const TrsComponent& component);
void DecodeComponent(std::string_view bytes, TrsComponent& component);

}  // namespace dvel
