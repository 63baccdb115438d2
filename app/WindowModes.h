#pragma once

#include <functional>

#include "pages/IndexSelection.h"
#include "pages/IndexTree.h"
#include "pages/PageBook.h"
#include "pages/PageTrash.h"

namespace dvel {

class AppCore;

// The three modes of the main window.
enum class WindowMode { kCover, kIndex, kPages };

// An outer window size as the original window measured it, frame and menu bar included.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The main window's modes and the commands that switch them, with the password guard. The
// window shows the mode (notebook page, size, menus) after each command; this class holds the
// rules. It asks the user only through the core's user interface and the window's callbacks.
class WindowModes {
 public:
  WindowModes(AppCore& core, PageBook& book);

  // Set by the main window: fill the index tree; show the settings dialog modally; open the
  // editor of the current field (the template chooser of "Pages" in the page view).
  std::function<void(const IndexTree&)> show_index_tree;
  std::function<void()> run_settings_dialog;
  std::function<void(FieldEditor)> open_field_editor;

  WindowMode Mode() const { return mode_; }
  bool PagesMode() const { return mode_ == WindowMode::kPages; }
  // UpdateMenus: the "Edit" and "List" menus work in the page view only.
  bool EditMenusEnabled() const { return PagesMode(); }
  // Cover 246 by 310, index 246 by 319, page view 230 by the template's PageHeight + 55.
  WindowSize OuterSize() const;

  void ShowCover();
  // Rebuilds the index file and the tree before the password question, whatever its answer;
  // an index file that cannot be written or read is reported and the mode stays.
  void ShowIndex();
  void ShowPages();
  // After the password, the settings dialog and then the cover, however the dialog closed.
  void OpenSettings();
  // "Ask for Password": after the current password, switches the protection and saves it.
  void SwitchAskForPassword();
  // The node chosen in the index, which the index buttons work on.
  IndexSelection& Selection() { return selection_; }
  const IndexSelection& Selection() const { return selection_; }
  // The index buttons: the page view when the selection says so.
  void NewPageFromIndex();
  void GoToPage();
  void DeleteSelectedPage();

  // The trash's pages for the index, oldest first (PageTrash.h).
  std::vector<TrashEntry> TrashEntries();
  // "Restore from Trash": the entry `id` comes back as a new page, which becomes the index's
  // selection; the index tree is built again. False when there is no such entry.
  bool RestoreFromTrash(const std::string& id);
  // "Empty Trash": asks first, No the default; on Yes removes every page of the trash and shows
  // the index tree again. False when the user said no or the trash was empty.
  bool EmptyTrash();

 private:
  void HideEditors();
  // Writes the index file and gives the tree to the window; false after an error was told.
  bool RebuildIndexTree();

  AppCore& core_;
  PageBook& book_;
  IndexSelection selection_;
  WindowMode mode_ = WindowMode::kCover;
};

}  // namespace dvel
