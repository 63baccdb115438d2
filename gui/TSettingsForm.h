#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TSettingsForm;
}

namespace dvel {

class AppCore;

// The settings dialog: the four page colours, saved the moment one is picked, and which
// templates are shown, applied by OK.
class TSettingsForm : public QDialog {
  Q_OBJECT
 public:
  TSettingsForm(AppCore& core, QWidget* parent);
  ~TSettingsForm() override;

  void FillTemplateList();
  void ShowSampleColors();
  void BitBtn1Click() { PickColor(0); }
  void BitBtn2Click() { PickColor(1); }
  void BitBtn3Click() { PickColor(2); }
  void BitBtn5Click() { PickColor(3); }
  void BtnOkClick();

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow

 private:
  void PickColor(int index);

  std::unique_ptr<Ui::TSettingsForm> ui_;
  AppCore& core_;
};

}  // namespace dvel
