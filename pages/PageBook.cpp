#include "pages/PageBook.h"

#include <utility>

#include "pages/PagesFolder.h"

namespace dvel {

PageBook::PageBook(TrsStorage& database, std::filesystem::path data_dir, ScrambleKey scramble_key,
                   UserInterface& ui, Clock& clock, ShortDateFormatter format_date)
    : database_(database),
      data_dir_(std::move(data_dir)),
      key_(scramble_key),
      ui_(ui),
      clock_(clock),
      format_date_(std::move(format_date)) {}

std::string PageBook::TemplateName() const {
  return TemplateNameOf(template_.Name);
}

void PageBook::HideEditors() {
  if (hide_editors) hide_editors();
}

void PageBook::Repaint() {
  if (repaint) repaint();
}

}  // namespace dvel
