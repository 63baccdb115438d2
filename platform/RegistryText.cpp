/*
 * Converts between a root key's tree of RegNode objects and registry-export text, and supplies the
 * name rules the tree relies on. Parser walks a string view line by line. It tracks the current
 * key and the line number for RegistryFileError, and builds the tree through RegNode::AddSubKey
 * and FindValue. WriteRegistryText turns the same tree back into text: a header, one section per
 * key and one line per value. Names are UTF-16 and compared with ICU case folding, and each node's
 * subkeys stay sorted by that comparison so lookups can binary search.
 */
#include "platform/RegistryText.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace dvel {
namespace {

// After trimming, the first line that is neither blank nor a ';' comment must equal this exactly.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Once a hex line reaches this many characters, counting its indent and the value's name, it is
// continued after the next comma.
constexpr std::size_t kHexLineWidth = 76;

std::optional<std::u16string> FromUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::u16string();
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Two-pass ICU conversion: this call has no buffer and only measures, reporting the expected
  // U_BUFFER_OVERFLOW_ERROR; malformed UTF-8 fails here or in the second call and gives nullopt.
  u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  // With the buffer exactly full, ICU only warns that the result is unterminated, which U_FAILURE
  // does not count; std::u16string supplies its own terminator.
  u_strFromUTF8(out.data(), length, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()),
                &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// Same two-pass scheme as FromUtf8; an unpaired surrogate makes the conversion fail.
std::optional<std::string> ToUtf8(std::u16string_view wide) {
  if (wide.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, wide.data(), static_cast<int32_t>(wide.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, nullptr, wide.data(), static_cast<int32_t>(wide.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// Rejects unpaired surrogates: a lead unit must be followed by a trail unit, a trail unit may only
// follow a lead, and a lead at the very end fails.
bool IsWellFormed(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (U16_IS_LEAD(s[i])) {
      if (i + 1 >= s.size() || !U16_IS_TRAIL(s[i + 1])) return false;
      ++i;
    } else if (U16_IS_TRAIL(s[i])) {
      return false;
    }
  }
  return true;
}

// The text of a REG_SZ datum when the quoted form carries it exactly: an even number of bytes
// ending in the only zero character, well formed, no line breaks.
std::optional<std::string> QuotableText(std::string_view data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  // Reads every UTF-16 unit except the last pair, low byte first; for example 41 00 00 00 gives
  // "A". An embedded zero, CR or LF means the quoted form could not give back these exact bytes.
  for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                       (static_cast<unsigned char>(data[i + 1]) << 8));
    if (c == u'\0' || c == u'\r' || c == u'\n') return std::nullopt;
    text.push_back(c);
  }
  // The final pair must be the terminator; without it, as for 41 00 42 00, the value is written in
  // hex form instead.
  if (data[data.size() - 2] != '\0' || data[data.size() - 1] != '\0') return std::nullopt;
  if (!IsWellFormed(text)) return std::nullopt;
  return ToUtf8(text);
}

std::string Quote(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Only backslash and double quote are escaped, matching the two escapes ParseQuoted accepts;
    // every other byte, including multi-byte UTF-8, passes through unchanged.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// -1 marks a non-hex character; every caller checks for it before using the digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only spaces and tabs are trimmed; NextLine has already removed the CR.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view root_name, const std::filesystem::path& file)
      : text_(text), root_name_(root_name), file_(file), root_(std::make_shared<RegNode>()) {
    // The root name becomes the top node's name, and every key line must start with it.
    root_->name = *FromUtf8(root_name);
  }

  std::shared_ptr<RegNode> Run() {
    // A leading UTF-8 byte-order mark is dropped so it cannot break the header comparison.
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    bool seen_header = false;
    while (NextLine()) {
      std::string_view line = TrimSpaces(line_);
      // Blank lines and ';' comments are skipped everywhere, including before the header, so a
      // file with nothing else parses to an empty root.
      if (line.empty() || line.front() == ';') continue;
      if (!seen_header) {
        if (line != kHeader) Fail("not a registry file: \"" + std::string(kHeader) + "\" expected");
        seen_header = true;
        continue;
      }
      // Dispatch is on the first character after trimming: '[' opens a key section, and '"' or '@'
      // starts a value line.
      if (line.front() == '[') {
        ParseKeyLine(line);
      } else if (line.front() == '"' || line.front() == '@') {
        ParseValueLine(line);
      } else {
        Fail("unexpected text");
      }
    }
    return root_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw RegistryFileError(file_, line_number_, what);
  }

  // Splits on LF and drops one trailing CR, so LF and CRLF files parse alike; line_number_ starts
  // at 1 and counts every physical line, including continuations read by ParseHexBytes.
  bool NextLine() {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(pos_, end - pos_);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    pos_ = end + 1;
    ++line_number_;
    return true;
  }

  std::u16string Wide(std::string_view utf8) const {
    std::optional<std::u16string> wide = FromUtf8(utf8);
    if (!wide) Fail("text is not valid UTF-8");
    return *wide;
  }

  void ParseKeyLine(std::string_view line) {
    // The brackets are stripped after trimming, so "[A]" gives the inner text "A".
    if (line.size() < 2 || line.back() != ']') Fail("key line without closing \"]\"");
    std::string_view inner = line.substr(1, line.size() - 2);
    // A leading '-' asks for a key deletion, which the tree has no way to record.
    if (inner.starts_with('-')) Fail("key deletions cannot be stored");
    std::vector<std::u16string> parts = SplitRegPath(Wide(inner));
    // The first part must name this file's root, in any case: in the HKEY_CURRENT_USER file,
    // "[hkey_current_user\Software\X]" selects the root, then Software, then X, creating them as
    // needed.
    if (parts.empty() || !SameRegName(parts.front(), root_->name)) {
      Fail("key outside " + std::string(root_name_));
    }
    current_ = root_;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!IsValidRegKeyName(parts[i])) Fail("bad key name");
      // AddSubKey returns an existing key of the same name, so a section repeated later in the
      // file adds to the same node.
      current_ = current_->AddSubKey(parts[i]);
    }
  }

  // A quoted string starting at `s[0] == '"'`; returns its UTF-8 text and consumes it.
  std::string ParseQuoted(std::string_view& s) const {
    std::string out;
    // Starts just after the opening quote; each accepted escape yields the escaped character
    // itself.
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= s.size()) Fail("string without closing quote");
      char c = s[i];
      if (c == '"') break;
      if (c == '\\') {
        if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
          Fail("unknown escape in string (only \\\\ and \\\" are known)");
        }
        c = s[++i];
      }
      out.push_back(c);
    }
    // Consumes through the closing quote, leaving `s` at whatever follows it.
    s.remove_prefix(i + 1);
    return out;
  }

  void ParseValueLine(std::string_view line) {
    // Values go to current_, which the last key line set.
    if (!current_) Fail("value before the first key line");
    std::u16string name;
    if (line.front() == '@') {
      // "@" is the default value, kept with an empty name.
      line.remove_prefix(1);
    } else {
      name = Wide(ParseQuoted(line));
      if (!IsValidRegValueName(name)) Fail("bad value name");
    }
    line = TrimSpaces(line);
    if (!line.starts_with('=')) Fail("\"=\" expected after the value name");
    line = TrimSpaces(line.substr(1));

    RegValue value;
    value.name = name;
    if (line.starts_with('"')) {
      value.type = kRegSz;
      // Quoted text is stored as REG_SZ bytes: UTF-16LE plus a zero terminator, built by
      // RegStringData.
      value.data = RegStringData(Wide(ParseQuoted(line)));
      if (!TrimSpaces(line).empty()) Fail("text after the closing quote");
    } else if (line.starts_with("dword:")) {
      std::string_view digits = TrimSpaces(line.substr(6));
      // At most 8 digits keep v within 32 bits; for example "dword:12a" gives v = 0x12a.
      if (digits.empty() || digits.size() > 8) Fail("dword needs 1 to 8 hex digits");
      std::uint32_t v = 0;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) Fail("dword needs 1 to 8 hex digits");
        v = (v << 4) | static_cast<std::uint32_t>(d);
      }
      // Stored little-endian, so 0x12a becomes the bytes 2a 01 00 00.
      for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
      value.type = kRegDword;
    } else if (line.starts_with("hex:")) {
      value.type = kRegBinary;
      value.data = ParseHexBytes(line.substr(4));
    } else if (line.starts_with("hex(")) {
      std::size_t close = line.find("):");
      // `close` is the index of "):". A value of 4 means empty parentheses, and anything over 12
      // means more than 8 digits. For example, "hex(7):00" has close 5 and type 7.
      if (close == std::string_view::npos || close == 4 || close > 12) Fail("bad hex(type)");
      std::uint32_t type = 0;
      for (char c : line.substr(4, close - 4)) {
        int d = HexDigit(c);
        if (d < 0) Fail("bad hex(type)");
        type = (type << 4) | static_cast<std::uint32_t>(d);
      }
      value.type = type;
      value.data = ParseHexBytes(line.substr(close + 2));
    } else if (line == "-") {
      Fail("value deletions cannot be stored");
    } else {
      Fail("unknown value data");
    }

    // A repeated value name in the same key replaces the earlier one, matched case-insensitively.
    if (RegValue* existing = current_->FindValue(value.name)) {
      *existing = std::move(value);
    } else {
      current_->values.push_back(std::move(value));
    }
  }

  // Comma-separated two-digit hex bytes; a line ending in a backslash continues on the next.
  std::string ParseHexBytes(std::string_view s) {
    std::string bytes;
    for (;;) {
      s = TrimSpaces(s);
      // A trailing backslash is cut off before the bytes are read, and whether it was there
      // decides whether another line is read.
      bool continues = s.ends_with('\\');
      if (continues) s = TrimSpaces(s.substr(0, s.size() - 1));
      bool expect_byte = true;
      while (!s.empty()) {
        if (expect_byte) {
          // Each byte needs exactly two digits, so "1,2" fails because "1," is not two hex digits.
          if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) Fail("bad hex byte");
          bytes.push_back(static_cast<char>(HexDigit(s[0]) * 16 + HexDigit(s[1])));
          s = TrimSpaces(s.substr(2));
          expect_byte = false;
        } else {
          if (s.front() != ',') Fail("\",\" expected between hex bytes");
          s = TrimSpaces(s.substr(1));
          expect_byte = true;
        }
      }
      // A list may end in "," only where it continues on the next line.
      if (expect_byte && !bytes.empty() && !continues) Fail("hex list ends with \",\"");
      if (!continues) return bytes;
      // Continuation lines come straight from NextLine, without Run's skipping of comments and
      // blanks; line_number_ still advances, so an error names the continuation line.
      if (!NextLine()) Fail("hex list continues past the end of the file");
      s = line_;
    }
  }

  // Views the caller's buffer, which must outlive Run; file_ is likewise only a reference.
  std::string_view text_;
  std::string_view root_name_;
  const std::filesystem::path& file_;
  std::shared_ptr<RegNode> root_;
  // Null until the first key line; after that, the key that value lines go to.
  std::shared_ptr<RegNode> current_;
  std::size_t pos_ = 0;
  std::size_t line_number_ = 0;
  std::string_view line_;
};

void AppendHex(std::string& out, std::string_view prefix, std::string_view data) {
  // With no newline in `out`, npos + 1 wraps to 0, so the width is counted from the buffer's
  // start.
  std::size_t line_start = out.rfind('\n') + 1;  // the value's name is on this line too
  out += prefix;
  char digits[3];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(data[i]));
    out += digits;
    if (i + 1 < data.size()) {
      out += ',';
      // Breaks only after a comma, so a broken line ends in ",\" as ParseHexBytes expects;
      // line_start is set just after the new newline, so the two-space indent counts toward the
      // next line's width.
      if (out.size() - line_start >= kHexLineWidth) {
        out += "\\\n  ";
        line_start = out.size() - 2;
      }
    }
  }
}

void WriteValue(std::string& out, const RegValue& v) {
  // An empty name is written as @; other names go through Quote, so ParseQuoted reads them back
  // unchanged.
  out += v.name.empty() ? std::string("@") : Quote(*ToUtf8(v.name));
  out += '=';
  if (v.type == kRegSz) {
    // Only REG_SZ data the quoted form reproduces byte for byte is quoted; anything else falls
    // through to the hex forms below, keeping its exact bytes.
    if (std::optional<std::string> text = QuotableText(v.data)) {
      out += Quote(*text);
      out += '\n';
      return;
    }
  }
  // DWORD data of any length other than 4 bytes cannot be shown as dword: and is written in hex
  // form instead.
  if (v.type == kRegDword && v.data.size() == 4) {
    std::uint32_t d = 0;
    // Reassembles the little-endian bytes, so 2a 01 00 00 prints as dword:0000012a.
    for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(v.data[i]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    out += buf;
  } else if (v.type == kRegBinary) {
    AppendHex(out, "hex:", v.data);
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
    AppendHex(out, prefix, v.data);
  }
  out += '\n';
}

void WriteKeyLines(std::string& out, const RegNode& node, const std::string& path) {
  // Each section is preceded by a blank line.
  out += "\n[" + path + "]\n";
  for (const RegValue& v : node.values) WriteValue(out, v);
}

// Every key below the root, each before its subkeys, with a stack of our own rather than
// recursion: keys may nest tens of thousands deep.
void WriteKeys(std::string& out, const RegNode& root, std::string path) {
  struct Pending {
    const RegNode* node;
    std::size_t next;         // the subkey to write next
    std::size_t path_length;  // of the node's own path
  };
  // Each entry records how much of `path` belongs to its node, so after a deep branch the path is
  // cut back to the parent's length before the next sibling is appended.
  std::vector<Pending> stack{{&root, 0, path.size()}};
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next >= top.node->subkeys.size()) {
      stack.pop_back();
      continue;
    }
    const RegNode& sub = *top.node->subkeys[top.next++];
    path.resize(top.path_length);
    path += '\\';
    path += *ToUtf8(sub.name);
    WriteKeyLines(out, sub, path);
    // Pushing the subkey right after writing it gives pre-order, with siblings in their sorted
    // order, so written files list keys sorted.
    stack.push_back({&sub, 0, path.size()});
  }
}

}  // namespace

// Each unit is written low byte first, then a zero unit is appended: u"A" gives 41 00 00 00, and
// empty text gives 00 00.
std::string RegStringData(std::u16string_view text) {
  std::string data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    data.push_back(static_cast<char>(c & 0xFF));
    data.push_back(static_cast<char>(c >> 8));
  }
  data.append(2, '\0');
  return data;
}

std::u16string RegDataText(std::string_view data) {
  std::u16string text;
  // Stops at the first zero character, so the terminator and anything after it are dropped; an odd
  // final byte is ignored.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                         static_cast<unsigned char>(data[i + 1]) << 8);
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

int CompareRegNames(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  // Compares with full Unicode case folding, and the raw result is reduced to -1, 0 or 1.
  int r = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                           static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameRegName(std::u16string_view a, std::u16string_view b) {
  return CompareRegNames(a, b) == 0;
}

std::vector<std::u16string> SplitRegPath(std::u16string_view path) {
  std::vector<std::u16string> parts;
  std::size_t i = 0;
  // A leading, trailing or doubled backslash adds no part, so "\A\\B\" splits into "A" and "B".
  while (i < path.size()) {
    std::size_t end = path.find(u'\\', i);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

bool IsValidRegValueName(std::u16string_view name) {
  if (!IsWellFormed(name)) return false;
  // The explicit length 3 keeps the NUL in the set; an empty name passes, which is how the default
  // value is named.
  return name.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string_view::npos;
}

bool IsValidRegKeyName(std::u16string_view name) {
  // Key names also need at least one character and no backslash, since a backslash would split
  // them as a path.
  return !name.empty() && IsValidRegValueName(name) && name.find(u'\\') == std::u16string::npos;
}

RegNode::~RegNode() {
  // Tears the subtree down with a list instead of nested destructor calls, which would recurse
  // once per level.
  std::vector<std::shared_ptr<RegNode>> pending = std::move(subkeys);
  while (!pending.empty()) {
    std::shared_ptr<RegNode> node = std::move(pending.back());
    pending.pop_back();
    // The last owner's subkeys are taken over, so that releasing it releases no subkey itself.
    if (node.use_count() == 1) {
      for (auto& sub : node->subkeys) pending.push_back(std::move(sub));
      node->subkeys.clear();
    }
  }
}

// Linear and case-insensitive; values keep insertion order rather than being sorted.
RegValue* RegNode::FindValue(std::u16string_view value_name) {
  for (RegValue& v : values) {
    if (SameRegName(v.name, value_name)) return &v;
  }
  return nullptr;
}

std::shared_ptr<RegNode> RegNode::FindSubKey(std::u16string_view key_name) const {
  // The binary search relies on subkeys being sorted by CompareRegNames, which AddSubKey keeps by
  // inserting at the lower bound.
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), key_name,
                             [](const std::shared_ptr<RegNode>& n, std::u16string_view k) {
                               return CompareRegNames(n->name, k) < 0;
                             });
  if (it != subkeys.end() && SameRegName((*it)->name, key_name)) return *it;
  return nullptr;
}

std::shared_ptr<RegNode> RegNode::AddSubKey(std::u16string_view key_name) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), key_name,
                             [](const std::shared_ptr<RegNode>& n, std::u16string_view k) {
                               return CompareRegNames(n->name, k) < 0;
                             });
  // An existing key of the same name, in any case, is returned as is, so no duplicate arises and
  // the stored spelling is kept.
  if (it != subkeys.end() && SameRegName((*it)->name, key_name)) return *it;
  auto node = std::make_shared<RegNode>();
  node->name = std::u16string(key_name);
  subkeys.insert(it, node);
  return node;
}

std::shared_ptr<RegNode> ParseRegistryText(std::string_view text, std::string_view root_name,
                                           const std::filesystem::path& file) {
  return Parser(text, root_name, file).Run();
}

std::string WriteRegistryText(const RegNode& root, std::string_view root_name) {
  std::string out(kHeader);
  out += '\n';
  // The root key always exists; it gets a line only when it holds values or nothing else
  // would show that the file is about it.
  if (!root.values.empty()) WriteKeyLines(out, root, std::string(root_name));
  // Writes every descendant key; a root with neither values nor subkeys gives only the header
  // line.
  WriteKeys(out, root, std::string(root_name));
  return out;
}

}  // namespace dvel
