#pragma once

#include <iosfwd>
#include <string>

#include "storage/TrsTypes.h"

// The layout of one key value in the section stream, which an encryptor's ciphertext of a key
// holds too (all numbers little-endian): uint16 type code, then the payload by type: ktString an
// int32 byte count (2 x characters) and the UTF-16LE text, ktBuffer an int32 byte count and the
// bytes, the fixed-size types their FixedPayloadSize bytes, ktEmpty and unknown codes nothing.

namespace dvel {

void AppendKeyValue(std::string& out, const TrsKeyValue& value);

// Reads one value in that layout from the stream's position. False when the stream ends early
// or holds a negative or odd count; `value` is then unspecified. A damaged count never makes it
// allocate more than the stream holds.
bool ReadKeyValue(std::istream& in, TrsKeyValue& value);

}  // namespace dvel
