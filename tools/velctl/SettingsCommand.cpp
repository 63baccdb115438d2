/*
 * Implements the settings subcommands. Each one starts an AppCore through WithCore, with a
 * terminal interface on the error stream and the system clock, and then acts on the started core.
 * show prints the data directory and the settings record as JSON with read access only. set-color,
 * set-password and require-password change the record and start with write access. Checks that
 * need no core run before WithCore, so a bad INDEX or VALUE is refused without a start-up. When
 * the core fails to start, the exit code is kExitFile and the command is never run.
 */
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "app/AppCore.h"
#include "platform/Error.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/Numbers.h"
#include "tools/velctl/PagesCli.h"
#include "user/TerminalUserInterface.h"

// velctl settings show|set-color|set-password|require-password: the start-up core without
// windows, and the settings record it loads.

namespace dvel::velctl {
namespace {

void Show(CommandContext& ctx, const AppCore& core) {
  // Colours 0 to 3 are shown under the names the set-color help gives their indices.
  PrintJson(ctx.out, {{"dataDirectory", core.DataDirectory.string()},
                      {"styleName", NarrowToUtf8(core.AppSettings.StyleName())},
                      {"themeName", NarrowToUtf8(core.AppSettings.ThemeName())},
                      {"backgroundColor", core.GetSettingColor(0)},
                      {"fieldColor", core.GetSettingColor(1)},
                      {"borderColor", core.GetSettingColor(2)},
                      {"textColor", core.GetSettingColor(3)},
                      {"passwordRequired", core.AppSettings.PasswordRequired()},
                      {"newRecord", core.SettingsNew}});
}

struct SettingsRequest {
  std::string index, color;
  std::string old_password, new_password;
  std::string required;
};

// Starts the core and runs `command` on it.
template <typename Command>
void WithCore(CommandContext& ctx, const Command& command,
              DataAccess access = DataAccess::kWrites) {
  TerminalUserInterface ui(ctx.err);
  SystemClock clock;
  AppCore core(ui, clock, SessionOptions(ctx, access));
  // The command runs only on a started core, and its return value becomes the exit code.
  ctx.exit_code = core.Start() ? command(core) : kExitFile;
}

}  // namespace

void AddSettingsCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* settings = app.add_subcommand("settings", "The settings record, Settings.cfg");
  settings->require_subcommand(1);
  auto r = std::make_shared<SettingsRequest>();

  settings->add_subcommand("show", "The settings as JSON")->callback([&ctx] {
    WithCore(
        ctx,
        [&ctx](AppCore& core) {
          Show(ctx, core);
          return kExitOk;
        },
        DataAccess::kReads);
  });

  CLI::App* color = settings->add_subcommand("set-color", "Sets one of the page colours");
  color->add_option("INDEX", r->index, "0 background, 1 field, 2 border, 3 text")->required();
  color->add_option("VALUE", r->color, "0x00BBGGRR, decimal or 0x hexadecimal")->required();
  color->callback([&ctx, r] {
    const std::optional<std::uint32_t> index = ParseNumber<std::uint32_t>(r->index);
    // Only VALUE is parsed with the extra argument; INDEX is parsed without it.
    const std::optional<std::uint32_t> value = ParseNumber<std::uint32_t>(r->color, true);
    // Both are unsigned, so text such as "-1" fails to parse and ends in the same refusal as an
    // index above 3.
    if (!index || *index > 3 || !value) {
      throw Error(ErrorKind::kRefused,
                  "INDEX is 0 to 3, VALUE a 32-bit number (decimal or 0x hex)");
    }
    // The optionals are captured by value, and both are known to hold values here.
    WithCore(ctx, [index, value](AppCore& core) {
      core.SetSettingColor(static_cast<int>(*index), *value);
      return kExitOk;
    });
  });

  CLI::App* password = settings->add_subcommand("set-password", "Changes the desktop password");
  password->add_option("OLD", r->old_password, "The password now")->required();
  password->add_option("NEW", r->new_password, "The new password")->required();
  password->callback([&ctx, r] {
    const std::u16string old_pw = Utf8ToWide(r->old_password);
    const std::u16string new_pw = Utf8ToWide(r->new_password);
    // Capturing by reference holds because WithCore runs the command before this callback returns.
    WithCore(ctx, [&old_pw, &new_pw](AppCore& core) {
      // NEW is passed for both of the last two parameters, there being only one new password on
      // the command line.
      PasswordChangeResult result = core.ChangePassword(old_pw, new_pw, new_pw);
      if (result.changed) return kExitOk;
      throw Error(ErrorKind::kRefused,
                  result.message ? NarrowToUtf8(result.message->text) : std::string("refused"));
    });
  });

  CLI::App* required =
      settings->add_subcommand("require-password", "Whether the password guards the pages");
  required->add_option("STATE", r->required, "on or off")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  required->callback([&ctx, r] {
    WithCore(ctx, [r](AppCore& core) {
      core.AppSettings.SetPasswordRequired(r->required == "on");
      // The record is saved explicitly after the flag changes, before the core goes away.
      core.SaveSettings();
      return kExitOk;
    });
  });
}

}  // namespace dvel::velctl
