/*
 * Drives the window's cover, index and pages modes over a real AppCore, started on a temporary
 * data directory that is seeded and given the sample templates, with a fake user interface and
 * clock. A PageBook is built over the core's database and data directory, and WindowModes over
 * both. The fixture points the modes' and book's hooks at counters and vectors, so a test sees
 * each index tree shown, each settings dialog run and each field editor opened. Password answers
 * are queued on the fake UI beforehand, and each prompt and message is recorded there; "Wisp" is
 * the answer the tests treat as right.
 */
#include "app/WindowModes.h"

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "pages/SampleTemplates.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"
#include "user/StartupPaths.h"

namespace dvel {
namespace {

// A started core on a fresh data directory with the sample templates, and the modes over it.
class WindowModesTest : public ::testing::Test {
 protected:
  // The destructor puts back the working directory captured here, so the next test starts where
  // this one did.
  WindowModesTest() : cwd_(std::filesystem::current_path()) {
    options.registry_folder = dir.path() / "config";
    options.data_directory_override = dir.path() / "data";
    options.seed_data_directory = [](const std::filesystem::path& d) {
      SeedNewDataDirectory(d);
      CopySampleTemplates(d);
    };
    // The order matters: the book needs the started core's database, data directory and key, and
    // the modes need both the core and the book.
    core.emplace(ui, clock, options);
    EXPECT_TRUE(core->Start());
    // A fixed date text keeps what the book writes the same on any day.
    book.emplace(core->database, core->DataDirectory, core->ScrambleKeyBytes, ui, clock,
                 [](std::chrono::year_month_day) { return std::string("15/12/2026"); });
    book->hide_editors = [this] { ++hidden; };
    modes.emplace(*core, *book);
    modes->show_index_tree = [this](const IndexTree& tree) { trees.push_back(tree); };
    modes->run_settings_dialog = [this] { ++settings_shown; };
    modes->open_field_editor = [this](FieldEditor e) { editors.push_back(e); };
  }
  ~WindowModesTest() override { std::filesystem::current_path(cwd_); }

  void RequirePassword() { core->AppSettings.SetPasswordRequired(true); }
  // Turns the password off for the move so no prompt uses up a queued answer, then restores the
  // setting and checks that the mode was reached.
  void GoTo(WindowMode mode) {
    const bool required = core->AppSettings.PasswordRequired();
    core->AppSettings.SetPasswordRequired(false);
    if (mode == WindowMode::kIndex) modes->ShowIndex();
    if (mode == WindowMode::kPages) modes->ShowPages();
    if (mode == WindowMode::kCover) modes->ShowCover();
    core->AppSettings.SetPasswordRequired(required);
    ASSERT_EQ(modes->Mode(), mode);
  }

  TempDir dir;
  FakeUserInterface ui;
  FakeClock clock;
  AppCoreOptions options;
  std::optional<AppCore> core;
  std::optional<PageBook> book;
  std::optional<WindowModes> modes;
  int hidden = 0;
  int settings_shown = 0;
  std::vector<IndexTree> trees;
  std::vector<FieldEditor> editors;

 private:
  std::filesystem::path cwd_;
};

TEST_F(WindowModesTest, StartsOnTheCoverWithTheEditMenusOff) {
  EXPECT_EQ(modes->Mode(), WindowMode::kCover);
  EXPECT_FALSE(modes->EditMenusEnabled());
  // The cover's outer size is 246 by 310.
  EXPECT_EQ(modes->OuterSize(), (WindowSize{246, 310}));
}

// The state table: which command asks for the password from which mode, and where it leads.
TEST_F(WindowModesTest, PasswordGuardPerModeAndAnswer) {
  // Reading the rows: from the cover, index and pages ask for the password when one is required.
  // Index asks even from index, where any answer stays put. Moving from pages to index, or staying
  // in pages, asks nothing. Settings from pages asks, and on the right answer runs the dialog and
  // lands on the cover. A wrong answer keeps the mode the command started from.
  enum Cmd { kIndex, kPages, kSettings };
  struct Case {
    WindowMode from;
    Cmd command;
    bool required;
    std::optional<std::string> typed;  // nullopt: no prompt expected
    WindowMode to;
  } cases[] = {
      {WindowMode::kCover, kIndex, false, std::nullopt, WindowMode::kIndex},
      {WindowMode::kCover, kPages, false, std::nullopt, WindowMode::kPages},
      {WindowMode::kPages, kSettings, false, std::nullopt, WindowMode::kCover},
      {WindowMode::kCover, kIndex, true, "Wisp", WindowMode::kIndex},
      {WindowMode::kCover, kIndex, true, "wisp", WindowMode::kCover},
      {WindowMode::kIndex, kIndex, true, "Wisp", WindowMode::kIndex},
      {WindowMode::kIndex, kIndex, true, "", WindowMode::kIndex},
      {WindowMode::kPages, kIndex, true, std::nullopt, WindowMode::kIndex},
      {WindowMode::kCover, kPages, true, "Wisp", WindowMode::kPages},
      {WindowMode::kIndex, kPages, true, "nope", WindowMode::kIndex},
      {WindowMode::kPages, kPages, true, std::nullopt, WindowMode::kPages},
      {WindowMode::kPages, kSettings, true, "Wisp", WindowMode::kCover},
      {WindowMode::kPages, kSettings, true, "x", WindowMode::kPages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " command " << c.command
                                    << " required " << c.required);
    core->AppSettings.SetPasswordRequired(false);
    GoTo(c.from);
    core->AppSettings.SetPasswordRequired(c.required);
    ui.password_prompts.clear();
    ui.messages.clear();
    settings_shown = 0;
    // An answer is queued only for rows that expect a prompt, so an unexpected prompt finds no
    // answer and shows in the count.
    if (c.typed) ui.password_answers.push_back(*c.typed);
    switch (c.command) {
      case kIndex:
        modes->ShowIndex();
        break;
      case kPages:
        modes->ShowPages();
        break;
      case kSettings:
        modes->OpenSettings();
        break;
    }
    // Edit menus are on in pages mode and off elsewhere. Each wrong answer gives one "Incorrect
    // Password" message, and settings runs its dialog only when not refused.
    EXPECT_EQ(ui.password_prompts.size(), c.typed ? 1u : 0u);
    EXPECT_EQ(modes->Mode(), c.to);
    EXPECT_EQ(modes->EditMenusEnabled(), c.to == WindowMode::kPages);
    const bool refused = c.typed && *c.typed != "Wisp";
    ASSERT_EQ(ui.messages.size(), refused ? 1u : 0u);
    if (refused) {
      EXPECT_EQ(ui.messages[0].text, "Incorrect Password");
    }
    if (c.command == kSettings) {
      EXPECT_EQ(settings_shown, refused ? 0 : 1);
    }
  }
}

TEST_F(WindowModesTest, IndexTreeIsLoadedBeforeTheQuestionWhateverTheAnswer) {
  RequirePassword();
  ui.password_answers.push_back("wrong");
  modes->ShowIndex();
  ASSERT_EQ(trees.size(), 1u);
  // The tree is shown even though the wrong answer keeps the cover. Its first entry is Blank.
  EXPECT_EQ(trees[0].size(), 5u);  // the five sample templates
  EXPECT_EQ(trees[0][0].text, "Blank");
  EXPECT_EQ(modes->Mode(), WindowMode::kCover);
}

TEST_F(WindowModesTest, AnIndexFileThatCannotBeWrittenIsReportedAndTheModeStays) {
  // A directory named Pages.idx stands where the index file goes, so it cannot be written. The
  // error message names the file, no tree is shown, and the mode stays on the cover.
  std::filesystem::create_directories(core->DataDirectory / "Pages" / "Pages.idx");
  modes->ShowIndex();
  EXPECT_EQ(modes->Mode(), WindowMode::kCover);
  EXPECT_TRUE(trees.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("Pages.idx"), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::kError);
}

TEST_F(WindowModesTest, PagesLoadsBlankFromOutsideAndOpensTheChooserInside) {
  GoTo(WindowMode::kPages);
  EXPECT_EQ(book->TemplateName(), "Blank");
  // Blank: title 2..20, memo 22..272, so PageHeight 276.
  EXPECT_EQ(modes->OuterSize(), (WindowSize{230, 276 + 55}));
  EXPECT_TRUE(editors.empty());
  // ShowPages from inside pages mode opens the template chooser instead of reloading, and the
  // current field becomes the chooser.
  modes->ShowPages();
  ASSERT_EQ(editors, std::vector<FieldEditor>{FieldEditor::kTemplateChooser});
  EXPECT_EQ(book->CurrentField()->Kind, kKindTemplateChooser);
  EXPECT_EQ(modes->Mode(), WindowMode::kPages);
}

TEST_F(WindowModesTest, LeavingWithCoverKeepsTheTemplateAndPagesReloadsBlank) {
  GoTo(WindowMode::kPages);
  book->ReleaseTemplate();
  book->LoadTemplate("Notes");
  // The cover keeps the loaded template but takes the cover size; coming back into pages replaces
  // it with Blank.
  GoTo(WindowMode::kCover);
  EXPECT_EQ(book->TemplateName(), "Notes");
  EXPECT_EQ(modes->OuterSize(), (WindowSize{246, 310}));
  GoTo(WindowMode::kPages);
  EXPECT_EQ(book->TemplateName(), "Blank");
}

TEST_F(WindowModesTest, PagesFromOutsideSavesThePageLeftOnScreen) {
  GoTo(WindowMode::kPages);
  book->ReleaseTemplate();
  book->LoadTemplate("Notes");
  // Types "kept" into field 4 of Notes. Leaving for the index saves it, so reloading Notes after
  // Blank shows the value.
  book->ClickField(4);
  book->EditKeyUp("kept");
  GoTo(WindowMode::kIndex);
  GoTo(WindowMode::kPages);
  EXPECT_EQ(book->TemplateName(), "Blank");
  book->ReleaseTemplate();
  book->LoadTemplate("Notes");
  EXPECT_EQ(book->Template().Fields[4].Value, "kept");
}

TEST_F(WindowModesTest, AskForPasswordNeedsTheCurrentPasswordAndIsSaved) {
  // Switching needs the current password: a wrong one leaves the setting off. The right one turns
  // it on and writes it to the settings file, which is read back with that password and the core's
  // key.
  ui.password_answers.push_back("bad");
  modes->SwitchAskForPassword();
  EXPECT_FALSE(core->AppSettings.PasswordRequired());
  ui.password_answers.push_back("Wisp");
  modes->SwitchAskForPassword();
  EXPECT_TRUE(core->AppSettings.PasswordRequired());
  const LoadedSettings saved = LoadSettings(core->SettingsFile(), "Wisp", core->ScrambleKeyBytes);
  EXPECT_TRUE(saved.settings.PasswordRequired());
  EXPECT_EQ(ui.password_prompts.size(), 2u);
}

}  // namespace
}  // namespace dvel
