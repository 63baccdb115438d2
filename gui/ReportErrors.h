#pragma once

#include <exception>
#include <utility>

#include "user/DisplayText.h"
#include "user/UserInterface.h"

namespace dvel {

// Runs a window's event handler. What the core throws (a file that cannot be written, say) is
// shown in a message box and the program goes on, as the original program's event loop did;
// nothing is allowed to unwind through the window system's event loop.
template <typename Handler>
void ReportingErrors(UserInterface& ui, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& e) {
    ui.ShowMessage({DisplayText(e.what()), "Desktop VEL", MsgIcon::kError, kMsgOk, kMsgOk});
  }
}

}  // namespace dvel
