#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "platform/RegistryStore.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/Json.h"

// velctl registry get|set|list: the registry store as the program sees it, so that scripts can
// set the data directory and the other installation settings.

namespace dvel::velctl {
namespace {

constexpr int kExitRefused = 1;
constexpr int kExitNoSuchKey = 3;

constexpr const char* kRegistryUsage =
    "usage: velctl registry get KEYPATH NAME | set KEYPATH NAME string|dword|binary VALUE |"
    " list KEYPATH\n"
    "KEYPATH starts with the root key: HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL\n";

struct KeyPath {
  RegRoot root;
  std::u16string path;
};

std::optional<KeyPath> ParseKeyPath(const std::string& text) {
  const std::size_t slash = text.find('\\');
  std::optional<RegRoot> root = RegRootFromName(text.substr(0, slash));
  if (!root) return std::nullopt;
  return KeyPath{*root, slash == std::string::npos ? u"" : Utf8ToWide(text.substr(slash + 1))};
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  for (char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    out += digits;
  }
  return out;
}

std::vector<std::string> MultiStrings(std::string_view data) {
  std::vector<std::string> out;
  std::u16string current;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                         static_cast<unsigned char>(data[i + 1]) << 8);
    if (c != u'\0') {
      current.push_back(c);
    } else if (current.empty()) {
      break;  // the empty string that ends the list
    } else {
      out.push_back(WideToUtf8(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(WideToUtf8(current));
  return out;
}

std::uint32_t Dword(std::string_view data) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  return v;
}

std::string TypeName(std::uint32_t type) {
  switch (type) {
    case kRegSz:
      return "string";
    case kRegExpandSz:
      return "expand-string";
    case kRegBinary:
      return "binary";
    case kRegDword:
      return "dword";
    case kRegMultiSz:
      return "multi-string";
    default: {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x)", type);
      return buf;
    }
  }
}

void PrintPlain(std::ostream& out, const RegValue& v) {
  if (v.type == kRegSz || v.type == kRegExpandSz) {
    out << WideToUtf8(RegDataText(v.data)) << "\n";
  } else if (v.type == kRegDword && v.data.size() == 4) {
    out << Dword(v.data) << "\n";
  } else if (v.type == kRegMultiSz) {
    for (const std::string& s : MultiStrings(v.data)) out << s << "\n";
  } else {
    out << Hex(v.data) << "\n";
  }
}

void WriteJsonValue(JsonWriter& json, const RegValue& v) {
  json.BeginObject().Key("name").String(WideToUtf8(v.name)).Key("type").String(TypeName(v.type));
  json.Key("value");
  if (v.type == kRegSz || v.type == kRegExpandSz) {
    json.String(WideToUtf8(RegDataText(v.data)));
  } else if (v.type == kRegDword && v.data.size() == 4) {
    json.Int(Dword(v.data));
  } else if (v.type == kRegMultiSz) {
    json.BeginArray();
    for (const std::string& s : MultiStrings(v.data)) json.String(s);
    json.EndArray();
  } else {
    json.String(Hex(v.data));
  }
  json.EndObject();
}

std::optional<std::string> ParseDword(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const bool negative = text[0] == '-';
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX) ||
      (negative && text.size() > 1 && text[1] == '0')) {
    return std::nullopt;
  }
  const auto u = static_cast<std::uint32_t>(v);
  std::string data;
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  return data;
}

// Hex digits in pairs; spaces, commas and colons between the pairs are allowed.
std::optional<std::string> ParseHex(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ',' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string data;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    data.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return data;
}

int Usage(CommandContext& ctx) {
  ctx.err << kRegistryUsage;
  return kExitUsage;
}

}  // namespace

int RunRegistryCommand(CommandContext& ctx, const Args& args) {
  if (args.empty()) return Usage(ctx);
  const std::string& verb = args[0];
  const bool ok_count = (verb == "get" && args.size() == 3) ||
                        (verb == "set" && args.size() == 5) || (verb == "list" && args.size() == 2);
  if (!ok_count) return Usage(ctx);
  std::optional<KeyPath> key_path = ParseKeyPath(args[1]);
  if (!key_path) {
    ctx.err << "velctl: KEYPATH must start with a root key such as HKEY_LOCAL_MACHINE\n";
    return kExitUsage;
  }

  RegistryStore store(RegistryStore::DefaultFolder());
  if (verb == "set") {
    const std::string& type = args[3];
    const std::string& text = args[4];
    std::optional<std::string> data;
    std::uint32_t reg_type = kRegNone;
    if (type == "string") {
      reg_type = kRegSz;
      data = RegStringData(Utf8ToWide(text));
    } else if (type == "dword") {
      reg_type = kRegDword;
      data = ParseDword(text);
    } else if (type == "binary") {
      reg_type = kRegBinary;
      data = ParseHex(text);
    } else {
      return Usage(ctx);
    }
    if (!data) {
      ctx.err << "velctl: not a " << type << " value: " << text << "\n";
      return kExitRefused;
    }
    std::optional<RegistryKey> key = store.CreateKey(key_path->root, key_path->path);
    if (!key || !key->SetValue(Utf8ToWide(args[2]), reg_type, *data)) {
      ctx.err << "velctl: a key or value name cannot be stored: " << args[1] << " " << args[2]
              << "\n";
      return kExitRefused;
    }
    store.Flush();
    return kExitOk;
  }

  std::optional<RegistryKey> key = store.OpenKey(key_path->root, key_path->path);
  if (!key) {
    ctx.err << "velctl: no such key: " << args[1] << "\n";
    return kExitNoSuchKey;
  }
  if (verb == "get") {
    std::optional<RegValue> value = key->QueryValue(Utf8ToWide(args[2]));
    if (!value) {
      ctx.err << "velctl: no value " << args[2] << " in " << args[1] << "\n";
      return kExitNoSuchKey;
    }
    PrintPlain(ctx.out, *value);
    return kExitOk;
  }

  JsonWriter json(ctx.out);
  json.BeginObject().Key("key").String(args[1]).Key("subkeys").BeginArray();
  for (std::size_t i = 0; std::optional<std::u16string> name = key->SubKeyName(i); ++i) {
    json.String(WideToUtf8(*name));
  }
  json.EndArray().Key("values").BeginArray();
  for (std::size_t i = 0; std::optional<RegValue> value = key->ValueAt(i); ++i) {
    WriteJsonValue(json, *value);
  }
  json.EndArray().EndObject();
  ctx.out << "\n";
  return kExitOk;
}

}  // namespace dvel::velctl
