// velctl db: read and change a binary record store file through the storage engine.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsException.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/Json.h"

namespace dvel::velctl {
namespace {

constexpr int kExitBadValue = 1;
constexpr int kExitBadFile = 2;
constexpr int kExitNoKey = 3;

constexpr const char* kDbUsage =
    "Usage: velctl db dump FILE\n"
    "       velctl db get FILE KEYPATH TYPE\n"
    "       velctl db set FILE KEYPATH TYPE VALUE [--rs02|--rs03]\n"
    "       velctl db delete FILE PATH [--rs02|--rs03]\n"
    "A changed file keeps its variant (RS02 or RS03) unless --rs02 or --rs03 asks for another.\n"
    "TYPE: string boolean integer int64 float currency datetime point buffer\n";

enum class ValueType {
  kString,
  kBoolean,
  kInteger,
  kInt64,
  kFloat,
  kCurrency,
  kDateTime,
  kPoint,
  kBuffer
};

std::optional<ValueType> ParseType(std::string_view word) {
  static constexpr std::pair<std::string_view, ValueType> kTypes[] = {
      {"string", ValueType::kString},     {"boolean", ValueType::kBoolean},
      {"integer", ValueType::kInteger},   {"int64", ValueType::kInt64},
      {"float", ValueType::kFloat},       {"currency", ValueType::kCurrency},
      {"datetime", ValueType::kDateTime}, {"point", ValueType::kPoint},
      {"buffer", ValueType::kBuffer}};
  for (const auto& [name, type] : kTypes)
    if (word == name) return type;
  return std::nullopt;
}

// A command-line value that does not fit its TYPE: wrong usage.
struct BadArgument {
  std::string message;
};

template <typename T>
T ParseNumber(std::string_view text, const char* what) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw BadArgument{"'" + std::string(text) + "' is not " + what};
  return v;
}

// "12.5", "-0.0001": at most four decimals, kept exactly.
TrsCurrency ParseCurrency(std::string_view text) {
  const std::string_view original = text;
  auto bad = [&] {
    return BadArgument{"'" + std::string(original) + "' is not a currency amount"};
  };
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || fraction.size() > 4 || (dot != std::string_view::npos && fraction.empty()))
    throw bad();
  for (char c : fraction)
    if (c < '0' || c > '9') throw bad();
  std::string digits(whole);
  digits += fraction;
  digits.append(4 - fraction.size(), '0');
  std::int64_t scaled = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), scaled);
  if (ec != std::errc() || end != digits.data() + digits.size()) throw bad();
  return TrsCurrency{negative ? -scaled : scaled};
}

// Hex digit pairs; ",", spaces and line breaks between them are allowed, as GetAsString gives.
std::string ParseHex(std::string_view text) {
  std::string bytes;
  int high = -1;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c == ',' || c == ' ' || c == '\r' || c == '\n')
      continue;
    else
      throw BadArgument{"'" + std::string(text) + "' is not hexadecimal bytes"};
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) throw BadArgument{"'" + std::string(text) + "' has an odd number of hex digits"};
  return bytes;
}

std::string FormatDouble(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string FormatCurrency(TrsCurrency c) {
  const bool negative = c.Scaled < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(c.Scaled) : static_cast<std::uint64_t>(c.Scaled);
  std::string text = std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return negative ? "-" + text : text;
}

std::string FormatHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char b : bytes) {
    out.push_back(kDigits[(static_cast<unsigned char>(b) >> 4) & 0xF]);
    out.push_back(kDigits[static_cast<unsigned char>(b) & 0xF]);
  }
  return out;
}

// A storage on the binary back-end, bound to exactly the file given.
struct OpenFile {
  explicit OpenFile(const std::string& file) {
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(file);
    storage.SetStorageData(&data);
  }
  TrsBinData data;  // declared first: the storage goes first
  TrsStorage storage;
};

bool FileExists(const std::string& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

int Dump(CommandContext& ctx, OpenFile& f) {
  TrsStorage& s = f.storage;
  JsonWriter json(ctx.out);
  json.BeginObject().Key("format");
  if (f.data.LoadedMagic().empty())
    json.Null();
  else
    json.String(WideToUtf8(NarrowToWide(f.data.LoadedMagic())));
  json.Key("sections").BeginArray();
  for (int i = 0; i < s.SectionItemCount(); ++i) {
    const TrsSectionItem* item = s.GetSectionItem(i);
    json.BeginObject()
        .Key("id")
        .Int(item->Id)
        .Key("parent")
        .Int(item->ParentId)
        .Key("name")
        .String(WideToUtf8(item->Name))
        .EndObject();
  }
  json.EndArray().Key("keys").BeginArray();
  for (int i = s.KeyFirst(); i >= 0; i = s.KeyNext()) {
    const TrsKeyItem& item = s.GetKeyItem(i);
    json.BeginObject()
        .Key("section")
        .Int(item.SectionId)
        .Key("name")
        .String(WideToUtf8(item.Name))
        .Key("type")
        .Int(item.Value.KeyType)
        .Key("value");
    // Type codes the engine does not know have no text form.
    if (item.Value.KeyType < kTrsKeyTypeCount)
      json.String(WideToUtf8(s.KeyWrapper().GetAsString()));
    else
      json.Null();
    json.EndObject();
  }
  json.EndArray().EndObject();
  ctx.out << "\n";
  return kExitOk;
}

int Get(CommandContext& ctx, TrsStorage& s, const std::string& keyPath, ValueType type) {
  const std::u16string path = Utf8ToWide(keyPath);
  if (!s.KeyExist(path)) {
    ctx.err << "velctl: no such key " << keyPath << "\n";
    return kExitNoKey;
  }
  std::string text;
  switch (type) {
    case ValueType::kString:
      text = WideToUtf8(s.ReadString(path, u""));
      break;
    case ValueType::kBoolean:
      text = s.ReadBoolean(path, false) ? "True" : "False";
      break;
    case ValueType::kInteger:
      text = std::to_string(s.ReadInteger(path, 0));
      break;
    case ValueType::kInt64:
      text = std::to_string(s.ReadInt64(path, 0));
      break;
    case ValueType::kFloat:
      text = FormatDouble(s.ReadFloat(path, 0));
      break;
    case ValueType::kCurrency:
      text = FormatCurrency(s.ReadCurrency(path, TrsCurrency{}));
      break;
    case ValueType::kDateTime:
      text = FormatDouble(s.ReadDateTime(path, 0));
      break;
    case ValueType::kPoint: {
      const TrsPoint p = s.ReadPoint(path);
      text = std::to_string(p.x) + "," + std::to_string(p.y);
      break;
    }
    case ValueType::kBuffer: {
      const int size = s.ReadBuffer(path, nullptr, 0);
      std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
      if (size > 0) s.ReadBuffer(path, bytes.data(), size);
      text = FormatHex(bytes);
      break;
    }
  }
  ctx.out << text << "\n";
  return kExitOk;
}

void Set(TrsStorage& s, const std::string& keyPath, ValueType type, const std::string& value) {
  const std::u16string path = Utf8ToWide(keyPath);
  switch (type) {
    case ValueType::kString:
      s.WriteString(path, Utf8ToWide(value));
      break;
    case ValueType::kBoolean:
      if (value != "true" && value != "false")
        throw BadArgument{"'" + value + "' is not true or false"};
      s.WriteBoolean(path, value == "true");
      break;
    case ValueType::kInteger:
      s.WriteInteger(path, ParseNumber<std::int32_t>(value, "a 32-bit integer"));
      break;
    case ValueType::kInt64:
      s.WriteInt64(path, ParseNumber<std::int64_t>(value, "a 64-bit integer"));
      break;
    case ValueType::kFloat:
      s.WriteFloat(path, ParseNumber<double>(value, "a number"));
      break;
    case ValueType::kCurrency:
      s.WriteCurrency(path, ParseCurrency(value));
      break;
    case ValueType::kDateTime:
      s.WriteDateTime(path, ParseNumber<double>(value, "a number of days"));
      break;
    case ValueType::kPoint: {
      const std::size_t comma = value.find(',');
      if (comma == std::string::npos) throw BadArgument{"'" + value + "' is not x,y"};
      s.WritePoint(path, TrsPoint{ParseNumber<std::int32_t>(value.substr(0, comma), "x,y"),
                                  ParseNumber<std::int32_t>(value.substr(comma + 1), "x,y")});
      break;
    }
    case ValueType::kBuffer: {
      const std::string bytes = ParseHex(value);
      s.WriteBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
      break;
    }
  }
}

int Usage(CommandContext& ctx) {
  ctx.err << kDbUsage;
  return kExitUsage;
}

}  // namespace

int RunDbCommand(CommandContext& ctx, const Args& argsIn) {
  // The variant a changed file is written in: the one it was read in (RS02 for a new file or
  // the older variant, which is never written), unless --rs02 or --rs03 asks for another.
  Args args;
  std::optional<bool> unicode;
  const bool changes = !argsIn.empty() && (argsIn[0] == "set" || argsIn[0] == "delete");
  for (const std::string& a : argsIn) {
    if (changes && (a == "--rs02" || a == "--rs03")) {
      const bool wanted = a == "--rs03";
      if (unicode && *unicode != wanted) return Usage(ctx);
      unicode = wanted;
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2) return Usage(ctx);
  const std::string& verb = args[0];
  const std::string& file = args[1];
  std::optional<ValueType> type;
  if (verb == "dump") {
    if (args.size() != 2) return Usage(ctx);
  } else if (verb == "get" || verb == "set") {
    if (args.size() != (verb == "get" ? 4u : 5u)) return Usage(ctx);
    type = ParseType(args[3]);
    if (!type) {
      ctx.err << "velctl: unknown TYPE " << args[3] << "\n";
      return Usage(ctx);
    }
  } else if (verb == "delete") {
    if (args.size() != 3) return Usage(ctx);
  } else {
    return Usage(ctx);
  }

  OpenFile f(file);
  try {
    // Only `set` starts a new file; the others need one to read.
    if (verb != "set" && !FileExists(file)) {
      ctx.err << "velctl: " << file << ": no such file\n";
      return kExitBadFile;
    }
    f.storage.Load();
    if (verb == "dump") return Dump(ctx, f);
    if (verb == "get") return Get(ctx, f.storage, args[2], *type);
    f.data.SetUnicode(unicode.value_or(f.data.LoadedMagic() == "RS03"));
    if (verb == "set") {
      Set(f.storage, args[2], *type, args[4]);
    } else {
      const std::u16string path = Utf8ToWide(args[2]);
      if (f.storage.SectionExist(path)) {
        f.storage.SectionDelete(path);
      } else if (f.storage.KeyExist(path)) {
        f.storage.KeyDelete(path);
      } else {
        ctx.err << "velctl: no such section or key " << args[2] << "\n";
        return kExitNoKey;
      }
    }
    f.storage.Save();
    return kExitOk;
  } catch (const BadArgument& e) {
    ctx.err << "velctl: " << e.message << "\n";
    return kExitUsage;
  } catch (const TrsException& e) {
    ctx.err << e.what() << "\n";
    return kExitBadValue;
  } catch (const TrsConvertError& e) {  // a text that is no number or date
    ctx.err << e.what() << "\n";
    return kExitBadValue;
  } catch (const FileError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    if (const auto* s = dynamic_cast<const TrsStreamFileError*>(&e))
      ctx.err << "velctl: " << s->reason() << "\n";
    return kExitBadFile;
  }
}

}  // namespace dvel::velctl
