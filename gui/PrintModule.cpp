// The print module velctl loads for "velctl print" (app/PrintModule.h): the page view's own
// drawing into a PDF, on an offscreen application of its own when the process has none.
#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/PrintModule.h"
#include "gui/PagePrinting.h"

extern "C" __attribute__((visibility("default"))) int dvel_render_pdf_1(const dvel::PrintJob* job,
                                                                        std::string* pdf,
                                                                        std::string* error) {
  try {
    // Fonts need an application; no window is shown, so no display is needed.
    std::unique_ptr<QGuiApplication> app;
    if (QCoreApplication::instance() == nullptr) {
      // Qt's notes on its own set-up (no runtime folder, say) are not velctl's to print.
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
          std::fprintf(stderr, "%s\n", qPrintable(text));
      });
      static int argc = 3;
      static char name[] = "velctl";
      static char platform_option[] = "-platform";
      static char platform[] = "offscreen";
      static char* argv[] = {name, platform_option, platform, nullptr};
      app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const QByteArray bytes = dvel::PdfOfPages(job->pages, dvel::PageColorsOf(job->colors),
                                              QString::fromStdString(job->title));
    if (bytes.isEmpty()) {
      *error = job->pages.empty() ? "there is no page to draw" : "the PDF could not be drawn";
      return 1;
    }
    pdf->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return 0;
  } catch (const std::exception& e) {
    *error = e.what();
    return 1;
  }
}
