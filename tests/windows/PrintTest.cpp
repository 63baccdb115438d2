// Print and PDF: velctl's PDF (drawn by its print module) and the window's Export as PDF against
// the page view's own rendering, and velctl print's errors.
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QStandardPaths>
#include <cstdlib>

#include "gui/PagePrinting.h"
#include "tests/device/Velctl.h"
#include "tests/support/Files.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

class PrintTest : public ProgramTest {
 protected:
  // Runs velctl on the test's data directory.
  VelctlRun Velctl(std::vector<std::string> words) {
    words.insert(words.begin(), {"--data-dir", (dir.path() / "data").string()});
    return RunVelctl(dir.path() / "xdg", dir.path(), words);
  }
  // Two pages of Tasks: "Shopping" with a tick, a euro sign and accents; "Garden" plainer.
  void MakePages() {
    ASSERT_EQ(Velctl({"page", "new", "Tasks", "Shopping"}).status, 0);
    ASSERT_EQ(Velctl({"page", "set", "Tasks", "Shopping", "3=1", "4=Bread and jam",
                      "6=Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                      "e \xe2\x82\xac"
                      "5"})
                  .status,
              0);
    ASSERT_EQ(Velctl({"page", "new", "Tasks", "Garden"}).status, 0);
    ASSERT_EQ(Velctl({"page", "set", "Tasks", "Garden", "4=Plant the bulbs"}).status, 0);
  }
  // The page view showing template Tasks' page `title`, as a picture.
  QImage ViewOf(const std::string& title) {
    OpenTemplate("Tasks");
    EXPECT_TRUE(book().LoadPage(title));
    QApplication::processEvents();
    return Grab(view());
  }
  // Page `page` (1-based) of `pdf` at the page view's resolution; a null image when pdftoppm
  // failed.
  QImage Rendered(const std::filesystem::path& pdf, int page) {
    const std::filesystem::path png = dir.path() / "rendered";
    const std::string command = "pdftoppm -png -singlefile -r " +
                                std::to_string(static_cast<int>(kPagePixelsPerInch)) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) + " " +
                                ShellQuote(pdf.string()) + " " + ShellQuote(png.string());
    if (std::system(command.c_str()) != 0) return {};
    return QImage(QString::fromStdString(png.string() + ".png"));
  }
  int PageCount(const std::filesystem::path& pdf) {
    const std::filesystem::path info = dir.path() / "pdfinfo.txt";
    const std::string command =
        "pdfinfo " + ShellQuote(pdf.string()) + " > " + ShellQuote(info.string());
    if (std::system(command.c_str()) != 0) return -1;
    const std::string text = ReadFile(info);
    const std::size_t at = text.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
  }
  // The share of pixels of `a` whose colour is found nowhere near in `b`: a pixel matches one of
  // the 3 by 3 around it, since text is laid out at other fractions of a pixel by a PDF
  // renderer (its lines and letters land a pixel over) and smoothed differently. 1 when the
  // sizes differ by more than a pixel.
  static double Differing(const QImage& a, const QImage& b) {
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) return 1;
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    const auto distance = [](QRgb p, QRgb q) {
      return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    };
    int differing = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int nearest = 3 * 255;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
              nearest = std::min(nearest, distance(a.pixel(x, y), b.pixel(x + dx, y + dy)));
        if (nearest > 96) ++differing;
      }
    }
    return static_cast<double>(differing) / (w * h);
  }
  static constexpr double kSamePicture = 0.005;

  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
      GTEST_SKIP() << "pdftoppm and pdfinfo (poppler-utils) are not installed";
  }
};

TEST_F(PrintTest, VelctlDrawsAPageAsThePageViewDoes) {
  MakePages();
  const std::filesystem::path shopping = dir.path() / "shopping.pdf";
  const std::filesystem::path all = dir.path() / "all.pdf";
  const VelctlRun one =
      Velctl({"print", "--template", "Tasks", "--page", "Shopping", "--pdf", shopping.string()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, "");
  ASSERT_EQ(Velctl({"print", "--template", "Tasks.sho", "--pdf", all.string()}).status, 0);
  EXPECT_EQ(PageCount(shopping), 1);
  // Every page of the template: the first page the template was opened with, and the two.
  EXPECT_EQ(PageCount(all), 3);

  Start();
  const QImage view = ViewOf("Shopping");
  ASSERT_EQ(view.size(), PageAreaSize(book().Template()));
  const QImage pdf = Rendered(shopping, 1);
  ASSERT_FALSE(pdf.isNull());
  // Beside the screenshots, to be looked at with the page view's.
  QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
  EXPECT_TRUE(pdf.save(QStringLiteral(DVEL_SCREENSHOT_DIR "/print-pdf-Tasks.png")));
  EXPECT_LT(Differing(view, pdf), kSamePicture);
  EXPECT_LT(Differing(pdf, view), kSamePicture);
  // The pages in the index's order (Garden, Shopping, Tasks 1), and the comparison tells them
  // apart: a page's other title is enough.
  const QImage garden = Rendered(all, 1);
  EXPECT_LT(Differing(ViewOf("Garden"), garden), kSamePicture);
  EXPECT_LT(Differing(view, Rendered(all, 2)), kSamePicture);
  EXPECT_GT(Differing(view, garden), kSamePicture);
  EXPECT_GT(Differing(view, Rendered(all, 3)), kSamePicture);
}

TEST_F(PrintTest, ExportAsPdfWritesThePageShownOrEveryPage) {
  MakePages();
  Start();
  const QImage view = ViewOf("Shopping");
  const std::filesystem::path one = dir.path() / "one.pdf";
  const std::filesystem::path every = dir.path() / "every.pdf";
  for (const auto& [choice, file] : {std::pair{0, one}, std::pair{1, every}}) {
    ModalAnswer<QInputDialog> pages([&, choice = choice](QInputDialog* ask) {
      EXPECT_EQ(ask->comboBoxItems().size(), 2);
      ask->setTextValue(ask->comboBoxItems().at(choice));
      ask->accept();
    });
    ModalAnswer<QFileDialog> save([&, file = file](QFileDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Export as PDF");
      dialog->selectFile(QString::fromStdString(file.string()));
      static_cast<QDialog*>(dialog)->accept();
    });
    Trigger(Control<QAction>(main(), "ExportPdf1"));
  }
  EXPECT_EQ(PageCount(one), 1);
  EXPECT_EQ(PageCount(every), 3);
  EXPECT_LT(Differing(view, Rendered(one, 1)), kSamePicture);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PrintTest, VelctlPrintRefusesWhatItCannotPrint) {
  MakePages();
  std::filesystem::create_directories(dir.path() / "folder");
  const struct {
    std::vector<std::string> words;
    int status;
    std::string says;
  } cases[] = {
      {{"--template", "Nothing", "--pdf", "x.pdf"}, 1, "no template Nothing"},
      {{"--template", "Tasks", "--page", "Nobody", "--pdf", "x.pdf"}, 1, "has no page Nobody"},
      {{"--template", "Diary", "--pdf", "x.pdf"}, 1, "has no pages"},
      {{"--template", "Tasks", "--pdf", (dir.path() / "folder").string()}, 2, "folder"},
      {{"--template", "Tasks", "--pdf", (dir.path() / "none" / "x.pdf").string()}, 2, "none"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"print"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const VelctlRun run = Velctl(words);
    EXPECT_EQ(run.status, c.status) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "x.pdf"));

  // A velctl without its module names where it looked.
  const std::filesystem::path alone = dir.path() / "bin" / "velctl";
  std::filesystem::create_directories(alone.parent_path());
  std::filesystem::copy_file(VELCTL_PATH, alone);
  const std::string command =
      "XDG_CONFIG_HOME=" + ShellQuote((dir.path() / "xdg").string()) + " " +
      ShellQuote(alone.string()) + " --data-dir " + ShellQuote((dir.path() / "data").string()) +
      " print --template Tasks --pdf x.pdf 2>" + ShellQuote((dir.path() / "err").string());
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  const std::string err = ReadFile(dir.path() / "err");
  EXPECT_NE(err.find((dir.path() / "bin" / "dvel-print.so").string()), std::string::npos) << err;
  EXPECT_NE(err.find((dir.path() / "lib" / "dvel" / "dvel-print.so").string()), std::string::npos)
      << err;
}

}  // namespace
}  // namespace dvel
