#pragma once

#include <QMainWindow>
#include <optional>
#include <string>
#include <vector>

#include "app/WindowModes.h"
#include "device/backup/DesktopSide.h"
#include "device/link/HandheldLogon.h"
#include "device/link/HandheldProperties.h"
#include "pages/PageTemplate.h"
#include "user/FormPlacement.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;

namespace dvel {

class AppCore;
class DeviceLink;
class IndexPage;
class KeyboardShortcutsDialog;
class TSyncPreviewForm;
class PageBook;
class PageView;
class SyncEngine;
class TAboutForm;
class TSetPasswordForm;
class TSettingsForm;

// The main window: the cover, the index and the page view, and the menus. It shows the state of
// the core (WindowModes, PageBook, AppCore) and forwards every command to it.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  TMainForm(AppCore& core, PageBook& book, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The dialogs the menus open; they are created after the main window, as its children.
  void SetDialogs(TSettingsForm* settings, TAboutForm* about, TSetPasswordForm* set_password);
  // The handheld the Tools menu works with, and the synchronisation engine over its link; both
  // outlive the window.
  void SetDevice(SyncEngine* engine, DeviceLink* link);

  // The show event's part that must run once the window is up: the initial synchronisation when
  // the handheld has never been reached. kTerminate: the program must end.
  StartupDecision FormShow();

  WindowModes Modes;

  void HideEditors();
  // The trash's items of the Tools menu: in the index, as its selection and the trash allow.
  void UpdateTrashItems();
  // The "Edit" and "List" menus, with their commands, only in the page view.
  void UpdateMenus();

  // Menu commands.
  void Syncoronise1Click();
  // Tools, Preview Synchronisation: the plan of a run in a window, whose "Synchronise" runs
  // exactly that plan (or, when either side changed meanwhile, shows the new one).
  void PreviewSynchronisation1Click();
  void Backup1Click();
  void Restore1Click();
  void UndoLastSynchronisation1Click();
  // Ctrl+F from any mode: the index with the search field taking the keys.
  void Search1Click();
  // A template's pages into a CSV file, or a CSV file into them; the file through the
  // platform's file dialog.
  void Export1Click();
  void Import1Click();
  // The index's trash: the page selected there comes back as a new page; every page of the
  // trash goes for good, after a question. Both work in the index only (behind its password).
  void RestoreFromTrash1Click();
  void EmptyTrash1Click();
  // The page shown, or the pages of a template, through the print dialog (its "Current Page" is
  // the page shown) or into a PDF file, drawn as the page view draws them.
  void Print1Click();
  // From the cover, a command that takes pages out or brings them in asks the password first,
  // as the index does; true when it may go on.
  bool PagesMayLeaveTheCover();
  void ExportPdf1Click();
  // A page found by the search: the page view with field `field` opened in its editor.
  void OpenFoundPage(int field);
  void About1Click();
  // Help, Keyboard Shortcuts: every key of the window, listed.
  void KeyboardShortcuts1Click();
  void Settings1Click();
  void SetPassword1Click();
  void AskForPassword1Click();
  void Index2Click();
  void Cover1Click();
  void Index1Click();
  void Pages1Click();
  void SavePage1Click();
  void NewPage1Click();
  void DeletePage1Click();
  void ClearField1Click();
  void ClearLine1Click();
  void MoveLineUp1Click();
  void MoveLineDown1Click();
  void CheckAll1Click();
  void UncheckAll1Click();
  // Tools, Zoom: the page view's zoom, remembered in the registry.
  void ZoomIn1Click();
  void ZoomOut1Click();
  void ActualSize1Click();
  // The index buttons.
  void BtnNewClick();
  void BtnGoToClick();
  void BtnDeleteClick();

 protected:
  bool event(QEvent* event) override;
  // Exit and the close box: the page on screen is saved first, or the window stays.
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The client area (tests find these controls by their object names): the notebook (cover, index)
  // and, over it, the page view.
  QStackedWidget* Notebook;
  QLabel* Image1;
  IndexPage* IndexTab;
  PageView* View;

  QMenu* Tools1;
  QAction* Syncoronise1;
  QAction* PreviewSynchronisation1;
  QAction* Backup1;
  QAction* Restore1;
  QAction* UndoLastSynchronisation1;
  QAction* Search1;
  QAction* Export1;
  QAction* Import1;
  QAction* RestoreFromTrash1;
  QAction* EmptyTrash1;
  QAction* Print1;
  QAction* ExportPdf1;
  QAction* About1;
  QAction* Settings1;
  QAction* SetPassword1;
  QAction* AskForPassword1;
  QAction* Exit1;
  QAction* Cover1;
  QAction* Index1;
  QAction* Pages1;
  QMenu* Edit1;
  QAction* ClearField1;
  QAction* SavePage1;
  QAction* NewPage1;
  QAction* DeletePage1;
  QMenu* List1;
  QAction* ClearLine1;
  QAction* MoveLineUp1;
  QAction* MoveLineDown1;
  QAction* CheckAll1;
  QAction* UncheckAll1;
  QMenu* View1;
  QAction* ZoomIn1;
  QAction* ZoomOut1;
  QAction* ActualSize1;
  QMenu* Help1;
  QAction* KeyboardShortcuts1;
  QAction* HelpAbout1;
  QAction* MenuBarKey;  // F10

  void BuildMenus();
  // Shows the mode of Modes: the notebook's page or the page view, the size and the menus.
  void ShowMode();
  void ApplySize();
  // The core changed the page: repaint it, and size the window for a new template.
  void PageChanged();
  void RestorePlacement();
  // Moves the window, as little as it must, to lie whole on a screen (after it grew).
  void KeepOnScreen();
  // Once the window manager has framed the window (a window placed before it was shown can land
  // off by the frame's size): puts the frame where it was restored to, whole on a screen now that
  // the frame's size is known. `last`: the final look.
  void SettlePlacement(bool last);
  void SetPageZoom(int percent);
  // Zoom In and Out (and Actual Size) only while there is a step to go.
  void UpdateZoomItems();
  // "Undo Last Synchronisation" only while there is a safety copy to go back to.
  void UpdateUndoItem();
  // The template Export and Import work on, asked with the one shown (or selected) first;
  // empty when the user cancelled.
  std::string ChooseTemplate(const QString& caption);
  // What Print and Export as PDF put out: in the page view every page of its template with the
  // page shown as `current` (saved first, as it is drawn); elsewhere the pages of a template the
  // user chooses, after the password where the cover guards them. nullopt: nothing to do (the
  // user cancelled, or was told why).
  struct PagesToPrint {
    std::string template_name;
    std::vector<PageTemplate> pages;
    int current = -1;  // the page shown, or -1
  };
  std::optional<PagesToPrint> ChoosePagesToPrint(const QString& caption);
  // The page database as backup and restore see it; a restore that replaces it calls
  // DatabaseReplaced.
  DesktopSide Desktop();
  // Everything shown from the old pages goes: the template is dropped unsaved and the cover
  // shown, so the page view and the index are built from the restored pages next time.
  void DatabaseReplaced();
  template <typename Handler>
  void Handle(Handler&& handler);

  AppCore& core_;
  PageBook& book_;
  TSettingsForm* settings_form_ = nullptr;
  TAboutForm* about_form_ = nullptr;
  TSetPasswordForm* set_password_form_ = nullptr;
  KeyboardShortcutsDialog* shortcuts_form_ = nullptr;  // made when first asked for
  TSyncPreviewForm* preview_form_ = nullptr;           // made when first asked for
  SyncEngine* engine_ = nullptr;
  DeviceLink* link_ = nullptr;
  HandheldProperties handheld_;  // the handheld's settings as backup and restore last read them
  FormPlacement placement_;
  std::optional<QPoint> restored_at_;  // where RestorePlacement put the frame, until it settled
};

}  // namespace dvel
