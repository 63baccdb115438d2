#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

namespace dvel {

// Registry value types. Values of any type are kept; these are the ones the text form names.
enum RegType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// A value as the registry keeps it: the data is the raw byte image, strings as UTF-16LE with
// their terminating zero character (exactly what the wide registry interface returns).
struct RegValue {
  std::u16string name;  // empty: the key's default value ("@")
  std::uint32_t type = kRegNone;
  std::string data;
};

// One key of the tree. Values keep the order they were added in; subkeys are kept sorted by
// name without regard to case, as the registry enumerates them.
struct RegNode {
  RegNode() = default;
  RegNode(const RegNode&) = delete;
  RegNode& operator=(const RegNode&) = delete;
  // Releases the subkeys level by level, so that a deep chain does not recurse once per key.
  ~RegNode();

  std::u16string name;
  std::vector<RegValue> values;
  std::vector<std::shared_ptr<RegNode>> subkeys;
  bool deleted = false;  // set when the key was deleted while a handle still held it

  RegValue* FindValue(std::u16string_view value_name);
  std::shared_ptr<RegNode> FindSubKey(std::u16string_view key_name) const;
  // Returns the existing subkey of that name, or inserts a new one in sorted place.
  std::shared_ptr<RegNode> AddSubKey(std::u16string_view key_name);
};

// A string datum: `text` as UTF-16LE with its terminating zero character.
std::string RegStringData(std::u16string_view text);
// The text of a string datum: its UTF-16LE characters up to the first zero character (a
// trailing odd byte is ignored).
std::u16string RegDataText(std::string_view data);

// Key and value names compare without regard to case (full Unicode case folding).
int CompareRegNames(std::u16string_view a, std::u16string_view b);
bool SameRegName(std::u16string_view a, std::u16string_view b);

// Splits a key path at backslashes; runs of backslashes and backslashes at either end separate
// nothing ("a\\\\b\\" is "a", "b").
std::vector<std::u16string> SplitRegPath(std::u16string_view path);

// True when `name` can be kept in the text form: valid UTF-16 without line breaks or zero
// characters; key names must also be non-empty and free of backslashes.
bool IsValidRegValueName(std::u16string_view name);
bool IsValidRegKeyName(std::u16string_view name);

// A registry file that cannot be parsed. The message names the file and the line.
class RegistryFileError : public FileError {
 public:
  RegistryFileError(const std::filesystem::path& file, std::size_t line, const std::string& what)
      : FileError(file, "line " + std::to_string(line) + ": " + what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// The registry export text format ("Windows Registry Editor Version 5.00") of one root key,
// e.g. "HKEY_LOCAL_MACHINE". On this system the file text is UTF-8 (the Windows tool writes
// UTF-16); everything else follows the export format.
//
// Parses `text` into a tree whose node is the root key. Every key, value name and datum must be
// well formed; anything else throws RegistryFileError naming `file` and the line.
std::shared_ptr<RegNode> ParseRegistryText(std::string_view text, std::string_view root_name,
                                           const std::filesystem::path& file);

// The text of the tree under `root`, in a form ParseRegistryText reads back to the same tree
// (values that have no exact text form are written as hex(N) bytes).
std::string WriteRegistryText(const RegNode& root, std::string_view root_name);

}  // namespace dvel
