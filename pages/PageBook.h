#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pages/PageNaming.h"
#include "pages/PageTemplate.h"
#include "platform/Clock.h"
#include "user/Scramble.h"
#include "user/UserInterface.h"

namespace dvel {

class TrsStorage;

// The largest index file read back: it lists the titles of a page database, which is at most
// this large itself.
inline constexpr std::uint64_t kMaxIndexFileSize = 0x7FFFFFFF;

// What a click on a field opens, by its kind.
enum class FieldEditor {
  kNone,
  kText,             // one-line edit box (kind 1)
  kMemo,             // multi-line edit box (kind 9)
  kChoiceList,       // day, month, year, hour, minute (kinds 10-14)
  kPageSelector,     // the titles of this template's pages (kind 5)
  kTemplateChooser,  // the shown templates (kind 15)
  kToggled,          // a check box: its value was toggled in place (kind 6)
};

// The pages of the page database: the current template and the page shown on it, with the
// operations the page view, the index (through IndexSelection) and the new-page dialog call.
// Texts are Windows-1252. The windows compose it with the start-up core; it never opens a
// dialog itself.
class PageBook {
 public:
  PageBook(TrsStorage& database, std::filesystem::path data_dir, ScrambleKey scramble_key,
           UserInterface& ui, Clock& clock, ShortDateFormatter format_date);

  // Set by the windows: hide the five field editors; repaint the page view.
  std::function<void()> hide_editors;
  std::function<void()> repaint;

  const PageTemplate& Template() const { return template_; }
  // Template name of the loaded template, without ".sho".
  std::string TemplateName() const;
  const std::filesystem::path& DataDirectory() const { return data_dir_; }

  // ---- Templates ----
  // Loads the template `name` (without ".sho") into the released template: falls back once to
  // the first shown template when the file is missing, selects the template section, creates
  // the first page of an empty section and loads the first page. A broken file is reported
  // through the user interface and leaves no fields.
  void LoadTemplate(const std::string& name);
  // Drops the template, its values and the current field; hides the editors. Saves nothing.
  void ReleaseTemplate();

  // ---- Page records ----
  void OpenPageSection(const std::string& template_section, const std::string& page_name);
  void RemovePageSection(const std::string& template_section, const std::string& page_name);
  // Writes the shown page when it is changed, then saves the database. Returns false when the
  // save was refused (an empty title, or a value the scramble key cannot store); the user has
  // been told, nothing was written and the page stays modified.
  bool SavePage();
  // Saves the shown page, then shows the named page (title or section name); a missing page is
  // created empty. False when the save was refused or the name is empty: nothing changes then.
  bool LoadPage(const std::string& page_name);
  void LoadFirstPage();
  // Drops the unsaved edits and moves the shown page into the trash (PageTrash.h), then loads
  // the first remaining one.
  void DeleteCurrentPage();
  bool PageExists(const std::string& title);
  void ClearFieldValues(bool with_title);
  // The titles of the template's pages in section order ("?" for a page without a title).
  const std::vector<std::string>& FillRecordList();
  const std::vector<std::string>& RecordList() const { return record_list_; }

  // ---- The page view and its editors ----
  // The fields under a click at (x, y), in template order (edges excluded).
  std::vector<std::int32_t> HitTest(std::int32_t x, std::int32_t y) const;
  // Makes field `index` the current field and does what a click on it does: a check box is
  // toggled in place (an edit of the page); other kinds name their editor, which from now on
  // writes into this field of this page only.
  FieldEditor ClickField(std::int32_t index);
  // Makes field `index` the current field without acting on it (the keyboard reaching a check
  // box): the open editor lets go, nothing is toggled or opened. Ignored for no field.
  void SelectField(std::int32_t index);
  // Ends the open editor's hold on its field and hides the editors: whatever that editor still
  // sends (a key released late, a hidden editor's text) changes nothing. Every command that
  // changes the page shown, or moves values under the editor, closes it first.
  void CloseEditor();
  // The field last clicked; null when none or after the template was released.
  const TemplateField* CurrentField() const;
  // The items of the choice list of a kind 10-14 field.
  static std::vector<std::string> ChoicesFor(std::int32_t kind);
  // The names of the shown templates, sorted, as the template chooser lists them.
  std::vector<std::string> TemplateChoices() const;

  // Editor events: each marks the page modified and copies the text into the value of the field
  // the open editor was opened on ("|" and NUL dropped; line breaks kept as CR LF in memos
  // only). Ignored when no editor is open (CloseEditor), and typing into a field that stores no
  // value (MaxLength 0) is ignored too.
  void EditKeyUp(const std::string& text);
  void MemoKeyUp(const std::string& text);
  void ChooseComboItem(const std::string& item);
  // A title chosen in the page selector: shows that page.
  bool ShowPageTitled(const std::string& title);
  // What a field editor does to the page besides copying its text (velctl sets check boxes
  // through this, as an edit of the page).
  void MarkPageModified() { template_.PageModified = template_.TemplateLoaded; }
  // Works out the time differences and totals, in field order, as a paint does.
  void ComputeTimeFields();

  // "List" menu and "Edit" menu commands. Each closes the editor first, and a command that
  // changes a value marks the page modified, so that what the page shows is what is saved.
  void ClearLine();
  void MoveLineUp();
  void MoveLineDown();
  void CheckAll();
  void UncheckAll();
  // "Clear Field": empties the value of the field clicked last (a check box becomes "0").
  void ClearField();
  // Saves the page shown before the template is unloaded for another page or template (the
  // index buttons, "Pages" from outside the page view). False when the page has edits that
  // cannot be saved: the user has been told why, and the page stays loaded with its edits.
  bool SaveBeforeUnloading() {
    CloseEditor();
    return SavePage();
  }
  // SaveBeforeUnloading, then the template `name` in place of the one loaded. False, with
  // nothing switched, when the page shown could not be saved.
  bool ReopenTemplate(const std::string& name) {
    if (!SaveBeforeUnloading()) return false;
    ReleaseTemplate();
    LoadTemplate(name);
    return true;
  }
  // Before the program ends: saves the page shown. A page with edits and no title asks for one
  // with the new-page question. False when the user cancelled that question or the page could
  // not be saved (the user has been told why): the program must not end then.
  bool SaveBeforeExit();
  // Asks "Are you sure", naming the page, with No as the default; on Yes deletes the shown
  // page and leaves the view empty.
  bool DeleteShownPage();
  // Deletes the shown page without a question (the caller asked its own) and leaves the view
  // empty, the page list read again.
  void DeleteShownPageWithoutAsking();

  // ---- Index ----
  // Writes Pages/Pages.idx from the shown templates and their pages; throws FileError when it
  // cannot be written.
  void BuildIndexFile();
  // A choice in the template chooser (nullopt: no item selected). False when nothing switched.
  bool ChooseTemplate(const std::optional<std::string>& item);

  // ---- New page ----
  // Asks for a title with suggestions and creates the page on the current template. False when
  // the user cancelled (or the shown page could not be saved first).
  bool CreateNewPage();

 private:
  // The field the open editor writes into, or nullptr when no editor is open.
  TemplateField* EditedField();
  // A list command changed the values of the page: marked modified when any value changed.
  void MarkChangedSince(const std::vector<std::string>& values_before);
  std::vector<std::string> Values() const;

  void Repaint();
  std::string SectionName() const { return template_.Name; }
  bool LoadTemplateFile(const std::string& name);
  // After a deletion the view shows the template with every field empty: no page's values, and
  // a title typed into it names a page of its own.
  void ShowEmptyPage();
  // The title names a page of the template other than the one shown.
  bool TitleOfAnotherPage(const std::string& title);
  // The title of the page shown as the database holds it (the screen may show it edited).
  std::string StoredTitleOfShownPage();
  // Asks for the title of a new page until the user gives one that is not empty, fits the title
  // field and names no existing page; nullopt when the user cancelled.
  std::optional<std::string> AskForNewTitle();
  void ApplyFirstPageRule();
  void WritePage();

  TrsStorage& database_;
  std::filesystem::path data_dir_;
  ScrambleKey key_;
  UserInterface& ui_;
  Clock& clock_;
  ShortDateFormatter format_date_;

  PageTemplate template_;
  std::optional<std::int32_t> current_field_;
  // The field the open editor was opened on; none once it was closed.
  std::optional<std::int32_t> editing_field_;
  // The template section is selected: page operations have a section to work in.
  bool has_section_ = false;
  // The page section of the page shown: the one last loaded or saved.
  std::string shown_page_;
  std::vector<std::string> record_list_;
};

}  // namespace dvel
