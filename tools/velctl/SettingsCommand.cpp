#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>

#include "app/AppCore.h"
#include "app/StartupPaths.h"
#include "app/TerminalUserInterface.h"
#include "pages/SampleTemplates.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/Json.h"

// velctl settings show|set-color|set-password|require-password: the start-up core without
// windows, and the settings record it loads.

namespace dvel::velctl {
namespace {

constexpr int kExitRefused = 1;
constexpr int kExitFile = 2;

constexpr const char* kSettingsUsage =
    "usage: velctl [--data-dir DIR] settings show | set-color INDEX VALUE |"
    " set-password OLD NEW | require-password on|off\n";

int Usage(CommandContext& ctx) {
  ctx.err << kSettingsUsage;
  return kExitUsage;
}

std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint64_t max) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || end == text.c_str() || v > max) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::string Utf8(const std::string& narrow) {
  return WideToUtf8(NarrowToWide(narrow));
}

void Show(CommandContext& ctx, const AppCore& core) {
  JsonWriter json(ctx.out);
  json.BeginObject()
      .Key("dataDirectory")
      .String(core.DataDirectory.string())
      .Key("styleName")
      .String(Utf8(core.AppSettings.StyleName()))
      .Key("themeName")
      .String(Utf8(core.AppSettings.ThemeName()))
      .Key("backgroundColor")
      .Int(core.GetSettingColor(0))
      .Key("fieldColor")
      .Int(core.GetSettingColor(1))
      .Key("borderColor")
      .Int(core.GetSettingColor(2))
      .Key("textColor")
      .Int(core.GetSettingColor(3))
      .Key("passwordRequired")
      .Bool(core.AppSettings.PasswordRequired())
      .Key("newRecord")
      .Bool(core.settingsNew)
      .EndObject();
  ctx.out << "\n";
}

int Saved(CommandContext& ctx, AppCore& core) {
  std::string error;
  if (core.SaveSettings(&error)) return kExitOk;
  ctx.err << "velctl: " << error << "\n";
  return kExitFile;
}

}  // namespace

int RunSettingsCommand(CommandContext& ctx, const Args& args) {
  if (args.empty()) return Usage(ctx);
  const std::string& verb = args[0];
  const bool ok_count =
      (verb == "show" && args.size() == 1) || (verb == "set-color" && args.size() == 3) ||
      (verb == "set-password" && args.size() == 3) ||
      (verb == "require-password" && args.size() == 2 && (args[1] == "on" || args[1] == "off"));
  if (!ok_count) return Usage(ctx);

  std::optional<int> color_index;
  std::optional<std::uint32_t> color;
  if (verb == "set-color") {
    std::optional<std::uint32_t> index = ParseNumber(args[1], 3);
    color = ParseNumber(args[2], 0xFFFFFFFFull);
    if (!index || !color) {
      ctx.err << "velctl: INDEX is 0 to 3, VALUE a 32-bit number (decimal or 0x hex)\n";
      return kExitRefused;
    }
    color_index = static_cast<int>(*index);
  }

  TerminalUserInterface ui(ctx.err);
  SystemClock clock;
  AppCoreOptions options;
  options.data_directory_override = ctx.data_dir;
  options.seed_data_directory = [](const std::filesystem::path& dir) {
    SeedNewDataDirectory(dir);
    CopySampleTemplates(dir);
  };
  AppCore core(ui, clock, options);
  if (!core.Start()) return kExitFile;

  if (verb == "show") {
    Show(ctx, core);
    return kExitOk;
  }
  if (verb == "set-color") {
    std::string error;
    if (core.SetSettingColor(*color_index, *color, &error)) return kExitOk;
    ctx.err << "velctl: " << error << "\n";
    return kExitFile;
  }
  if (verb == "require-password") {
    core.AppSettings.SetPasswordRequired(args[1] == "on");
    return Saved(ctx, core);
  }
  const std::u16string old_pw = Utf8ToWide(args[1]);
  const std::u16string new_pw = Utf8ToWide(args[2]);
  PasswordChangeResult result = core.ChangePassword(old_pw, new_pw, new_pw);
  if (result.changed) return kExitOk;
  ctx.err << "velctl: " << (result.message ? Utf8(result.message->text) : "refused") << "\n";
  return kExitRefused;
}

}  // namespace dvel::velctl
