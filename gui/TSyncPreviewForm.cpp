/*
 * Shows a synchronisation plan as a table of actions, a line of counts per kind, and a combo box
 * that filters the table by kind. ShowPlan rebuilds the combo box, the counts line and the tree
 * together, and each row keeps its action's label under a data role. ApplyFilter hides each row
 * whose label differs from the chosen combo entry's data; an empty data string means all rows.
 */
#include "gui/TSyncPreviewForm.h"

#include <QHeaderView>
#include <QStringList>

#include "device/sync/SyncPlan.h"
#include "gui/DesktopLook.h"
#include "gui/QtText.h"
#include "ui_TSyncPreviewForm.h"

namespace dvel {

namespace {

// The role under which each row stores its kind, compared against the filter entry's data.
constexpr int kLabelRole = Qt::UserRole;

}  // namespace

TSyncPreviewForm::TSyncPreviewForm(QWidget* parent)
    : QDialog(parent, kDialogFlags & ~Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TSyncPreviewForm>()) {
  ui_->setupUi(this);
  ui_->Actions->header()->setStretchLastSection(true);
  connect(ui_->Filter, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
  connect(ui_->BtnSynchronise, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TSyncPreviewForm::~TSyncPreviewForm() = default;

void TSyncPreviewForm::ShowPlan(const SyncPlan& plan, const QString& note) {
  ui_->Note->setText(note);
  ui_->Note->setVisible(!note.isEmpty());

  QStringList counts;
  // The blocker stops clear and addItem from firing currentIndexChanged, so the filter is not
  // applied to a half-built combo box or to the previous plan's rows.
  const QSignalBlocker quiet(ui_->Filter);
  ui_->Filter->clear();
  // The empty data string marks the entry that shows everything; a plan with 3 actions gives "All
  // actions (3)".
  ui_->Filter->addItem(QStringLiteral("All actions (%1)").arg(plan.Actions().size()), QString());
  for (const auto& [label, count] : plan.Counts()) {
    const QString kind = FromCore(label);
    counts << QStringLiteral("%1: %2").arg(kind).arg(count);
    ui_->Filter->addItem(QStringLiteral("%1 (%2)").arg(kind).arg(count), kind);
  }
  ui_->Counts->setText(plan.Empty() ? QStringLiteral("Nothing to exchange: both sides agree.")
                                    : counts.join(QStringLiteral("    ")));

  ui_->Actions->clear();
  for (const PlanAction& a : plan.Actions()) {
    auto* item = new QTreeWidgetItem(ui_->Actions, {FromCore(a.label), FromCore(a.template_section),
                                                    FromCore(a.title), FromCore(a.detail)});
    item->setData(0, kLabelRole, FromCore(a.label));
    item->setToolTip(3, PlainTextTip(FromCore(a.detail)));
  }
  // Only the first three columns are sized; the fourth, the detail, stretches over the remaining
  // width.
  for (int column = 0; column < 3; ++column) ui_->Actions->resizeColumnToContents(column);
  ui_->Actions->setCurrentItem(ui_->Actions->topLevelItem(0));
  // Signals are still blocked here, so the explicit ApplyFilter call is what makes every row
  // visible.
  ui_->Filter->setCurrentIndex(0);
  ApplyFilter();
  ui_->Actions->setFocus();
}

void TSyncPreviewForm::ApplyFilter() {
  const QString kind = ui_->Filter->currentData().toString();
  for (int i = 0; i < ui_->Actions->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui_->Actions->topLevelItem(i);
    item->setHidden(!kind.isEmpty() && item->data(0, kLabelRole).toString() != kind);
  }
}

}  // namespace dvel
