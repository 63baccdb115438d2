// velctl as a user first meets it: the help of every command, a word that names no command, and
// the handheld commands' output and warnings. In-process, on a registry and folders of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <CLI/CLI.hpp>

#include <functional>
#include <sstream>

#include "tests/app/VelctlFixture.h"
#include "tests/support/TempDir.h"
#include "tools/velctl/CommandTree.h"
#include "tools/velctl/Velctl.h"

namespace dvel::velctl {
namespace {

using VelctlUsageTest = VelctlFixture;

// Every word a command takes, and every option, says in a line what it is.
TEST_F(VelctlUsageTest, EveryArgumentAndOptionHasALineOfHelp) {
  std::ostringstream out, err;
  // The whole command tree is added to a fresh app whose output goes to string streams, so nothing
  // reaches the terminal.
  CommandContext ctx{std::nullopt, out, err};
  CLI::App app("velctl", "velctl");
  AddAllCommands(app, ctx);
  int commands = 0;
  // Visits every command depth first. It counts each one, root included, and checks that every
  // option and subcommand has a description. The path names the failure.
  const std::function<void(const CLI::App&, const std::string&)> walk =
      [&](const CLI::App& command, const std::string& path) {
        ++commands;
        for (const CLI::Option* option : command.get_options()) {
          EXPECT_FALSE(option->get_description().empty())
              << path << " " << option->get_name(true, true);
        }
        // With no arguments, get_subcommands gives only the subcommands a parse selected; the
        // always-true filter gives every defined one, and nothing has been parsed here.
        for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
          EXPECT_FALSE(sub->get_description().empty()) << path << " " << sub->get_name();
          walk(*sub, path + " " + sub->get_name());
        }
      };
  walk(app, "velctl");
  // More than 30 commands shows the walk really went through the tree rather than stopping at an
  // empty app.
  EXPECT_GT(commands, 30);
}

// A run defines only the group of the command it names: each command, so defined, is the
// command of the whole tree, and the words find their command word.
TEST_F(VelctlUsageTest, ACommandDefinedAloneIsTheCommandOfTheWholeTree) {
  std::ostringstream out, err;
  CommandContext ctx{std::nullopt, out, err};
  CLI::App all("velctl", "velctl");
  DefineVelctl(all, ctx);
  const std::vector<CLI::App*> commands = all.get_subcommands([](const CLI::App*) { return true; });
  EXPECT_GT(commands.size(), 15u);
  // Joins a command's help with the help of all its subcommands, recursively, so that two trees
  // can be compared as one text.
  const std::function<std::string(const CLI::App&)> helps = [&](const CLI::App& command) {
    std::string text = HelpOf(command);
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; }))
      text += helps(*sub);
    return text;
  };
  // Each top-level command defined alone must give exactly the help it has in the full tree, and
  // the alone tree must hold fewer commands. help is left out, as its text covers every command.
  for (const CLI::App* command : commands) {
    if (command->get_name() == "help") continue;  // it tells of every command
    CLI::App alone("velctl", "velctl");
    DefineVelctl(alone, ctx, command->get_name());
    const CLI::App* found = FindCommand(alone, {command->get_name()});
    ASSERT_NE(found, nullptr) << command->get_name();
    EXPECT_EQ(helps(*found), helps(*command)) << command->get_name();
    EXPECT_LT(alone.get_subcommands([](const CLI::App*) { return true; }).size(), commands.size())
        << command->get_name();
  }

  const struct {
    std::vector<std::string> words;
    std::string_view command;
  } cases[] = {
      {{"db", "get", "f"}, "db"},
      {{"--data-dir", "d", "page", "open"}, "page"},
      {{"--data-dir=d", "print"}, "print"},
      {{"--help"}, ""},
      {{"--data-dir"}, ""},
      {{}, ""},
  };
  // The command word is the first word that is neither an option nor an option's value. "d" after
  // "--data-dir" is skipped, "--data-dir=d" is one word, and a run with no command word, as with
  // "--help", an option missing its value, or no words at all, gives the empty view.
  for (const auto& c : cases) EXPECT_EQ(CommandWord(c.words), c.command) << c.command;
}

TEST_F(VelctlUsageTest, AWordThatNamesNoCommandIsCalledUnknown) {
  const struct {
    std::vector<std::string> words;
    const char* err;
  } cases[] = {
      {{"frob"}, "velctl: unknown command 'frob'; 'velctl --help' lists the commands\n"},
      {{"--data-dir", "d", "frob", "x"},
       "velctl: unknown command 'frob'; 'velctl --help' lists the commands\n"},
      {{"handheld", "frob", "folder"},
       "velctl: unknown command 'frob'; 'velctl handheld --help' lists the commands\n"},
      {{"help", "frob"}, "velctl: unknown command 'frob'; 'velctl --help' lists the commands\n"},
      {{"help", "handheld", "frob"},
       "velctl: unknown command 'frob'; 'velctl handheld --help' lists the commands\n"},
  };
  // An unknown word exits 64 and writes nothing to stdout. The hint names the deepest command
  // reached, handheld here, and the same message appears whether or not the words start with
  // "help".
  for (const auto& c : cases) {
    const Result r = Run(c.words);
    EXPECT_EQ(r.code, 64) << c.words.front();
    EXPECT_EQ(r.err, c.err) << c.words.front();
    EXPECT_EQ(r.out, "");
  }
  // Other usage errors keep their own message and the help of the command reached.
  const Result missing = Run({"handheld", "list"});
  EXPECT_EQ(missing.code, 64);
  EXPECT_EQ(missing.err.find("velctl: FOLDER is required\n"), 0u) << missing.err;
  EXPECT_NE(missing.err.find("Usage: velctl handheld list [OPTIONS] FOLDER"), std::string::npos);
}

TEST_F(VelctlUsageTest, HelpTellsAboutTheCommandItIsGiven) {
  // "help handheld add" must print exactly what "handheld add --help" prints: the description
  // first, then the usage line.
  const Result add = Run({"help", "handheld", "add"});
  EXPECT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, Run({"handheld", "add", "--help"}).out);
  EXPECT_EQ(add.out.find("Adds a record as the handheld's user would\n"
                         "Usage: velctl handheld add [OPTIONS] FOLDER TEMPLATE TITLE TEXT\n"),
            0u)
      << add.out;
  EXPECT_NE(add.out.find("The record's template"), std::string::npos);
  const Result top = Run({"help"});
  EXPECT_EQ(top.code, 0);
  EXPECT_NE(top.out.find("Usage: velctl [OPTIONS] SUBCOMMAND"), std::string::npos);
  EXPECT_NE(top.out.find("  handheld "), std::string::npos);
}

TEST_F(VelctlUsageTest, HandheldListEscapesWhatWouldBreakItsLines) {
  const std::string folder = (dir.path() / "hh").string();
  ASSERT_EQ(Run({"handheld", "init", folder}).code, 0);
  // add prints the new record's id, 1 in a fresh folder.
  ASSERT_EQ(Run({"handheld", "add", folder, "Notes", "A\\B", "A\\B|~|one\r\ntwo\tthree|"}).out,
            "1\n");
  // In the tab-separated list a backslash is doubled, and CR, LF and tab are written as \r, \n and
  // \t, so a record keeps to one line. The JSON form escapes the same characters by JSON's rules.
  EXPECT_EQ(Run({"handheld", "list", folder}).out,
            "1\tNotes.sho\tA\\\\B\tunsynced\tchanged\tA\\\\B|~|one\\r\\ntwo\\tthree|\n");
  EXPECT_EQ(Run({"handheld", "list", folder, "--json"}).out,
            "[{\"id\":1,\"template\":\"Notes.sho\",\"title\":\"A\\\\B\",\"synced\":false,"
            "\"changed\":true,\"text\":\"A\\\\B|~|one\\r\\ntwo\\tthree|\"}]\n");
}

// The desktop keeps a record of a template it has no file for, but shows no page for it.
TEST_F(VelctlUsageTest, HandheldAddSaysWhenTheDesktopWillNotShowThePage) {
  const std::string folder = (dir.path() / "hh").string();
  const std::string data = (dir.path() / "data").string();
  ASSERT_EQ(Run({"handheld", "init", folder}).code, 0);
  ASSERT_EQ(Run({"--data-dir", data, "pages"}).code, 0);  // a data directory with the samples
  // Renaming the sample .sho to .hid is what hides the Diary template from the desktop.
  std::filesystem::rename(dir.path() / "data/Pages/Diary.sho", dir.path() / "data/Pages/Diary.hid");
  const struct {
    const char* template_name;
    const char* warning;  // empty: none
  } cases[] = {
      {"Notes", ""},
      {"Notes.sho", ""},
      {"Recipes",
       "velctl: the desktop has no template Recipes (no {data}/Pages/Recipes.sho): it "
       "will keep the page after a synchronisation but not show it\n"},
      {"Diary",
       "velctl: the template Diary is hidden on the desktop ({data}/Pages/Diary.hid): "
       "the desktop will not show the page until Settings shows the template\n"},
  };
  int id = 0;
  for (const auto& c : cases) {
    std::string warning = c.warning;
    // "{data}" is six characters, replaced by the real data path.
    if (const std::size_t at = warning.find("{data}"); at != std::string::npos)
      warning.replace(at, 6, data);
    // Every add succeeds and takes the next id, 1 to 4; the warning, when there is one, goes only
    // to stderr.
    const Result r =
        Run({"--data-dir", data, "handheld", "add", folder, c.template_name, "T", "T|"});
    EXPECT_EQ(r.code, 0) << c.template_name;
    EXPECT_EQ(r.out, std::to_string(++id) + "\n") << "added all the same";
    EXPECT_EQ(r.err, warning) << c.template_name;
  }
  const Result edit =
      Run({"--data-dir", data, "handheld", "edit", folder, "1", "--template", "Recipes"});
  EXPECT_EQ(edit.code, 0);
  EXPECT_NE(edit.err.find("no template Recipes"), std::string::npos) << edit.err;
}

}  // namespace
}  // namespace dvel::velctl
