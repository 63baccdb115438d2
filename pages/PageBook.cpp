#include "pages/PageBook.h"

#include <utility>

#include "pages/ComputedTimes.h"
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

void PageBook::CloseEditor() {
  editing_field_.reset();
  if (hide_editors) hide_editors();
}

void PageBook::Repaint() {
  // The time totals and differences follow every change at once, not only the next paint: a
  // save right after a change stores what the page then shows.
  ::dvel::ComputeTimeFields(template_);
  if (repaint) repaint();
}

}  // namespace dvel
