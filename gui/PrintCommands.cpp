// The main window's Print and Export as PDF: the page shown, or the pages of a template, drawn
// as the page view draws them.
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "app/AppCore.h"
#include "gui/PagePrinting.h"
#include "gui/QtText.h"
#include "gui/ReportErrors.h"
#include "gui/TMainForm.h"
#include "pages/ComputedTimes.h"
#include "pages/PageBook.h"
#include "pages/PageCatalog.h"
#include "pages/PagesToDraw.h"
#include "platform/AtomicFile.h"

namespace dvel {

// Takes one of two paths. With a template loaded in pages mode, it saves, reads that template's
// pages and puts the on-screen copy in place of its catalog page, whose index becomes `current`.
// Otherwise the user picks a template and all its pages are read. A refused save, a refused
// leaving of the cover, a cancelled choice or a template without pages gives nullopt, so the
// callers just stop.
std::optional<TMainForm::PagesToPrint> TMainForm::ChoosePagesToPrint(const QString& caption) {
  PagesToPrint what;
  if (Modes.PagesMode() && book_.Template().TemplateLoaded) {
    // What is on screen is what the other pages are read with.
    if (!book_.SaveBeforeUnloading()) return std::nullopt;
    what.template_name = book_.TemplateName();
    const CatalogTemplate pages = ReadTemplatePages(core_.database, core_.DataDirectory,
                                                    what.template_name, core_.ScrambleKeyBytes);
    what.pages = PagesToDraw(pages);
    PageTemplate shown = book_.Template();
    // The times are worked out on the copy only, so printing never changes the template the book
    // holds.
    ComputeTimeFields(shown);
    // The first field's value is the page title the catalog is searched by; a template with no
    // fields searches for an empty title.
    const std::string title = shown.Fields.empty() ? std::string() : shown.Fields[0].Value;
    const CatalogPage* page = FindPageTitled(pages, title);
    if (page != nullptr) {
      // The catalog position is used as an index into `what.pages`, so this relies on PagesToDraw
      // giving one page per catalog page, in the same order.
      what.current = static_cast<int>(page - pages.pages.data());
      what.pages[static_cast<std::size_t>(what.current)] = std::move(shown);
    } else {
      // A page that is in no record (the view left empty by a deletion): it alone.
      what.pages = {std::move(shown)};
      what.current = 0;
    }
    return what;
  }
  // The path from outside the page view: the cover must agree to be left before anything is saved
  // or chosen.
  if (!PagesMayLeaveTheCover()) return std::nullopt;
  if (!book_.SaveBeforeUnloading()) return std::nullopt;
  what.template_name = ChooseTemplate(caption);
  // An empty name is what a cancelled choice gives.
  if (what.template_name.empty()) return std::nullopt;
  what.pages = PagesToDraw(ReadTemplatePages(core_.database, core_.DataDirectory,
                                             what.template_name, core_.ScrambleKeyBytes));
  // A template that exists but has no pages gets a message instead of an empty print dialog.
  if (what.pages.empty()) {
    core_.ui.ShowMessage({"Template " + what.template_name + " has no pages.", ToCore(caption),
                          MsgIcon::kInformation, kMsgOk, kMsgOk});
    return std::nullopt;
  }
  return what;
}

// Open editors are hidden before any dialog comes up. An exception from choosing, drawing or
// printing becomes a message box through ReportingErrors.
void TMainForm::Print1Click() {
  HideEditors();
  ReportingErrors(core_.ui, [&] {
    const std::optional<PagesToPrint> what = ChoosePagesToPrint(QStringLiteral("Print"));
    if (!what) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(FromCore(what->template_name));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // The "current page" option is offered only when the pages came from the page view with a page
    // found.
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, what->current >= 0);
    // The dialog numbers pages from 1, so the last page number is the page count.
    dialog.setMinMax(1, static_cast<int>(what->pages.size()));
    // From the page view, the page shown unless the user asks for more.
    if (what->current >= 0) printer.setPrintRange(QPrinter::CurrentPage);
    if (dialog.exec() != QDialog::Accepted) return;
    std::vector<PageTemplate> chosen;
    const QPageRanges ranges = printer.pageRanges();
    for (std::size_t i = 0; i < what->pages.size(); ++i) {
      // Current page keeps only index `current`. A page range with ranges keeps the pages whose
      // 1-based number is listed. Every other setting keeps every page. Example: five pages and
      // the range 2-3 keep i = 1 and i = 2.
      const bool wanted = printer.printRange() == QPrinter::CurrentPage
                              ? static_cast<int>(i) == what->current
                              : printer.printRange() != QPrinter::PageRange || ranges.isEmpty() ||
                                    ranges.contains(static_cast<int>(i) + 1);
      if (wanted) chosen.push_back(what->pages[i]);
    }
    // A range that names no existing page prints nothing, with no message.
    if (chosen.empty()) return;
    // PaintPages returning false means the printer or its output file could not be opened.
    if (!PaintPages(printer, chosen, PageColorsOf(core_.AppSettings))) {
      core_.ui.ShowMessage(
          {"The pages could not be printed: the printer or its file could not be opened.", "Print",
           MsgIcon::kError, kMsgOk, kMsgOk});
    }
  });
}

void TMainForm::ExportPdf1Click() {
  HideEditors();
  ReportingErrors(core_.ui, [&] {
    const QString caption = QStringLiteral("Export as PDF");
    std::optional<PagesToPrint> what = ChoosePagesToPrint(caption);
    if (!what) return;
    // The question is asked only when there is a choice: a current page and at least one other
    // page.
    if (what->current >= 0 && what->pages.size() > 1) {
      QInputDialog ask(this);
      ask.setObjectName(QStringLiteral("PdfPagesQuestion"));
      ask.setWindowTitle(caption);
      ask.setLabelText(QStringLiteral("Pages:"));
      ask.setComboBoxItems(
          {QStringLiteral("The page shown"), QStringLiteral("Every page of %1 (%2 pages)")
                                                 .arg(FromCore(what->template_name))
                                                 .arg(what->pages.size())});
      ask.setAccessibleName(QStringLiteral("Pages to export"));
      if (ask.exec() != QDialog::Accepted) return;
      // The second item starts with "Every page", so this prefix tells the two items apart.
      if (ask.textValue().startsWith(QStringLiteral("The page shown"))) {
        // The shown page is moved out before the vector is replaced, so the single-page list holds
        // it and nothing else.
        PageTemplate shown = std::move(what->pages[static_cast<std::size_t>(what->current)]);
        what->pages = {std::move(shown)};
      }
    }
    const QString file = QFileDialog::getSaveFileName(
        // The user's folder: the program runs in its data directory, no place for documents.
        this, caption,
        QDir::home().filePath(FromCore(what->template_name) + QStringLiteral(".pdf")),
        QStringLiteral("PDF files (*.pdf);;All files (*)"));
    if (file.isEmpty()) return;
    const QByteArray pdf =
        PdfOfPages(what->pages, PageColorsOf(core_.AppSettings), FromCore(what->template_name));
    // The path is built from the name's UTF-8 bytes.
    WriteFileAtomically(std::filesystem::path(file.toUtf8().toStdString()),
                        std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())));
  });
}

}  // namespace dvel
