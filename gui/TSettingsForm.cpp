/*
 * Edits the four page colours and chooses which templates are shown. Each colour button calls
 * PickColor with its index, 0 to 3, and the core stores the colour as soon as it is picked. The
 * sample frames and labels are then restyled from the core's current colours. The template list is
 * read from the data directory's pages folder each time the dialog is shown. OK writes back every
 * row's name and tick before accepting, so a cancelled showing leaves the template choices on disk
 * untouched.
 */
#include "gui/TSettingsForm.h"

#include "app/AppCore.h"
#include "gui/DesktopLook.h"
#include "gui/QtText.h"
#include "pages/PagesFolder.h"
#include "pages/TemplateVisibility.h"
#include "platform/Error.h"
#include "ui_TSettingsForm.h"
#include "user/DisplayText.h"

namespace dvel {

namespace {

// Row height in pixels; the width of 0 in the size hint leaves the width to the list.
constexpr int kListRowHeight = 13;

}  // namespace

TSettingsForm::TSettingsForm(AppCore& core, QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TSettingsForm>()), core_(core) {
  ui_->setupUi(this);
  UseFormColor(this);
  // The program's font is wider than the one this dialog was laid out for.
  QFont small = ui_->Label3->font();
  small.setPixelSize(10);
  ui_->Label3->setFont(small);
  connect(ui_->BitBtn1, &QPushButton::clicked, this, &TSettingsForm::BitBtn1Click);
  connect(ui_->BitBtn2, &QPushButton::clicked, this, &TSettingsForm::BitBtn2Click);
  connect(ui_->BitBtn3, &QPushButton::clicked, this, &TSettingsForm::BitBtn3Click);
  connect(ui_->BitBtn5, &QPushButton::clicked, this, &TSettingsForm::BitBtn5Click);
  SetUpOkCancel(ui_->Buttons, "BtnOk", "BtnCancel");
  connect(ui_->Buttons, &QDialogButtonBox::accepted, this, &TSettingsForm::BtnOkClick);
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list is rebuilt on each show, so templates added or removed on disk appear, and ticks left
  // from a cancelled showing are dropped.
  FillTemplateList();
  ShowSampleColors();
}

void TSettingsForm::FillTemplateList() {
  ui_->ListPages->clear();
  for (const TemplateFileEntry& entry : ListTemplateFiles(PagesFolder(core_.DataDirectory))) {
    auto* item = new QListWidgetItem(QString::fromStdString(entry.name), ui_->ListPages);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(entry.shown ? Qt::Checked : Qt::Unchecked);
    item->setSizeHint(QSize(0, kListRowHeight));
  }
}

void TSettingsForm::ShowSampleColors() {
  // Index 0 colours the page sample, 1 and 2 the field sample's fill and border, and 3 the sample
  // text. name() gives the #rrggbb form that the style sheets take.
  const auto css = [this](int index) { return ColorFromRef(core_.GetSettingColor(index)).name(); };
  ui_->PageShape->setStyleSheet(
      QStringLiteral("QFrame { background-color: %1; border: 1px solid black; }").arg(css(0)));
  ui_->FieldShape->setStyleSheet(
      QStringLiteral("QFrame { background-color: %1; border: 1px solid %2; }").arg(css(1), css(2)));
  for (QLabel* label : {ui_->LabelHeading, ui_->LabelText})
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(3)));
}

void TSettingsForm::PickColor(int index) {
  const std::optional<std::uint32_t> chosen = core_.ui.PickColor(core_.GetSettingColor(index));
  // A cancelled picker changes nothing, not even the samples.
  if (!chosen) return;
  try {
    core_.SetSettingColor(index, *chosen);
  } catch (const Error& e) {
    core_.ui.ShowMessage(
        {"The colour is used from now on but could not be saved: " + DisplayText(e.what()),
         "Settings", MsgIcon::kWarning, kMsgOk, kMsgOk});
  }
  ShowSampleColors();
}

void TSettingsForm::BtnOkClick() {
  std::vector<TemplateFileEntry> entries;
  for (int i = 0; i < ui_->ListPages->count(); ++i) {
    const QListWidgetItem* item = ui_->ListPages->item(i);
    // Rows keep the order and text that FillTemplateList gave them, so each entry pairs a template
    // file name with its tick.
    entries.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
  }
  ApplyTemplateChoices(PagesFolder(core_.DataDirectory), entries);
  accept();
}

}  // namespace dvel
