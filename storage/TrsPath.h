#pragma once

#include <cstddef>
#include <optional>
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

template <typename Char>
constexpr bool IsPathSeparator(Char c) {
  return c == Char('/') || c == Char('\\');
}

// The names of a path separated by "/" or "\", one at a time. Separators at the start are
// skipped (whether there was one is the caller's question) and one at the end ends the path; two
// in a row give an empty name, which no section can have. Views into `path`.
template <typename Char>
class PathNames {
 public:
  explicit PathNames(std::basic_string_view<Char> path) : path_(path) {
    while (at_ < path_.size() && IsPathSeparator(path_[at_])) ++at_;
  }
  // The next name; nullopt after the last.
  std::optional<std::basic_string_view<Char>> Next() {
    if (at_ >= path_.size()) return std::nullopt;
    std::size_t end = at_;
    while (end < path_.size() && !IsPathSeparator(path_[end])) ++end;
    const std::basic_string_view<Char> name = path_.substr(at_, end - at_);
    at_ = end + 1;
    return name;
  }

 private:
  std::basic_string_view<Char> path_;
  std::size_t at_ = 0;
};

}  // namespace dvel
