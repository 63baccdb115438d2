/*
 * Builds the six texts of the mass-delete question for either side, choosing singular or plural
 * wording by whether `pages` is exactly 1.
 */
#include "user/MassDeleteQuestion.h"

namespace dvel {

MassDeleteQuestionText MassDeleteQuestion(MassDeleteSide from, int pages) {
  // Only 1 counts as singular, so 0 gives "0 pages synchronised before are no longer on the ...".
  const bool one = pages == 1;
  const std::string them = one ? "it" : "them";
  const std::string count = std::to_string(pages) + (one ? " page" : " pages") +
                            " synchronised before " + (one ? "is" : "are") + " no longer on the ";
  // Deleting from the desktop means the Pocket PC no longer has the pages, so the situation names
  // the Pocket PC and keeping them sends them back there; the other branch mirrors this with the
  // sides swapped.
  if (from == MassDeleteSide::kDesktop) {
    return {count + "Pocket PC",
            "Delete " + them + " from the desktop too, or keep " + them + " and send " + them +
                " back to the Pocket PC as new records?",
            "Delete " + them + " from the desktop too? No keeps " + them + " and sends " + them +
                " back to the Pocket PC as new records.",
            "kept, and sent back to the Pocket PC as new records",
            "Keep and Send Back",
            "Delete from Desktop"};
  }
  return {count + "desktop",
          "Delete " + them + " from the Pocket PC too, or keep " + them + " and take " + them +
              " back to the desktop as pages?",
          "Delete " + them + " from the Pocket PC too? No keeps " + them + " and takes " + them +
              " back to the desktop as pages.",
          "kept on the Pocket PC, and taken back to the desktop as pages",
          "Keep and Take Back",
          "Delete from Pocket PC"};
}

}  // namespace dvel
