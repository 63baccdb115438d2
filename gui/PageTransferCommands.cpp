// The main window's search, export and import commands.
#include <QFileDialog>
#include <QInputDialog>

#include "app/AppCore.h"
#include "gui/IndexPage.h"
#include "gui/PageView.h"
#include "gui/QtText.h"
#include "gui/ReportErrors.h"
#include "gui/TMainForm.h"
#include "pages/CsvTable.h"
#include "pages/PageBook.h"
#include "pages/PageCatalog.h"
#include "pages/PageTransfer.h"
#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"
#include "user/DisplayText.h"

namespace dvel {

namespace {

// The largest CSV file read: every page of a full page database, three times over for UTF-8
// and quotes.
constexpr std::uint64_t kMaxImportFile = std::uint64_t{3} * 0x7FFFFFFF;

std::filesystem::path PathOf(const QString& file) {
  return std::filesystem::path(file.toUtf8().toStdString());
}

}  // namespace

void TMainForm::Search1Click() {
  if (Modes.Mode() != WindowMode::kIndex) Index1Click();
  if (Modes.Mode() == WindowMode::kIndex) IndexTab->FocusSearch();
}

void TMainForm::OpenFoundPage(int field) {
  BtnGoToClick();
  if (Modes.Mode() != WindowMode::kPages || field <= 0) return;
  const std::vector<TemplateField>& fields = book_.Template().Fields;
  if (static_cast<std::size_t>(field) >= fields.size()) return;
  // A click on a check box would toggle it: the page opens on it unchanged instead.
  if (fields[static_cast<std::size_t>(field)].Kind == kKindCheckBox) return;
  ReportingErrors(core_.ui, [&] { View->OpenFieldEditor(book_.ClickField(field)); });
}

std::string TMainForm::ChooseTemplate(const QString& caption) {
  QStringList names;
  for (const std::string& file : ListShownTemplateFiles(core_.DataDirectory))
    names << FromCore(TemplateNameOf(file));
  if (names.isEmpty()) return {};
  std::string current =
      Modes.Mode() == WindowMode::kPages ? book_.TemplateName() : Modes.Selection().TemplateName();
  const int at = std::max<int>(0, static_cast<int>(names.indexOf(FromCore(current))));
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(this, caption, QStringLiteral("Template:"), names, at, false, &ok);
  return ok ? ToCore(chosen) : std::string();
}

bool TMainForm::PagesMayLeaveTheCover() {
  // The cover guards the pages as the index does.
  return Modes.PagesMode() || Modes.Mode() == WindowMode::kIndex || core_.AskPassword();
}

void TMainForm::Export1Click() {
  ReportingErrors(core_.ui, [&] {
    if (!PagesMayLeaveTheCover()) return;
    // What is on screen is in the file.
    if (!book_.SaveBeforeUnloading()) return;
    const std::string name = ChooseTemplate(QStringLiteral("Export"));
    if (name.empty()) return;
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export"), FromCore(name) + QStringLiteral(".csv"),
        QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (file.isEmpty()) return;
    const CatalogTemplate pages =
        ReadTemplatePages(core_.database, core_.DataDirectory, name, core_.ScrambleKeyBytes);
    WriteFileAtomically(PathOf(file), ExportCsv(pages));
  });
}

void TMainForm::Import1Click() {
  ReportingErrors(core_.ui, [&] {
    if (!PagesMayLeaveTheCover()) return;
    if (!book_.SaveBeforeUnloading()) return;
    const std::string name = ChooseTemplate(QStringLiteral("Import"));
    if (name.empty()) return;
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import"), QString(),
                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (file.isEmpty()) return;
    const std::string text = ReadWholeFile(PathOf(file), kMaxImportFile);
    const CatalogTemplate pages =
        ReadTemplatePages(core_.database, core_.DataDirectory, name, core_.ScrambleKeyBytes);
    ImportPlan plan;
    try {
      plan = PlanImport(pages, ParseCsv(text), core_.ScrambleKeyBytes);
    } catch (const std::exception& e) {
      // CsvFormatError and ImportError: the file is at fault, and nothing was changed.
      core_.ui.ShowMessage(
          {DisplayText(file.toUtf8().toStdString() + ": " + e.what() + "\n\nNothing was imported."),
           "Import", MsgIcon::kWarning, kMsgOk, kMsgOk});
      return;
    }
    ApplyImport(core_.database, pages, plan, core_.ScrambleKeyBytes);
    core_.database.Save();
    // The page shown is read again, so that a later save does not put back its old values.
    if (book_.Template().TemplateLoaded && book_.TemplateName() == name) {
      const std::string title =
          book_.Template().Fields.empty() ? std::string() : book_.Template().Fields[0].Value;
      book_.ReleaseTemplate();
      book_.LoadTemplate(name);
      if (!title.empty() && book_.PageExists(title)) book_.LoadPage(title);
    }
    if (Modes.Mode() == WindowMode::kIndex) Index1Click();
    core_.ui.ShowMessage({"Pages added: " + std::to_string(plan.added) +
                              "\nPages updated: " + std::to_string(plan.updated) +
                              "\nPages unchanged: " + std::to_string(plan.unchanged),
                          "Import", MsgIcon::kInformation, kMsgOk, kMsgOk});
  });
}

}  // namespace dvel
