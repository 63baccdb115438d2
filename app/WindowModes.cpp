/*
 * Keeps the main window's mode and switches it on menu and index commands, asking the password
 * through the core before leaving the cover for the index or page view. The menu switches first
 * close the open field editor. The window learns of changes through the callbacks it set, and
 * reads Mode and OuterSize afterwards to redraw. The trash commands change the core's page
 * database, save it and rebuild the index tree.
 */
#include "app/WindowModes.h"

#include <algorithm>

#include "app/AppCore.h"
#include "pages/PageTrash.h"
#include "pages/PagesFolder.h"
#include "platform/FileSystem.h"
#include "user/DisplayText.h"

namespace dvel {

WindowModes::WindowModes(AppCore& core, PageBook& book)
    : core_(core), book_(book), selection_(book, core.ui) {}

WindowSize WindowModes::OuterSize() const {
  switch (mode_) {
    case WindowMode::kCover:
      return {246, 310};
    case WindowMode::kIndex:
      return {246, 319};
    case WindowMode::kPages:
      break;
  }
  // Only the page view depends on the template: a PageHeight of 300 gives 230 by 355.
  return {230, book_.Template().PageHeight + 55};
}

void WindowModes::HideEditors() {
  book_.CloseEditor();
}

void WindowModes::ShowCover() {
  HideEditors();
  mode_ = WindowMode::kCover;
}

void WindowModes::ShowIndex() {
  HideEditors();
  if (!RebuildIndexTree()) return;
  // In the page view the password has already been given, so it is not asked again.
  if (PagesMode() || core_.AskPassword()) mode_ = WindowMode::kIndex;
}

bool WindowModes::RebuildIndexTree() {
  // The index file is written from the book first, then read back into the tree the window shows.
  const std::filesystem::path file = PagesFolder(book_.DataDirectory()) / "Pages.idx";
  IndexTree tree;
  try {
    book_.BuildIndexFile();
  } catch (const FileError& e) {
    core_.ui.ShowMessage({"The index file \"" + DisplayText(file.string()) +
                              "\" cannot be written: " + DisplayText(e.detail()),
                          "Index", MsgIcon::kError, kMsgOk, kMsgOk});
    return false;
  }
  try {
    tree = LoadIndexTree(file);
  } catch (const IndexFileError& e) {
    core_.ui.ShowMessage({e.what(), "Index", MsgIcon::kError, kMsgOk, kMsgOk});
    return false;
  }
  if (show_index_tree) show_index_tree(tree);
  return true;
}

void WindowModes::ShowPages() {
  HideEditors();
  if (!PagesMode()) {
    if (!core_.AskPassword()) return;
    mode_ = WindowMode::kPages;
    book_.ReopenTemplate("Blank");
    return;
  }
  // Already in the page view, the command opens the editor of the template's first
  // template-chooser field, if it has one.
  for (const TemplateField& field : book_.Template().Fields) {
    if (field.Kind != kKindTemplateChooser) continue;
    const FieldEditor editor = book_.ClickField(field.Index);
    if (open_field_editor) open_field_editor(editor);
    return;
  }
}

void WindowModes::OpenSettings() {
  HideEditors();
  if (!core_.AskPassword()) return;
  if (run_settings_dialog) run_settings_dialog();
  // The cover follows whether or not a dialog ran.
  ShowCover();
}

void WindowModes::SwitchAskForPassword() {
  HideEditors();
  if (!core_.ConfirmPassword()) return;
  try {
    // An error from saving is reported instead of propagating.
    core_.SetPasswordRequired(!core_.AppSettings.PasswordRequired());
  } catch (const Error& e) {
    core_.ui.ShowMessage({"The setting could not be saved: " + DisplayText(e.what()),
                          "Ask for Password", MsgIcon::kError, kMsgOk, kMsgOk});
  }
}

void WindowModes::NewPageFromIndex() {
  if (selection_.NewPage()) mode_ = WindowMode::kPages;
}

void WindowModes::GoToPage() {
  if (selection_.GoToPage()) mode_ = WindowMode::kPages;
}

void WindowModes::DeleteSelectedPage() {
  if (selection_.DeletePage()) mode_ = WindowMode::kPages;
}

std::vector<TrashEntry> WindowModes::TrashEntries() {
  return ReadTrash(core_.database);
}

bool WindowModes::RestoreFromTrash(const std::string& id) {
  const std::vector<TrashEntry> trash = ReadTrash(core_.database);
  const auto entry =
      std::find_if(trash.begin(), trash.end(), [&](const TrashEntry& e) { return e.id == id; });
  if (entry == trash.end()) return false;
  // The restored page is selected by its title and template name, so the index buttons act on it
  // next.
  const RestoredPage page =
      ::dvel::RestoreFromTrash(core_.database, *entry, core_.ScrambleKeyBytes);
  core_.database.Save();
  const IndexNode node{page.title, TemplateNameOf(page.template_section)};
  selection_.Select(&node);
  // A failure here is reported to the user, but the page still counts as restored.
  RebuildIndexTree();
  return true;
}

bool WindowModes::EmptyTrash() {
  const std::size_t pages = ReadTrash(core_.database).size();
  if (pages == 0) return false;
  // For example, one page reads "The page" and three read "The 3 pages".
  const std::string count = pages == 1 ? "The page" : "The " + std::to_string(pages) + " pages";
  const MessageRequest question{"Empty the Trash? " + count + " in it will be gone for good.",
                                "Empty Trash", MsgIcon::kQuestion, kMsgYes | kMsgNo, kMsgNo};
  if (core_.ui.ShowMessage(question) != kMsgYes) return false;
  ::dvel::EmptyTrash(core_.database);
  core_.database.Save();
  RebuildIndexTree();
  return true;
}

}  // namespace dvel
