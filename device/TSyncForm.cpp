#include "device/TSyncForm.h"

#include <QListWidgetItem>

#include "app/AppSettings.h"
#include "app/DesktopLook.h"
#include "pages/QtText.h"
#include "ui_TSyncForm.h"

namespace dvel {

namespace {

constexpr int kSummaryRowHeight = 13;
constexpr std::uint32_t kSummaryColor = 16314084;  // 0x00F8EEE4, a paler blue than the window

}  // namespace

// A tool window with a title and no buttons on its frame: only "Close" ends it, so it cannot be
// dismissed half-way through a run.
TSyncForm::TSyncForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TSyncForm>()) {
  ui->setupUi(this);
  UseFormColor(this);
  QPalette list = ui->ListBoxSummary->palette();
  list.setColor(QPalette::Base, ColorFromRef(kSummaryColor));
  ui->ListBoxSummary->setPalette(list);
}

TSyncForm::~TSyncForm() = default;

void TSyncForm::showEvent(QShowEvent* event) {
  if (!placed_) {
    CentreOnScreen(this);
    placed_ = true;
  }
  QDialog::showEvent(event);
}

void TSyncForm::SetMessage(const QString& text) {
  ui->Message->setText(text);
  ui->Message->repaint();
}

void TSyncForm::ClearSummary() {
  ui->ListBoxSummary->clear();
  ui->ListBoxSummary->repaint();
  ui->Progress->setRange(0, 1);
  ui->Progress->setValue(0);
  ui->Progress->setTextVisible(false);
  ui->Progress->repaint();
}

void TSyncForm::AddSummaryLine(const QString& line) {
  auto* item = new QListWidgetItem(line, ui->ListBoxSummary);
  item->setSizeHint(QSize(0, kSummaryRowHeight));
  ui->ListBoxSummary->setCurrentItem(item);
  ui->ListBoxSummary->repaint();
}

void TSyncForm::SetProgress(int done, int total) {
  if (total <= 0) {
    ui->Progress->setRange(0, 1);
    ui->Progress->setValue(1);
    ui->Progress->setTextVisible(false);
  } else {
    ui->Progress->setRange(0, total);
    ui->Progress->setValue(std::clamp(done, 0, total));
    ui->Progress->setTextVisible(true);
  }
  ui->Progress->repaint();
}

}  // namespace dvel
