#include "gui/TSyncForm.h"

#include <QLabel>
#include <QListWidgetItem>
#include <QProgressBar>
#include <algorithm>

#include "gui/DesktopLook.h"
#include "gui/QtText.h"
#include "ui_TSyncForm.h"

namespace dvel {

namespace {

constexpr int kSummaryRowHeight = 13;
constexpr int kTextMargins = 8;  // the item's text margins on either side, with room to spare
constexpr std::uint32_t kSummaryColor = 16314084;  // 0x00F8EEE4, a paler blue than the window

}  // namespace

// A tool window with a title and no buttons on its frame: only "Close" ends it, so it cannot be
// dismissed half-way through a run.
TSyncForm::TSyncForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::TSyncForm>()) {
  ui_->setupUi(this);
  UseFormColor(this);
  ShowKindIcon(ui_->BitBtn1, QStyle::SP_DialogCloseButton);
  UseColorWhereReadable(ui_->ListBoxSummary, QPalette::Base, ColorFromRef(kSummaryColor),
                        QPalette::Text);
  catch_up_.setSingleShot(true);
  // The event loop runs: it paints what changed in its own time.
  connect(&catch_up_, &QTimer::timeout, this, [this] {
    Apply();
    update();
  });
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
  message_ = text;
  ShowMessageText();
  Changed();
}

// A status too long for the label (a long page title) ends in "..." and shows whole as its tip.
void TSyncForm::ShowMessageText() {
  QLabel* label = ui_->Message;
  const int room = label->contentsRect().width() - std::max(label->indent(), 0);
  const QString shown = label->fontMetrics().elidedText(message_, Qt::ElideRight, room);
  label->setText(shown);
  label->setToolTip(shown == message_ ? QString() : PlainTextTip(message_));
}

void TSyncForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShowMessageText();
}

void TSyncForm::ClearSummary() {
  ui_->ListBoxSummary->clear();
  select_last_ = false;
  progress_.reset();
  PaintNow();
}

void TSyncForm::AddSummaryLine(const QString& line) {
  auto* item = new QListWidgetItem(line, ui_->ListBoxSummary);
  // As wide as its text, so that a long title brings up the horizontal scroll bar rather than
  // being cut off.
  item->setSizeHint(QSize(ui_->ListBoxSummary->fontMetrics().horizontalAdvance(line) + kTextMargins,
                          kSummaryRowHeight));
  select_last_ = true;
  Changed();
}

void TSyncForm::SetProgress(int done, int total) {
  progress_ = {std::clamp(done, 0, std::max(total, 0)), std::max(total, 0)};
  Changed();
}

void TSyncForm::Changed() {
  if (!since_paint_.isValid() || since_paint_.elapsed() >= paint_interval_ms_) {
    PaintNow();
  } else if (!catch_up_.isActive()) {
    catch_up_.start(0);
  }
}

void TSyncForm::PaintNow() {
  Apply();
  if (isVisible()) repaint();
  since_paint_.start();
}

// The list and the progress bar are brought up to date here, not at every change: selecting the
// last line lays the whole list out, and the bar repaints itself whenever its value changes.
void TSyncForm::Apply() {
  catch_up_.stop();
  if (select_last_) {
    ui_->ListBoxSummary->setCurrentRow(ui_->ListBoxSummary->count() - 1);
    select_last_ = false;
  }
  QProgressBar* bar = ui_->Progress;
  if (!progress_) {
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
  } else if (progress_->total == 0) {
    bar->setRange(0, 1);
    bar->setValue(1);
    bar->setTextVisible(false);
  } else {
    bar->setRange(0, progress_->total);
    bar->setValue(progress_->done);
    bar->setTextVisible(true);
  }
}

}  // namespace dvel
