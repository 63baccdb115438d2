// velctl db: read and change a binary record store file through the storage engine.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "platform/AtomicFile.h"
#include "platform/Hex.h"
#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsException.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/CommandLock.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/Numbers.h"

namespace dvel::velctl {
namespace {

// Footer of `velctl db --help`: the TYPE words that ParseType and the IsMember check accept, and
// the variant rule RunOn keeps.
constexpr const char* kDbFooter =
    "TYPE: string boolean integer int64 float currency datetime point buffer.\n"
    "A changed file keeps its variant (RS02 or RS03) unless --rs02 or --rs03 asks for another.";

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

// Matches exactly and is case-sensitive, so "String" gives nullopt.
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

template <typename T>
T Number(std::string_view text, const char* what) {
  // Any text ParseNumber rejects for T becomes a UsageError naming `what`, as in "'x' is not a
  // 32-bit integer".
  if (const std::optional<T> v = ParseNumber<T>(text)) return *v;
  throw UsageError("'" + std::string(text) + "' is not " + what);
}

double Real(std::string_view text, const char* what) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars must consume every character: "1.5x" stops early and is refused, and so is empty
  // text. A value out of range sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw UsageError("'" + std::string(text) + "' is not " + what);
  return v;
}

// "12.5", "-0.0001": at most four decimals, kept exactly.
TrsCurrency ParseCurrency(std::string_view text) {
  const std::string_view original = text;
  auto bad = [&] { return UsageError("'" + std::string(original) + "' is not a currency amount"); };
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Refuses ".5" (no whole part), "1.23456" (five decimals) and "5." (a dot with nothing after
  // it).
  if (whole.empty() || fraction.size() > 4 || (dot != std::string_view::npos && fraction.empty()))
    throw bad();
  // Digits only after the one sign: "--5" is no amount.
  for (const std::string_view part : {whole, fraction})
    for (const char c : part)
      if (c < '0' || c > '9') throw bad();
  std::string digits(whole);
  digits += fraction;
  // Padding to exactly four decimals makes the integer count ten-thousandths.
  digits.append(4 - fraction.size(), '0');
  std::int64_t scaled = 0;
  // Digits too many for int64 make from_chars report out of range, and the text is refused like
  // any other bad amount.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), scaled);
  if (ec != std::errc() || end != digits.data() + digits.size()) throw bad();
  return TrsCurrency{negative ? -scaled : scaled};
}

// Hex digit pairs; ",", spaces and line breaks between them are allowed, as GetAsString gives.
std::string ParseHexBytes(std::string_view text) {
  // FromHex is told which separator characters to skip; anything else it cannot read throws
  // UsageError.
  std::optional<std::string> bytes = FromHex(text, ", \r\n");
  if (!bytes) throw UsageError("'" + std::string(text) + "' is not hexadecimal bytes");
  return *bytes;
}

std::string FormatDouble(double v) {
  char buf[64];
  // Up to 15 significant digits, fixed or scientific as %g would choose, so 0.1 prints as "0.1".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string FormatCurrency(TrsCurrency c) {
  const bool negative = c.Scaled < 0;
  // The magnitude is taken in unsigned arithmetic, so even the most negative Scaled value negates
  // without overflow.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(c.Scaled) : static_cast<std::uint64_t>(c.Scaled);
  // Scaled -125000 gives "12" and "5000", trimmed to "5", giving "-12.5". Scaled 7 gives "0" and
  // "0007", giving "0.0007".
  std::string text = std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return negative ? "-" + text : text;
}

// A storage on the binary back-end, bound to exactly the file given.
struct OpenFile {
  // Sets the back-end to a custom location with empty options and the exact path, then points the
  // storage at it.
  explicit OpenFile(const std::string& file) {
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(file);
    storage.SetStorageData(&data);
  }
  TrsBinData data;  // declared first: the storage goes first
  TrsStorage storage;
};

// Only FileError is caught; any other exception from the check passes up.
bool FileExists(const std::string& file) {
  try {
    return PathExists(file);
  } catch (const FileError&) {
    return true;  // let the load say what is wrong with it
  }
}

// Prints one JSON object. "format" is the magic the file was loaded with, or null. "sections"
// holds each section's id, parent and name. "keys" holds each key's section, name, numeric type
// and text value.
int Dump(CommandContext& ctx, OpenFile& f) {
  TrsStorage& s = f.storage;
  Json dump = Json::object();
  dump["format"] =
      f.data.LoadedMagic().empty() ? Json(nullptr) : Json(NarrowToUtf8(f.data.LoadedMagic()));
  Json& sections = dump["sections"] = Json::array();
  for (int i = 0; i < s.SectionItemCount(); ++i) {
    const std::optional<TrsSectionView> item = s.GetSectionItem(i);
    sections.push_back(
        {{"id", item->Id}, {"parent", item->ParentId}, {"name", WideToUtf8(item->Name)}});
  }
  Json& keys = dump["keys"] = Json::array();
  // KeyFirst and KeyNext walk the keys with a cursor kept inside the storage, until a negative
  // index ends the walk.
  for (int i = s.KeyFirst(); i >= 0; i = s.KeyNext()) {
    const TrsKeyItem item = s.GetKeyItem(i);
    // Type codes the engine does not know have no text form.
    keys.push_back({{"section", item.SectionId},
                    {"name", WideToUtf8(item.Name)},
                    {"type", item.Value.KeyType},
                    {"value", item.Value.KeyType < kTrsKeyTypeCount
                                  ? Json(WideToUtf8(s.KeyWrapper().GetAsString()))
                                  : Json(nullptr)}});
  }
  PrintJson(ctx.out, dump);
  return kExitOk;
}

int Get(CommandContext& ctx, TrsStorage& s, const std::string& keyPath, ValueType type) {
  const std::u16string path = Utf8ToWide(keyPath);
  // A missing key becomes kNoSuchKey, so velctl exits with kExitNoSuchKey instead of printing a
  // default value.
  if (!s.KeyExist(path)) throw Error(ErrorKind::kNoSuchKey, "no such key " + keyPath);
  std::string text;
  switch (type) {
    case ValueType::kString:
      text = WideToUtf8(s.ReadString(path, u""));
      break;
    case ValueType::kBoolean:
      // Printed as "True" or "False"; set accepts only the lowercase words.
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
      // Printed as "x,y", the same form set reads.
      text = std::to_string(p.x) + "," + std::to_string(p.y);
      break;
    }
    case ValueType::kBuffer: {
      // The first call passes no buffer, and its result is taken as the byte count. Only a count
      // above zero is then read, so an empty buffer prints an empty line.
      const int size = s.ReadBuffer(path, nullptr, 0);
      std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
      if (size > 0) s.ReadBuffer(path, bytes.data(), size);
      text = ToHex(bytes, HexCase::kUpper);
      break;
    }
  }
  ctx.out << text << "\n";
  return kExitOk;
}

// Every value is parsed and checked before its Write call, so a bad value throws UsageError before
// anything is written or saved.
void Set(TrsStorage& s, const std::string& keyPath, ValueType type, const std::string& value) {
  const std::u16string path = Utf8ToWide(keyPath);
  switch (type) {
    case ValueType::kString:
      s.WriteString(path, Utf8ToWide(value));
      break;
    case ValueType::kBoolean:
      if (value != "true" && value != "false")
        throw UsageError("'" + value + "' is not true or false");
      s.WriteBoolean(path, value == "true");
      break;
    case ValueType::kInteger:
      s.WriteInteger(path, Number<std::int32_t>(value, "a 32-bit integer"));
      break;
    case ValueType::kInt64:
      s.WriteInt64(path, Number<std::int64_t>(value, "a 64-bit integer"));
      break;
    case ValueType::kFloat:
      s.WriteFloat(path, Real(value, "a number"));
      break;
    case ValueType::kCurrency:
      s.WriteCurrency(path, ParseCurrency(value));
      break;
    case ValueType::kDateTime:
      s.WriteDateTime(path, Real(value, "a number of days"));
      break;
    case ValueType::kPoint: {
      // Splits at the first comma: "3,-4" gives x 3 and y -4.
      const std::size_t comma = value.find(',');
      if (comma == std::string::npos) throw UsageError("'" + value + "' is not x,y");
      s.WritePoint(path, TrsPoint{Number<std::int32_t>(value.substr(0, comma), "x,y"),
                                  Number<std::int32_t>(value.substr(comma + 1), "x,y")});
      break;
    }
    case ValueType::kBuffer: {
      const std::string bytes = ParseHexBytes(value);
      // The byte count is narrowed to int for the storage call.
      s.WriteBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
      break;
    }
  }
}

// What a db command was given on the command line.
struct DbRequest {
  std::string verb;
  std::string file;
  std::string path;  // KEYPATH, or the PATH of delete
  std::string type;
  std::string value;
  bool rs02 = false;
  bool rs03 = false;
};

int RunOn(CommandContext& ctx, const DbRequest& r) {
  OpenFile f(r.file);
  // Only `set` starts a new file; the others need one to read.
  if (r.verb != "set" && !FileExists(r.file)) throw FileError(r.file, "no such file");
  const bool writes = r.verb == "set" || r.verb == "delete";
  // The page database of the data directory is dvel's while it is open.
  if (writes && !LockWhenWritingIn(ctx, "Data", r.file)) return kExitRefused;
  f.storage.Load();
  if (r.verb == "dump") return Dump(ctx, f);
  // ParseType is dereferenced without a check; this relies on the TYPE option's IsMember check
  // having refused every other word.
  if (r.verb == "get") return Get(ctx, f.storage, r.path, *ParseType(r.type));
  // A changed file keeps the variant it was read in (RS02 for a new file or the older
  // variant, which is never written), unless --rs02 or --rs03 asks for another.
  f.data.SetUnicode(r.rs03 || (!r.rs02 && f.data.LoadedMagic() == "RS03"));
  if (r.verb == "set") {
    Set(f.storage, r.path, *ParseType(r.type), r.value);
  } else {
    const std::u16string path = Utf8ToWide(r.path);
    // A name that is both a section and a key deletes the section.
    if (f.storage.SectionExist(path)) {
      f.storage.SectionDelete(path);
    } else if (f.storage.KeyExist(path)) {
      f.storage.KeyDelete(path);
    } else {
      throw Error(ErrorKind::kNoSuchKey, "no such section or key " + r.path);
    }
  }
  // A value the file cannot hold (a name too long, a character RS02 lacks) is refused here
  // (BinLimitError), the file as it was.
  f.storage.Save();
  return kExitOk;
}

// The storage's TrsException and TrsConvertError leave as worded errors without velctl's prefix.
// Any other exception passes up unchanged.
int Run(CommandContext& ctx, const DbRequest& r) {
  try {
    return RunOn(ctx, r);
  } catch (const TrsException&) {
    // The storage engine's value errors are told as it words them, as scripts have read them.
    RethrowInItsOwnWords();
  } catch (const TrsConvertError&) {
    RethrowInItsOwnWords();
  }
}

}  // namespace

void AddDbCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* db = app.add_subcommand("db", "Read and change a binary record store file");
  db->require_subcommand(1);
  db->footer(kDbFooter);
  // The verbs share one DbRequest through a shared_ptr held by their callbacks, so it lives on
  // after this function returns.
  auto r = std::make_shared<DbRequest>();
  const auto types = CLI::IsMember({"string", "boolean", "integer", "int64", "float", "currency",
                                    "datetime", "point", "buffer"});
  // run(verb) builds each verb's callback: it records the verb, then stores Run's result as the
  // run's exit code.
  const auto run = [&ctx, r](const char* verb) {
    return [&ctx, r, verb] {
      r->verb = verb;
      ctx.exit_code = Run(ctx, *r);
    };
  };
  // Only the writing verbs, set and delete, get the variant flags, and --rs03 excludes --rs02.
  const auto variants = [r](CLI::App* command) {
    CLI::Option* rs02 = command->add_flag("--rs02", r->rs02, "Write the file as RS02");
    command->add_flag("--rs03", r->rs03, "Write the file as RS03 (UTF-16 texts)")->excludes(rs02);
  };

  CLI::App* dump = db->add_subcommand("dump", "The record store file as JSON");
  dump->add_option("FILE", r->file, "The record store file (RS02 or RS03)")->required();
  dump->callback(run("dump"));

  CLI::App* get = db->add_subcommand("get", "One key, read as TYPE");
  get->add_option("FILE", r->file, "The record store file (RS02 or RS03)")->required();
  get->add_option("KEYPATH", r->path, "Sections and the key, e.g. \"Notes.sho/Page 1/Data\"")
      ->required();
  get->add_option("TYPE", r->type, "How the key is read")->required()->check(types);
  get->callback(run("get"));

  CLI::App* set = db->add_subcommand("set", "Writes one key; a missing FILE is made");
  set->add_option("FILE", r->file, "The record store file (RS02 or RS03)")->required();
  set->add_option("KEYPATH", r->path, "Sections and the key, e.g. \"Notes.sho/Page 1/Data\"")
      ->required();
  set->add_option("TYPE", r->type, "How the value is written")->required()->check(types);
  set->add_option("VALUE", r->value, "The value, as text of its TYPE")->required();
  variants(set);
  set->callback(run("set"));

  CLI::App* remove = db->add_subcommand("delete", "A section, or the key PATH names");
  remove->add_option("FILE", r->file, "The record store file (RS02 or RS03)")->required();
  remove->add_option("PATH", r->path, "A section, or a key (\"Notes.sho/Page 1/Data\")")
      ->required();
  variants(remove);
  remove->callback(run("delete"));
}

}  // namespace dvel::velctl
