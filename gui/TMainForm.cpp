/*
 * Builds and runs the main window: a stacked notebook (cover, index) and a page view share one
 * grid cell, and a menu bar forwards its commands to WindowModes, PageBook and the device code.
 * Commands run through Handle, which hands them to ReportingErrors with the core's user interface.
 * Most mode changes then call ShowMode, which swaps the visible part, sizes the central widget
 * through ApplySize, enables the menus and moves the keys. The window's place is read in the
 * constructor, corrected twice after showing, tracked in placement_ by moveEvent and changeEvent,
 * and written in the destructor. SetDialogs and SetDevice supply dialogs and the engine later;
 * while those pointers are null, their commands do nothing.
 */
#include "gui/TMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMoveEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include "app/AppCore.h"
#include "app/DeviceOfCore.h"
#include "device/backup/BackupRestore.h"
#include "device/backup/SafetyCopy.h"
#include "device/sync/SyncEngine.h"
#include "gui/BlockUserInput.h"
#include "gui/DesktopLook.h"
#include "gui/IndexPage.h"
#include "gui/KeyboardShortcutsDialog.h"
#include "gui/PagePrinting.h"
#include "gui/PageView.h"
#include "gui/ReportErrors.h"
#include "gui/TAboutForm.h"
#include "gui/TSetPasswordForm.h"
#include "gui/TSettingsForm.h"
#include "gui/TSyncPreviewForm.h"
#include "pages/PageBook.h"
#include "pages/PageCatalog.h"
#include "user/DisplayText.h"
#include "user/PageZoom.h"
#include "user/ScreenFit.h"

namespace dvel {

namespace {

// Time for the window manager to frame a new window before its place is checked.
constexpr int kSettleMs = 300;

ScreenRect RectOf(const QRect& r) {
  return {r.left(), r.top(), r.width(), r.height()};
}

// The primary screen's area comes first, then the others'; a screen listed as primary is never
// added twice.
std::vector<ScreenRect> AvailableAreas() {
  std::vector<ScreenRect> areas;
  if (const QScreen* primary = QGuiApplication::primaryScreen())
    areas.push_back(RectOf(primary->availableGeometry()));
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen())
      areas.push_back(RectOf(screen->availableGeometry()));
  return areas;
}

}  // namespace

TMainForm::TMainForm(AppCore& core, PageBook& book, QWidget* parent)
    : QMainWindow(parent), Modes(core, book), core_(core), book_(book) {
  setWindowTitle(QStringLiteral("Desktop VEL"));
  setObjectName("MainForm");

  // Notebook and View both go into cell (0, 0) and overlap; ShowMode keeps exactly one of them
  // visible.
  auto* client = new QWidget(this);
  UseFormColor(client);
  auto* layout = new QGridLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  Notebook = new QStackedWidget(client);
  Image1 = new QLabel(Notebook);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(QPixmap(QStringLiteral(":/dvel/cover.png")));
  IndexTab = new IndexPage(Modes.Selection(), Notebook);
  Notebook->addWidget(Image1);
  Notebook->addWidget(IndexTab);
  View = new PageView(book, core.AppSettings, core.ui, client);
  View->setObjectName("PageView");
  layout->addWidget(Notebook, 0, 0);
  layout->addWidget(View, 0, 0);
  setCentralWidget(client);
  // With a fixed-size constraint the window follows the central widget, so ApplySize's
  // setFixedSize decides the window's size.
  this->layout()->setSizeConstraint(QLayout::SetFixedSize);

  BuildMenus();
  Notebook->setObjectName(QStringLiteral("Notebook"));
  IndexTab->setObjectName(QStringLiteral("IndexTab"));
  Tools1->setObjectName(QStringLiteral("Tools1"));
  Syncoronise1->setObjectName(QStringLiteral("Syncoronise1"));
  PreviewSynchronisation1->setObjectName(QStringLiteral("PreviewSynchronisation1"));
  Backup1->setObjectName(QStringLiteral("Backup1"));
  Restore1->setObjectName(QStringLiteral("Restore1"));
  UndoLastSynchronisation1->setObjectName(QStringLiteral("UndoLastSynchronisation1"));
  Search1->setObjectName(QStringLiteral("Search1"));
  Export1->setObjectName(QStringLiteral("Export1"));
  Import1->setObjectName(QStringLiteral("Import1"));
  RestoreFromTrash1->setObjectName(QStringLiteral("RestoreFromTrash1"));
  EmptyTrash1->setObjectName(QStringLiteral("EmptyTrash1"));
  Print1->setObjectName(QStringLiteral("Print1"));
  ExportPdf1->setObjectName(QStringLiteral("ExportPdf1"));
  About1->setObjectName(QStringLiteral("About1"));
  Settings1->setObjectName(QStringLiteral("Settings1"));
  SetPassword1->setObjectName(QStringLiteral("SetPassword1"));
  AskForPassword1->setObjectName(QStringLiteral("AskForPassword1"));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  Cover1->setObjectName(QStringLiteral("Cover1"));
  Index1->setObjectName(QStringLiteral("Index1"));
  Pages1->setObjectName(QStringLiteral("Pages1"));
  Edit1->setObjectName(QStringLiteral("Edit1"));
  ClearField1->setObjectName(QStringLiteral("ClearField1"));
  SavePage1->setObjectName(QStringLiteral("SavePage1"));
  NewPage1->setObjectName(QStringLiteral("NewPage1"));
  DeletePage1->setObjectName(QStringLiteral("DeletePage1"));
  List1->setObjectName(QStringLiteral("List1"));
  ClearLine1->setObjectName(QStringLiteral("ClearLine1"));
  MoveLineUp1->setObjectName(QStringLiteral("MoveLineUp1"));
  MoveLineDown1->setObjectName(QStringLiteral("MoveLineDown1"));
  CheckAll1->setObjectName(QStringLiteral("CheckAll1"));
  UncheckAll1->setObjectName(QStringLiteral("UncheckAll1"));
  View1->setObjectName(QStringLiteral("View1"));
  ZoomIn1->setObjectName(QStringLiteral("ZoomIn1"));
  ZoomOut1->setObjectName(QStringLiteral("ZoomOut1"));
  ActualSize1->setObjectName(QStringLiteral("ActualSize1"));
  Help1->setObjectName(QStringLiteral("Help1"));
  KeyboardShortcuts1->setObjectName(QStringLiteral("KeyboardShortcuts1"));
  HelpAbout1->setObjectName(QStringLiteral("HelpAbout1"));
  MenuBarKey->setObjectName(QStringLiteral("MenuBarKey"));

  // These callbacks capture this and live in the book, which outlives the window; the destructor
  // clears them again.
  book_.hide_editors = [this] { View->HideEditors(); };
  book_.repaint = [this] { PageChanged(); };
  Modes.show_index_tree = [this](const IndexTree& tree) { IndexTab->ShowTree(tree); };
  Modes.open_field_editor = [this](FieldEditor editor) { View->OpenFieldEditor(editor); };
  Modes.run_settings_dialog = [this] {
    if (settings_form_ != nullptr) settings_form_->exec();
  };
  connect(IndexTab, &IndexPage::newPageClicked, this, &TMainForm::BtnNewClick);
  connect(IndexTab, &IndexPage::goToPageClicked, this, &TMainForm::BtnGoToClick);
  connect(IndexTab, &IndexPage::deletePageClicked, this, &TMainForm::BtnDeleteClick);
  connect(IndexTab, &IndexPage::openPageClicked, this, &TMainForm::OpenFoundPage);
  connect(IndexTab, &IndexPage::restoreFromTrashClicked, this, &TMainForm::RestoreFromTrash1Click);
  connect(IndexTab, &IndexPage::emptyTrashClicked, this, &TMainForm::EmptyTrash1Click);
  IndexTab->read_trash = [this] { return Modes.TrashEntries(); };
  IndexTab->read_catalog = [this] {
    return ReadCatalog(core_.database, core_.DataDirectory, core_.ScrambleKeyBytes);
  };

  // The zoom is set before ShowMode so that its first ApplySize already sizes the page view at the
  // stored zoom.
  View->SetZoom(ReadPageZoom(core_.RegistryFiles()));
  UpdateZoomItems();
  ShowMode();
  // After ShowMode, so the window already has the size of its mode when RestorePlacement measures
  // the frame.
  RestorePlacement();
}

TMainForm::~TMainForm() {
  book_.hide_editors = nullptr;
  book_.repaint = nullptr;
  // Where it stands now: a move event can come while the frame's size is not yet known, and
  // keeping that place would drift the window by the frame at every start.
  if (placement_.Width == 0 || !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
    const QRect frame = frameGeometry();
    placement_ = {frame.left(),           frame.top(),       frame.width(), frame.height(),
                  placement_.WindowState, placement_.Topmost};
  }
  WriteFormPlacement(core_.RegistryFiles(), placement_);
}

void TMainForm::SetDialogs(TSettingsForm* settings, TAboutForm* about,
                           TSetPasswordForm* set_password) {
  settings_form_ = settings;
  about_form_ = about;
  set_password_form_ = set_password;
}

void TMainForm::SetDevice(SyncEngine* engine, DeviceLink* link) {
  engine_ = engine;
  link_ = link;
}

StartupDecision TMainForm::FormShow() {
  if (engine_ == nullptr) return StartupDecision::kContinue;
  // Whatever escapes the initial synchronisation ends the program like a run that stopped.
  StartupDecision decision = StartupDecision::kTerminate;
  // Input stays blocked for the whole first run and is released when busy goes out of scope.
  const BlockUserInput busy;
  // If the engine's call does not complete, decision keeps kTerminate.
  Handle([&] { decision = engine_->FirstStart(); });
  return decision;
}

void TMainForm::BuildMenus() {
  // Adds an item with its caption and connects it to the handler when one is given. It returns the
  // action so the caller can store it and give it a shortcut.
  const auto add = [this](QMenu* menu, const char* caption, void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    return action;
  };
  QMenuBar* bar = menuBar();
  // The menu bar stays inside the window rather than moving to a platform-wide bar.
  bar->setNativeMenuBar(false);

  Tools1 = bar->addMenu(QStringLiteral("&Tools"));
  Syncoronise1 = add(Tools1, "&Syncronize", &TMainForm::Syncoronise1Click);
  PreviewSynchronisation1 =
      add(Tools1, "Pre&view Synchronisation\u2026", &TMainForm::PreviewSynchronisation1Click);
  Tools1->addSeparator();
  Backup1 = add(Tools1, "&Backup\u2026", &TMainForm::Backup1Click);
  Restore1 = add(Tools1, "&Restore\u2026", &TMainForm::Restore1Click);
  UndoLastSynchronisation1 =
      add(Tools1, "&Undo Last Synchronisation", &TMainForm::UndoLastSynchronisation1Click);
  // Recomputed each time Tools opens, since safety copies can appear or go while the menu is
  // closed; the call after it sets the state before the first opening.
  connect(Tools1, &QMenu::aboutToShow, this, &TMainForm::UpdateUndoItem);
  UpdateUndoItem();
  Tools1->addSeparator();
  Search1 = add(Tools1, "Sear&ch", &TMainForm::Search1Click);
  Search1->setShortcut(QKeySequence::Find);
  Export1 = add(Tools1, "&Export\u2026", &TMainForm::Export1Click);
  Import1 = add(Tools1, "&Import\u2026", &TMainForm::Import1Click);
  Print1 = add(Tools1, "Pri&nt\u2026", &TMainForm::Print1Click);
  Print1->setShortcut(QKeySequence::Print);
  ExportPdf1 = add(Tools1, "Export as P&DF\u2026", &TMainForm::ExportPdf1Click);
  Tools1->addSeparator();
  RestoreFromTrash1 = add(Tools1, "Restore &from Trash", &TMainForm::RestoreFromTrash1Click);
  EmptyTrash1 = add(Tools1, "E&mpty Trash\u2026", &TMainForm::EmptyTrash1Click);
  // Also on every opening, because the trash items depend on the index's current selection.
  connect(Tools1, &QMenu::aboutToShow, this, &TMainForm::UpdateTrashItems);
  // A submenu of Tools rather than a menu of its own: the page view is narrow, and the menu bar
  // keeps every menu in sight beside Help.
  View1 = Tools1->addMenu(QStringLiteral("&Zoom"));
  ZoomIn1 = add(View1, "Zoom &In", &TMainForm::ZoomIn1Click);
  // Ctrl+= too: the plus sign needs Shift on many keyboards.
  ZoomIn1->setShortcuts(
      {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOut1 = add(View1, "Zoom &Out", &TMainForm::ZoomOut1Click);
  ZoomOut1->setShortcut(QKeySequence(QKeySequence::ZoomOut));
  ActualSize1 = add(View1, "&Actual Size", &TMainForm::ActualSize1Click);
  ActualSize1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  Tools1->addSeparator();
  About1 = add(Tools1, "&About\u2026", &TMainForm::About1Click);
  Tools1->addSeparator();
  Settings1 = add(Tools1, "Se&ttings\u2026", &TMainForm::Settings1Click);
  SetPassword1 = add(Tools1, "Set &Password\u2026", &TMainForm::SetPassword1Click);
  AskForPassword1 = add(Tools1, "As&k for Password", &TMainForm::AskForPassword1Click);
  AskForPassword1->setCheckable(true);
  AskForPassword1->setChecked(core_.AppSettings.PasswordRequired());
  Tools1->addSeparator();
  // Exit goes through close(), so it meets closeEvent's save-or-stay check just like the close
  // box.
  Exit1 = add(Tools1, "E&xit", &TMainForm::Index2Click);
  Exit1->setShortcut(QKeySequence::Quit);

  // Cover, Index and Pages are plain actions on the bar rather than menus: one click switches the
  // mode.
  Cover1 = bar->addAction(QStringLiteral("&Cover"));
  connect(Cover1, &QAction::triggered, this, &TMainForm::Cover1Click);
  Index1 = bar->addAction(QStringLiteral("&Index"));
  connect(Index1, &QAction::triggered, this, &TMainForm::Index1Click);
  Pages1 = bar->addAction(QStringLiteral("&Pages"));
  connect(Pages1, &QAction::triggered, this, &TMainForm::Pages1Click);

  Edit1 = bar->addMenu(QStringLiteral("&Edit"));
  ClearField1 = add(Edit1, "&Clear Field", &TMainForm::ClearField1Click);
  Edit1->addSeparator();
  SavePage1 = add(Edit1, "&Save Page", &TMainForm::SavePage1Click);
  SavePage1->setShortcut(QKeySequence::Save);
  NewPage1 = add(Edit1, "&New Page\u2026", &TMainForm::NewPage1Click);
  NewPage1->setShortcut(QKeySequence::New);
  Edit1->addSeparator();
  DeletePage1 = add(Edit1, "&Delete Page", &TMainForm::DeletePage1Click);

  List1 = bar->addMenu(QStringLiteral("&List"));
  ClearLine1 = add(List1, "&Clear Line", &TMainForm::ClearLine1Click);
  List1->addSeparator();
  MoveLineUp1 = add(List1, "Move Line &Up", &TMainForm::MoveLineUp1Click);
  MoveLineDown1 = add(List1, "Move Line &Down", &TMainForm::MoveLineDown1Click);
  List1->addSeparator();
  CheckAll1 = add(List1, "Check &All", &TMainForm::CheckAll1Click);
  UncheckAll1 = add(List1, "U&ncheck All", &TMainForm::UncheckAll1Click);

  Help1 = bar->addMenu(QStringLiteral("&Help"));
  KeyboardShortcuts1 = add(Help1, "&Keyboard Shortcuts\u2026", &TMainForm::KeyboardShortcuts1Click);
  KeyboardShortcuts1->setShortcut(QKeySequence::HelpContents);
  HelpAbout1 = add(Help1, "&About\u2026", &TMainForm::About1Click);

  // F10 opens the menu bar from anywhere in the window, as on the other desktops.
  MenuBarKey = new QAction(this);
  MenuBarKey->setShortcut(QKeySequence(Qt::Key_F10));
  // WindowShortcut: it fires wherever the focus is inside this window, but not from other windows.
  MenuBarKey->setShortcutContext(Qt::WindowShortcut);
  addAction(MenuBarKey);
  connect(MenuBarKey, &QAction::triggered, this, [this] {
    // An editor still open would keep the keys; it is closed before the Tools menu is made active.
    HideEditors();
    menuBar()->setActiveAction(Tools1->menuAction());
  });
}

template <typename Handler>
void TMainForm::Handle(Handler&& handler) {
  ReportingErrors(core_.ui, std::forward<Handler>(handler));
}

void TMainForm::HideEditors() {
  book_.CloseEditor();
}

void TMainForm::UpdateMenus() {
  const bool on = Modes.EditMenusEnabled();
  for (QMenu* menu : {Edit1, List1}) {
    menu->menuAction()->setEnabled(on);
    // A disabled menu keeps its items' shortcuts working unless they are disabled too.
    for (QAction* action : menu->actions()) action->setEnabled(on);
  }
}

void TMainForm::ApplySize() {
  const WindowSize outer = Modes.OuterSize();
  // The client is the mode's outer size less the fixed losses. In the pages mode the view scales
  // that size by its zoom.
  const QSize client(outer.width - kPageClientWidthLoss, outer.height - kPageClientHeightLoss);
  centralWidget()->setFixedSize(Modes.PagesMode() ? View->Zoomed(client) : client);
}

void TMainForm::ShowMode() {
  const bool pages = Modes.PagesMode();
  const bool index = Modes.Mode() == WindowMode::kIndex;
  // The keys leave a part going out of sight, rather than fall to the next control in the
  // window's chain (the index's search field would take the page's keys).
  if (QWidget* focus = QApplication::focusWidget()) {
    // The focus is cleared before the parts are hidden; otherwise a hidden widget would keep it.
    if ((!pages && (focus == View || View->isAncestorOf(focus))) ||
        (!index && IndexTab->isAncestorOf(focus)))
      focus->clearFocus();
  }
  // Index 1 is IndexTab and index 0 is the cover image, as added in the constructor.
  Notebook->setCurrentIndex(Modes.Mode() == WindowMode::kIndex ? 1 : 0);
  Notebook->setVisible(!pages);
  View->setVisible(pages);
  if (Modes.Mode() == WindowMode::kIndex) IndexTab->UpdateButtons();
  ApplySize();
  UpdateMenus();
  // Only the page view's size depends on the template and the zoom, so only it can push the window
  // off a screen.
  if (pages) KeepOnScreen();
  // The keys go to what the mode shows: the page, so that Tab reaches its fields at once, or
  // the index's tree, so that the arrows and Enter open a page.
  const QWidget* focus = QApplication::focusWidget();
  // True when nothing has the keys, or when they are somewhere outside `area`. In that case the
  // focus is moved.
  const auto outside = [focus](const QWidget* area) {
    return focus == nullptr || (focus != area && !area->isAncestorOf(focus));
  };
  if (pages && outside(View)) View->setFocus(Qt::OtherFocusReason);
  if (index && outside(IndexTab)) IndexTab->Index->setFocus(Qt::OtherFocusReason);
}

bool TMainForm::event(QEvent* event) {
  // Tab with the keys nowhere in particular: the page's fields, in the page view.
  if (event->type() == QEvent::KeyPress && Modes.PagesMode() && View->isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift is allowed because Shift+Tab comes as Key_Backtab; Ctrl, Alt or Meta leave the key to
    // Qt.
    const bool plain =
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    // Forward only for a plain Tab. When MoveToField returns false, the event goes on to
    // QMainWindow as usual.
    if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        View->MoveToField(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)))
      return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::KeyboardShortcuts1Click() {
  HideEditors();
  // Created once and kept as a child of the window, so later openings reuse it.
  if (shortcuts_form_ == nullptr) shortcuts_form_ = new KeyboardShortcutsDialog(menuBar(), this);
  shortcuts_form_->exec();
}

void TMainForm::PageChanged() {
  View->update();
  if (!Modes.PagesMode()) return;
  // setFixedSize sets the minimum too, so comparing the minimum shows whether ApplySize changed
  // the size. The window is moved only then, for example for a template of another size.
  const QSize before = centralWidget()->minimumSize();
  ApplySize();
  if (centralWidget()->minimumSize() != before) KeepOnScreen();
}

void TMainForm::Syncoronise1Click() {
  HideEditors();
  if (engine_ == nullptr) return;
  const BlockUserInput busy;
  Handle([&] {
    // The callback the engine is given shows the cover and refreshes the window.
    engine_->Synchronise(book_, [this] {
      Modes.ShowCover();
      ShowMode();
    });
  });
}

void TMainForm::PreviewSynchronisation1Click() {
  HideEditors();
  if (engine_ == nullptr) return;
  bool previewed = false;
  {
    // Input is blocked only while the plan is computed and is released before the preview dialog
    // needs the user.
    const BlockUserInput busy;
    Handle([&] { previewed = engine_->PreviewSynchronisation(); });
  }
  QString note;
  // Each round shows the last plan, and the dialog's rejection ends it. After OK the run is tied
  // to that plan's fingerprint. When the run stops with kPlanChanged, the loop shows the newer
  // plan with the note; any other outcome ends the loop.
  while (previewed) {
    if (preview_form_ == nullptr) preview_form_ = new TSyncPreviewForm(this);
    preview_form_->ShowPlan(engine_->LastPlan(), note);
    if (preview_form_->exec() != QDialog::Accepted) return;
    engine_->ExpectPlan(engine_->LastPlan().Fingerprint());
    Syncoronise1Click();
    // The run told the user why it did not go on, and made the plan of the sides as they are.
    previewed = engine_->LastOutcome() == SyncOutcome::kPlanChanged;
    note = QStringLiteral(
        "The Pocket PC or the Desktop changed since the preview. This is what a "
        "synchronisation would do now.");
  }
}

void TMainForm::Backup1Click() {
  HideEditors();
  if (link_ == nullptr) return;
  const BlockUserInput busy;
  Handle([&] {
    // The page on screen goes into the backup as the user sees it; a page that cannot be saved
    // (the user has been told why) stops the backup before it asks anything.
    if (!book_.SavePage()) return;
    ::dvel::Backup(*link_, handheld_, Desktop());
  });
}

void TMainForm::Restore1Click() {
  HideEditors();
  if (link_ == nullptr) return;
  const BlockUserInput busy;
  // Desktop() hands over a callback, so a restore that replaces the database resets the window
  // through DatabaseReplaced.
  Handle([&] { ::dvel::Restore(*link_, handheld_, Desktop()); });
}

void TMainForm::UndoLastSynchronisation1Click() {
  HideEditors();
  if (link_ == nullptr) return;
  const BlockUserInput busy;
  Handle([&] { ::dvel::UndoLastSynchronisation(*link_, handheld_, Desktop()); });
  // After the undo, the item follows the safety copies that are left.
  UpdateUndoItem();
}

void TMainForm::UpdateUndoItem() {
  UndoLastSynchronisation1->setEnabled(!ListSafetyCopies(core_.DataDirectory).empty());
}

DesktopSide TMainForm::Desktop() {
  DesktopSide side = DesktopSideOf(core_);
  // A fresh DesktopSide on each call, each with its own callback into this window.
  side.database_replaced = [this] { DatabaseReplaced(); };
  return side;
}

void TMainForm::DatabaseReplaced() {
  // The template is dropped unsaved and the cover shown, so nothing built from the replaced pages
  // stays on screen.
  book_.ReleaseTemplate();
  Modes.ShowCover();
  ShowMode();
}

void TMainForm::About1Click() {
  HideEditors();
  if (about_form_ != nullptr) about_form_->exec();
}

void TMainForm::Settings1Click() {
  Handle([&] { Modes.OpenSettings(); });
  // Outside Handle, so the window is refreshed even when the settings command failed and was
  // reported.
  ShowMode();
}

void TMainForm::SetPassword1Click() {
  HideEditors();
  if (set_password_form_ == nullptr) return;
  set_password_form_->Clear();
  set_password_form_->exec();
}

void TMainForm::AskForPassword1Click() {
  Handle([&] { Modes.SwitchAskForPassword(); });
  // A checkable action toggles itself when triggered. Reading the setting back undoes that toggle
  // when the switch was refused or failed.
  AskForPassword1->setChecked(core_.AppSettings.PasswordRequired());
}

void TMainForm::Index2Click() {
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The page on screen is saved while the window is still there to ask about it: a page without
  // a title asks for one, and Cancel there keeps the program, and the text, on screen.
  bool saved = false;
  bool failed = false;
  try {
    // False means the user cancelled, for example when asked for a title; the window then stays.
    saved = book_.SaveBeforeExit();
  } catch (const std::exception& e) {
    failed = true;
    core_.ui.ShowMessage({"The page could not be saved.\n\n" + DisplayText(e.what()), "Desktop VEL",
                          MsgIcon::kError, kMsgOk, kMsgOk});
  }
  // A save that threw is reported first, then the user chooses. Yes drops the template unsaved and
  // closes; No keeps the window and the page's text.
  if (failed) {
    saved =
        core_.ui.ShowMessage({"Quit anyway and lose the changes of the page shown?", "Desktop VEL",
                              MsgIcon::kWarning, kMsgYes | kMsgNo, kMsgNo}) == kMsgYes;
    if (saved) book_.ReleaseTemplate();
  }
  if (!saved) {
    // ignore() cancels the close, so the program keeps running.
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TMainForm::Cover1Click() {
  Handle([&] { Modes.ShowCover(); });
  ShowMode();
}

void TMainForm::Index1Click() {
  Handle([&] { Modes.ShowIndex(); });
  ShowMode();
}

void TMainForm::Pages1Click() {
  Handle([&] { Modes.ShowPages(); });
  ShowMode();
}

void TMainForm::SavePage1Click() {
  Handle([&] { book_.SavePage(); });
}

void TMainForm::NewPage1Click() {
  Handle([&] { book_.CreateNewPage(); });
}

void TMainForm::DeletePage1Click() {
  Handle([&] { book_.DeleteShownPage(); });
}

void TMainForm::ClearField1Click() {
  Handle([&] { book_.ClearField(); });
}

void TMainForm::ClearLine1Click() {
  Handle([&] { book_.ClearLine(); });
}

void TMainForm::MoveLineUp1Click() {
  Handle([&] { book_.MoveLineUp(); });
}

void TMainForm::MoveLineDown1Click() {
  Handle([&] { book_.MoveLineDown(); });
}

void TMainForm::CheckAll1Click() {
  Handle([&] { book_.CheckAll(); });
}

void TMainForm::UncheckAll1Click() {
  Handle([&] { book_.UncheckAll(); });
}

void TMainForm::UpdateTrashItems() {
  const bool index = Modes.Mode() == WindowMode::kIndex;
  // Restore needs a selected trash page and Empty needs a trash with pages; outside the index both
  // are off.
  RestoreFromTrash1->setEnabled(index && IndexTab->SelectedTrashPage().has_value());
  EmptyTrash1->setEnabled(index && IndexTab->TrashHasPages());
}

void TMainForm::RestoreFromTrash1Click() {
  const std::optional<std::string> page = IndexTab->SelectedTrashPage();
  // Checked again here: the index's button also calls this, and the selection can change after the
  // menu was built.
  if (Modes.Mode() != WindowMode::kIndex || !page) return;
  Handle([&] { Modes.RestoreFromTrash(*page); });
  ShowMode();
}

void TMainForm::EmptyTrash1Click() {
  // Connected to the index's button too, so the mode is checked here as well.
  if (Modes.Mode() != WindowMode::kIndex) return;
  Handle([&] { Modes.EmptyTrash(); });
  ShowMode();
}

void TMainForm::BtnNewClick() {
  Handle([&] { Modes.NewPageFromIndex(); });
  ShowMode();
}

void TMainForm::BtnGoToClick() {
  Handle([&] { Modes.GoToPage(); });
  ShowMode();
}

void TMainForm::BtnDeleteClick() {
  Handle([&] { Modes.DeleteSelectedPage(); });
  ShowMode();
}

void TMainForm::ZoomIn1Click() {
  SetPageZoom(ZoomedIn(View->Zoom()));
}

void TMainForm::ZoomOut1Click() {
  SetPageZoom(ZoomedOut(View->Zoom()));
}

void TMainForm::ActualSize1Click() {
  SetPageZoom(kActualSize);
}

void TMainForm::SetPageZoom(int percent) {
  // The same zoom, such as Zoom Out at the smallest step, writes and resizes nothing.
  if (percent == View->Zoom()) return;
  View->SetZoom(percent);
  // Not saved: this run keeps it all the same.
  WritePageZoom(core_.RegistryFiles(), View->Zoom());
  UpdateZoomItems();
  ApplySize();
  if (Modes.PagesMode()) KeepOnScreen();
}

void TMainForm::UpdateZoomItems() {
  // The zoom moves between kActualSize and kLargestZoom. At kActualSize, Zoom Out and Actual Size
  // are off; at kLargestZoom, Zoom In is off.
  ZoomIn1->setEnabled(View->Zoom() < kLargestZoom);
  ZoomOut1->setEnabled(View->Zoom() > kActualSize);
  ActualSize1->setEnabled(View->Zoom() != kActualSize);
}

void TMainForm::KeepOnScreen() {
  // A hidden, maximised or full-screen window is left where it is.
  if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  layout()->activate();  // the size the fixed-size layout gives it now
  const QRect frame = frameGeometry();
  const ScreenRect fitted = FitOnScreens(RectOf(frame), AvailableAreas());
  // Moved only when the fitted corner differs, so a window already whole on a screen does not
  // move.
  if (fitted.left != frame.left() || fitted.top != frame.top()) move(fitted.left, fitted.top);
}

void TMainForm::RestorePlacement() {
  const std::optional<FormPlacement> saved = ReadFormPlacement(core_.RegistryFiles());
  if (!saved) return;
  // Kept whole, so the destructor writes back the saved state and topmost flag even if neither
  // changes during this run.
  placement_ = *saved;
  // The saved corner of the frame, inside the screens there are now (one may be gone, or the
  // scale factor changed), for the size the window opens at.
  layout()->activate();
  // The saved corner with today's frame size: the window is fixed-size, so the saved width and
  // height are not used.
  const ScreenRect fitted =
      FitOnScreens({saved->Left, saved->Top, frameGeometry().width(), frameGeometry().height()},
                   AvailableAreas());
  move(fitted.left, fitted.top);
  // Remembered so that showEvent can check the place once the window manager has framed the
  // window.
  restored_at_ = QPoint(fitted.left, fitted.top);
  // Starting minimised would hide the program from its user; normal and maximised carry over.
  if (saved->WindowState == FormPlacement::kMaximized) setWindowState(Qt::WindowMaximized);
  if (saved->Topmost) setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The window manager frames the window in its own time: looked at as soon as it is up, and
  // again a little later.
  if (restored_at_) {
    // The first look runs as soon as the event loop is free. The second, kSettleMs later, is the
    // last, and then restored_at_ is cleared.
    QTimer::singleShot(0, this, [this] { SettlePlacement(false); });
    QTimer::singleShot(kSettleMs, this, [this] { SettlePlacement(true); });
  }
}

void TMainForm::SettlePlacement(bool last) {
  // Without a restored place, or after the last look, nothing is done.
  if (!restored_at_ || !isVisible()) return;
  const QPoint wanted = *restored_at_;
  // Cleared before the state check, so the last look ends the settling even for a minimised or
  // maximised window.
  if (last) restored_at_.reset();
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  // Now that the frame's size is known: whole on a screen, and exactly there.
  const QSize frame = frameGeometry().size();
  const ScreenRect fitted =
      FitOnScreens({wanted.x(), wanted.y(), frame.width(), frame.height()}, AvailableAreas());
  // In the frame position move() works with.
  const QPoint target(fitted.left, fitted.top);
  // move() takes the frame's corner, so the frame lands exactly on the fitted place.
  if (frameGeometry().topLeft() != target) move(target);
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Only the normal state's frame is recorded; a minimised or maximised window keeps the last
  // normal place for the next start.
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  const QRect frame = frameGeometry();
  placement_.Left = frame.left();
  placement_.Top = frame.top();
  placement_.Width = frame.width();
  placement_.Height = frame.height();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates state = windowState();
  // When both bits are set, minimised wins over maximised.
  placement_.WindowState = (state & Qt::WindowMinimized)   ? FormPlacement::kMinimized
                           : (state & Qt::WindowMaximized) ? FormPlacement::kMaximized
                                                           : FormPlacement::kNormal;
  // Read from the window's flags, which RestorePlacement sets for a saved topmost window.
  placement_.Topmost = (windowFlags() & Qt::WindowStaysOnTopHint) != 0;
}

}  // namespace dvel
