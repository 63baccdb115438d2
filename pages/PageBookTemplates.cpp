// Loading, releasing and switching the current template.
#include <exception>

#include "pages/PageBook.h"
#include "pages/PageSection.h"
#include "pages/PagesFolder.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"

namespace dvel {

namespace {

// A name that names a file of the Pages folder and can be a section name; anything else (a path,
// say) is treated as a template that does not exist.
bool IsTemplateName(const std::string& name) {
  return IsTemplateSection(name) && name.size() <= 123 &&
         name.find_first_of("./\\") == std::string::npos;
}

}  // namespace

bool PageBook::LoadTemplateFile(const std::string& name) {
  template_.TemplateLoaded = true;
  template_.Name = name + ".sho";
  if (!IsTemplateName(name)) return false;
  const std::filesystem::path file = PagesFile(data_dir_, template_.Name);
  std::string data;
  try {
    data = ReadWholeFile(file, kMaxTemplateFileSize);
  } catch (const FileError&) {
    return false;
  }
  try {
    ParseTemplateFile(data, file.string(), key_, template_);
  } catch (const TemplateFormatError& e) {
    template_.Fields.clear();
    template_.FieldCount = 0;
    template_.PageHeight = ComputePageHeight(template_.Fields);
    ui_.ShowMessage({e.what(), "Template", MsgIcon::kWarning, kMsgOk, kMsgOk});
    return true;  // the file is there but unusable: no fallback, no section
  }
  template_.PageModified = false;
  database_.SetRootSection(template_.Name);
  has_section_ = true;
  ApplyFirstPageRule();
  return true;
}

void PageBook::LoadTemplate(const std::string& name) {
  current_field_.reset();  // the field clicked belongs to the template being replaced
  if (!LoadTemplateFile(name)) {
    const std::vector<std::string> shown = ListShownTemplateFiles(data_dir_);
    const bool loaded = !shown.empty() && LoadTemplateFile(TemplateNameOf(shown.front()));
    if (!loaded) {
      template_.Fields.clear();
      template_.FieldCount = 0;
      template_.PageHeight = ComputePageHeight(template_.Fields);
    }
  }
  Repaint();
}

void PageBook::ReleaseTemplate() {
  template_ = PageTemplate{};
  current_field_.reset();
  has_section_ = false;
  shown_page_.clear();
  CloseEditor();
}

void PageBook::ApplyFirstPageRule() {
  if (database_.SectionCount() == 0 && !template_.Fields.empty()) {
    ClearFieldValues(true);
    TemplateField& title = template_.Fields[0];
    title.Value = template_.TitleStem + " 1";
    if (title.MaxLength > 0 && title.Value.size() > static_cast<std::size_t>(title.MaxLength))
      title.Value.resize(static_cast<std::size_t>(title.MaxLength));
    template_.PageModified = true;
    SavePage();
  }
  LoadFirstPage();
  Repaint();
}

bool PageBook::ChooseTemplate(const std::optional<std::string>& item) {
  // A page that cannot be saved keeps its template on screen, so its edits are not lost.
  if (!SaveBeforeUnloading()) return false;
  if (!item) return false;
  ReleaseTemplate();
  LoadTemplate(*item);
  return true;
}

}  // namespace dvel
