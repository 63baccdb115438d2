/*
 * Answers the core's message boxes on a terminal. Each message is printed as one UTF-8 line, and a
 * box with more than one button is answered as the run was set up: at once, or by reading typed
 * lines until one names an offered button.
 */
#include "app/TerminalUserInterface.h"

#include <algorithm>
#include <cctype>

#include "storage/rsUtils.h"

namespace dvel {

namespace {

struct ButtonName {
  MsgButton button;
  const char* name;
};
constexpr ButtonName kButtonNames[] = {
    {kMsgYes, "Yes"},     {kMsgNo, "No"},       {kMsgOk, "OK"},        {kMsgCancel, "Cancel"},
    {kMsgAbort, "Abort"}, {kMsgRetry, "Retry"}, {kMsgIgnore, "Ignore"}};

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

MsgButton TerminalUserInterface::ShowMessage(const MessageRequest& request) {
  out_ << WideToUtf8(NarrowToWide(request.caption)) << ": "
       << WideToUtf8(NarrowToWide(request.text)) << "\n";
  // Closing the box: the answer that does nothing further.
  MsgButton closing = request.default_button;
  // Cancel wins over No, and No over the default: Yes|No|Cancel closes as Cancel.
  if (request.buttons & kMsgNo) closing = kMsgNo;
  if (request.buttons & kMsgCancel) closing = kMsgCancel;
  // Clearing the lowest set bit leaves something only when two or more buttons were offered; OK
  // alone leaves zero and needs no answer.
  const bool choice = (request.buttons & (request.buttons - 1)) != 0;
  if (!choice || answers_ == TerminalAnswers::kCancel) return closing;
  if (answers_ == TerminalAnswers::kYes) {
    if (request.buttons & kMsgYes) return kMsgYes;
    if (request.buttons & kMsgOk) return kMsgOk;
    return request.default_button;
  }
  return Ask(request.buttons, closing);
}

// A button by its name or first letter, in any case; asks again for anything else.
MsgButton TerminalUserInterface::Ask(MsgButtons buttons, MsgButton closing) {
  std::string choices;
  for (const ButtonName& b : kButtonNames) {
    // Listed in the table's order, so the prompt reads Yes/No/Cancel whatever order the flags came
    // in.
    if (buttons & b.button) choices += choices.empty() ? b.name : std::string("/") + b.name;
  }
  std::string line;
  while (true) {
    out_ << choices << "? " << std::flush;
    // No input stream, or the end of its input, closes the box.
    if (in_ == nullptr || !std::getline(*in_, line)) {
      out_ << "\n";
      return closing;
    }
    for (const ButtonName& b : kButtonNames) {
      if (!(buttons & b.button)) continue;
      // The first letters of the buttons all differ, so "r" can only mean Retry. An empty or
      // unknown line falls through, and the question is asked again.
      if (SameLetters(line, b.name) || SameLetters(line, std::string_view(b.name, 1))) {
        return b.button;
      }
    }
  }
}

void TerminalUserInterface::SetSyncMessage(const std::string& text) {
  out_ << WideToUtf8(NarrowToWide(text)) << "\n";
}

void TerminalUserInterface::AddSyncSummaryLine(const std::string& line) {
  out_ << WideToUtf8(NarrowToWide(line)) << "\n";
}

}  // namespace dvel
