#include "app/TerminalUserInterface.h"

#include "storage/rsUtils.h"

namespace dvel {

MsgButton TerminalUserInterface::ShowMessage(const MessageRequest& request) {
  out_ << WideToUtf8(NarrowToWide(request.caption)) << ": "
       << WideToUtf8(NarrowToWide(request.text)) << "\n";
  // Closing the box: the answer that does nothing further.
  if (request.buttons & kMsgCancel) return kMsgCancel;
  if (request.buttons & kMsgNo) return kMsgNo;
  return request.default_button;
}

void TerminalUserInterface::SetSyncMessage(const std::string& text) {
  out_ << WideToUtf8(NarrowToWide(text)) << "\n";
}

void TerminalUserInterface::AddSyncSummaryLine(const std::string& line) {
  out_ << WideToUtf8(NarrowToWide(line)) << "\n";
}

}  // namespace dvel
