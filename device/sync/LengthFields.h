#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dvel {

// The field encoding of the values of the "<Sync>" section: each field written as its length in
// decimal digits, ":", the bytes and ",". Any byte may appear in a field.
void AddLengthField(std::string& bytes, std::string_view field);

// Reads such fields one after the other. Next() throws FileError naming `name` ("`what` are
// damaged at offset N") at a field that is cut short or malformed.
class LengthFieldReader {
 public:
  LengthFieldReader(std::string_view bytes, const std::filesystem::path& name, const char* what)
      : bytes_(bytes), name_(name), what_(what) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t pos() const { return pos_; }
  std::string Next();

 private:
  std::string_view bytes_;
  const std::filesystem::path& name_;
  const char* what_;
  std::size_t pos_ = 0;
};

}  // namespace dvel
