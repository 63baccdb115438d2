/*
 * Writes and reads the length-prefixed fields of the sync section's values; Next checks each
 * field's digits, colon, length and closing comma before taking it.
 */
#include "device/sync/LengthFields.h"

#include "platform/FileSystem.h"

namespace dvel {

void AddLengthField(std::string& bytes, std::string_view field) {
  bytes += std::to_string(field.size());
  bytes += ':';
  bytes += field;
  bytes += ',';
}

std::string LengthFieldReader::Next() {
  const std::size_t start = pos_;
  std::size_t length = 0;
  std::size_t digits = 0;
  // At most nine digits are taken; a tenth leaves pos_ on a digit, not ":", so the field is
  // refused.
  while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9' && digits < 9) {
    length = length * 10 + static_cast<std::size_t>(bytes_[pos_++] - '0');
    ++digits;
  }
  if (digits == 0 || pos_ >= bytes_.size() || bytes_[pos_] != ':' ||
      bytes_.size() - pos_ - 1 < length + 1 || bytes_[pos_ + 1 + length] != ',') {
    throw FileError(name_, std::string(what_) + " are damaged at offset " + std::to_string(start));
  }
  std::string out(bytes_.substr(pos_ + 1, length));
  pos_ += length + 2;
  return out;
}

}  // namespace dvel
