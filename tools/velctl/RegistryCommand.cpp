/*
 * Implements the registry subcommands get, set and list over the RegistryStore in its default
 * folder. WithKeyPath splits KEYPATH at its first backslash into a root key and a subkey path,
 * then hands the store, root and path to each command. get prints one value as text and list
 * prints a key's subkeys and values as JSON. set first parses TYPE and VALUE into raw value bytes,
 * then takes the lock of the data directory the registry currently names, and only then creates
 * the key and writes the value. All three subcommands bind their arguments to one shared
 * RegistryRequest.
 */
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "app/AppCore.h"
#include "platform/Hex.h"
#include "platform/RegistryStore.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/CommandLock.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/Numbers.h"

// velctl registry get|set|list: the registry store as the program sees it, so that scripts can
// set the data directory and the other installation settings.

namespace dvel::velctl {
namespace {

constexpr const char* kRegistryFooter =
    "KEYPATH starts with the root key: HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL";

// Reads multi-string data as little-endian 16-bit units, in which a zero unit ends each string and
// an empty string ends the list. For example, the bytes a,0,0,0,b,0,0,0,0,0 give "a" and "b". A
// zero pair met where a new string would start stops the reading, so anything after it is dropped.
std::vector<std::string> MultiStrings(std::string_view data) {
  std::vector<std::string> out;
  std::u16string current;
  // Stepping two bytes at a time and requiring i + 1 inside the data ignores an odd last byte.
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
  // Data that stops without a final zero unit still yields its last string.
  if (!current.empty()) out.push_back(WideToUtf8(current));
  return out;
}

// Little-endian: the bytes 01 02 00 00 give 1 + 2 * 256 = 513. Bytes past the fourth are ignored,
// and fewer than four fill only the low bytes.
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
    default:
      // Any other type number is shown as hex(...) so that an unusual value can still be listed.
      return "hex(" + HexNumber(type) + ")";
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
    out << ToHex(v.data) << "\n";
  }
}

// Takes the same branches as PrintPlain, except that a dword stays a JSON number and a
// multi-string becomes a JSON array.
Json JsonValue(const RegValue& v) {
  Json value;
  if (v.type == kRegSz || v.type == kRegExpandSz) {
    value = WideToUtf8(RegDataText(v.data));
  } else if (v.type == kRegDword && v.data.size() == 4) {
    value = Dword(v.data);
  } else if (v.type == kRegMultiSz) {
    value = MultiStrings(v.data);
  } else {
    value = ToHex(v.data);
  }
  return {{"name", WideToUtf8(v.name)}, {"type", TypeName(v.type)}, {"value", value}};
}

// A dword: decimal (down to -2147483648, stored as its 32 bits) or 0x hexadecimal.
std::optional<std::string> ParseDword(const std::string& text) {
  std::optional<std::uint32_t> u = ParseNumber<std::uint32_t>(text, true);
  // Text that is no unsigned number is tried as a signed one: "-1" parses as -1 and is stored as
  // 0xFFFFFFFF, and "-2147483648" is stored as 0x80000000.
  if (!u) {
    if (const std::optional<std::int32_t> negative = ParseNumber<std::int32_t>(text))
      u = static_cast<std::uint32_t>(*negative);
  }
  if (!u) return std::nullopt;
  std::string data;
  // Written low byte first, so 513 becomes the bytes 01 02 00 00, the order Dword reads back.
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((*u >> (8 * i)) & 0xFF));
  return data;
}

// One instance is shared by get, set and list; each fills only the fields its own options bind.
struct RegistryRequest {
  std::string key_path, name, type, value;
};

// Runs `command` on the key KEYPATH names, in the registry of this user.
template <typename Command>
int WithKeyPath(const std::string& text, const Command& command) {
  // Without a backslash, substr(0, npos) keeps the whole text as the root name and the subkey path
  // is empty, so the root key itself is used.
  const std::size_t slash = text.find('\\');
  const std::optional<RegRoot> root = RegRootFromName(text.substr(0, slash));
  // Thrown before the store is opened, so a bad root touches nothing.
  if (!root) throw UsageError("KEYPATH must start with a root key such as HKEY_LOCAL_MACHINE");
  RegistryStore store(RegistryStore::DefaultFolder());
  return command(store, *root,
                 slash == std::string::npos ? u"" : Utf8ToWide(text.substr(slash + 1)));
}

// A change of the registry changes what dvel reads: it waits for the dvel of the data directory
// the registry names (never the --data-dir of this run: dvel has none).
// A registry that names no usable data directory, or one whose lock file cannot be made, is no
// registry a dvel could have started from: the change may be what mends it.
bool LockNamedDataDirectory(CommandContext& ctx) {
  try {
    RegistryStore store(RegistryStore::DefaultFolder());
    // Set treats false as a refusal and writes nothing.
    return LockDataDirectory(ctx, NamedDataDirectory(store));
  } catch (const std::exception&) {
    return true;
  }
}

int Set(CommandContext& ctx, const RegistryRequest& r) {
  return WithKeyPath(
      r.key_path, [&](RegistryStore& store, RegRoot root, const std::u16string& path) {
        std::optional<std::string> data;
        std::uint32_t reg_type = kRegNone;
        if (r.type == "string") {
          reg_type = kRegSz;
          data = RegStringData(Utf8ToWide(r.value));
        } else if (r.type == "dword") {
          reg_type = kRegDword;
          data = ParseDword(r.value);
        } else {
          reg_type = kRegBinary;
          data = FromHex(r.value, " ,:");
        }
        // A value that failed to parse is refused before any lock is taken or key made.
        if (!data) {
          throw Error(ErrorKind::kRefused, "not a " + r.type + " value: " + r.value);
        }
        // The lock is taken only after the value has parsed, so bad input never waits for a
        // running program.
        if (!LockNamedDataDirectory(ctx)) return kExitRefused;
        std::optional<RegistryKey> key = store.CreateKey(root, path);
        // A key that cannot be created and a value that cannot be set both end in the same
        // refusal.
        if (!key || !key->SetValue(Utf8ToWide(r.name), reg_type, *data)) {
          throw Error(ErrorKind::kRefused,
                      "a key or value name cannot be stored: " + r.key_path + " " + r.name);
        }
        // The change is flushed before success is reported.
        store.Flush();
        return kExitOk;
      });
}

int Get(CommandContext& ctx, const RegistryRequest& r) {
  return WithKeyPath(
      r.key_path, [&](RegistryStore& store, RegRoot root, const std::u16string& path) {
        std::optional<RegistryKey> key = store.OpenKey(root, path);
        if (!key) throw Error(ErrorKind::kNoSuchKey, "no such key: " + r.key_path);
        std::optional<RegValue> value = key->QueryValue(Utf8ToWide(r.name));
        if (!value) {
          throw Error(ErrorKind::kNoSuchKey, "no value " + r.name + " in " + r.key_path);
        }
        PrintPlain(ctx.out, *value);
        return kExitOk;
      });
}

int List(CommandContext& ctx, const RegistryRequest& r) {
  return WithKeyPath(
      r.key_path, [&](RegistryStore& store, RegRoot root, const std::u16string& path) {
        std::optional<RegistryKey> key = store.OpenKey(root, path);
        if (!key) throw Error(ErrorKind::kNoSuchKey, "no such key: " + r.key_path);
        Json subkeys = Json::array(), values = Json::array();
        // Indices are walked from 0 until the key returns nothing, first for subkeys and then for
        // values.
        for (std::size_t i = 0; std::optional<std::u16string> name = key->SubKeyName(i); ++i)
          subkeys.push_back(WideToUtf8(*name));
        for (std::size_t i = 0; std::optional<RegValue> value = key->ValueAt(i); ++i)
          values.push_back(JsonValue(*value));
        PrintJson(
            ctx.out,
            {{"key", r.key_path}, {"subkeys", std::move(subkeys)}, {"values", std::move(values)}});
        return kExitOk;
      });
}

}  // namespace

void AddRegistryCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* registry =
      app.add_subcommand("registry", "The registry as the program sees it (this user's files)");
  // Exactly one of get, set or list must follow registry.
  registry->require_subcommand(1);
  registry->footer(kRegistryFooter);
  auto r = std::make_shared<RegistryRequest>();

  CLI::App* get = registry->add_subcommand("get", "One value, as text");
  get->add_option("KEYPATH", r->key_path,
                  "The key, e.g. HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL")
      ->required();
  get->add_option("NAME", r->name, "The value's name, e.g. Directory")->required();
  get->callback([&ctx, r] { ctx.exit_code = Get(ctx, *r); });

  CLI::App* set = registry->add_subcommand("set", "Sets one value; missing keys are made");
  set->add_option("KEYPATH", r->key_path,
                  "The key, e.g. HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL")
      ->required();
  set->add_option("NAME", r->name, "The value's name, e.g. Directory")->required();
  set->add_option("TYPE", r->type, "string, dword or binary")
      ->required()
      ->check(CLI::IsMember({"string", "dword", "binary"}));
  set->add_option("VALUE", r->value, "dword: decimal or 0x hex; binary: hex byte pairs")
      ->required();
  set->callback([&ctx, r] { ctx.exit_code = Set(ctx, *r); });

  CLI::App* list = registry->add_subcommand("list", "The subkeys and values of a key as JSON");
  list->add_option("KEYPATH", r->key_path,
                   "The key, e.g. HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL")
      ->required();
  list->callback([&ctx, r] { ctx.exit_code = List(ctx, *r); });
}

}  // namespace dvel::velctl
