#pragma once

#include <string>
#include <string_view>

namespace dvel {

// A path argument: a wide path, or a narrow (Windows-1252) one converted on the way in. Names
// are separated by "/" or "\"; a leading separator makes a section path absolute.
// The referenced text must outlive the call (temporaries do).
class TrsPath {
 public:
  TrsPath(std::u16string_view path) : view_(path) {}
  TrsPath(const std::u16string& path) : view_(path) {}
  TrsPath(const char16_t* path) : view_(path) {}
  TrsPath(std::string_view narrow);
  TrsPath(const std::string& narrow) : TrsPath(std::string_view(narrow)) {}
  TrsPath(const char* narrow) : TrsPath(std::string_view(narrow)) {}
  TrsPath(const TrsPath&) = delete;
  TrsPath& operator=(const TrsPath&) = delete;

  std::u16string_view View() const { return view_; }

 private:
  std::u16string owned_;
  std::u16string_view view_;
};

}  // namespace dvel
