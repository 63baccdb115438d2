/*
 * Answers the program's questions on a terminal: messages, synchronisation conflicts and mass
 * deletions. Each question first uses a preset answer if the run has one, then reads an input
 * stream. Without a stream it takes the answer that changes least; when the stream ends, it says
 * so, takes that same answer and adds the hint for giving an answer. Texts arrive as Windows-1252
 * and are turned into UTF-8 before they are written. The conflict prompt offers its last choice as
 * the next default, and once its input has ended, later conflicts are left alone without
 * prompting.
 */
#include "user/TerminalUserInterface.h"

#include <algorithm>

#include "storage/rsUtils.h"
#include "user/MassDeleteQuestion.h"

namespace dvel {
namespace {

std::string Utf8(const std::string& narrow) {
  return NarrowToUtf8(narrow);
}

char ChoiceLetter(ConflictChoice choice) {
  // Gives the letter the conflict prompt shows as its default; any choice other than the two keeps
  // shows 'l'.
  switch (choice) {
    case ConflictChoice::kKeepHandheld:
      return 'p';
    case ConflictChoice::kKeepDesktop:
      return 'd';
    default:
      return 'l';
  }
}

// The first word of a line, lower-cased.
std::string Answer(const std::string& line) {
  std::string word;
  for (const char c : line) {
    // Leading blanks are skipped and the first blank after a word ends it, so "Yes please" gives
    // "yes". The '\r' case covers input with CR LF line ends.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (word.empty()) continue;
      break;
    }
    // Only ASCII letters are lower-cased; any other byte is kept as it is.
    word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return word;
}

// " (hint)" after a question nobody answered, when the run has a way to be given the answer.
std::string HintAfter(const std::string& hint) {
  return hint.empty() ? std::string() : " (" + hint + ")";
}

// A button as the terminal lists it, and the word (lower case, as Answer gives it) that picks
// it; its first letter picks it too.
struct TerminalButton {
  MsgButton button;
  const char* caption;
  const char* word;
};
// The order of this table is the order in which the choices are listed in the prompt.
constexpr TerminalButton kButtons[] = {
    {kMsgYes, "Yes", "yes"},          {kMsgNo, "No", "no"},          {kMsgOk, "OK", "ok"},
    {kMsgCancel, "Cancel", "cancel"}, {kMsgAbort, "Abort", "abort"}, {kMsgRetry, "Retry", "retry"},
    {kMsgIgnore, "Ignore", "ignore"}};

}  // namespace

MsgButton TerminalUserInterface::ShowMessage(const MessageRequest& request) {
  out_ << Utf8(request.caption) << ": " << Utf8(request.text) << "\n";
  // Closing the box: the answer that does nothing further.
  MsgButton closing = request.default_button;
  // Cancel wins over No when a box has both, so Yes/No/Cancel closes as Cancel. A box without
  // either closes as its default.
  if (request.buttons & kMsgNo) closing = kMsgNo;
  if (request.buttons & kMsgCancel) closing = kMsgCancel;
  // n & (n - 1) is nonzero only when more than one button bit is set; a box with a single button
  // needs no answer.
  const bool choice = (request.buttons & (request.buttons - 1)) != 0;
  if (!choice) return closing;
  if (questions_yes_) {
    // With questions_yes_, Yes is taken, else OK, else the default, and no input is read.
    if (request.buttons & kMsgYes) return kMsgYes;
    if (request.buttons & kMsgOk) return kMsgOk;
    return request.default_button;
  }
  if (question_input_ == nullptr) return closing;
  return AskQuestion(request.buttons, request.default_button, closing);
}

MsgButton TerminalUserInterface::AskQuestion(MsgButtons buttons, MsgButton default_button,
                                             MsgButton closing) {
  std::string choices;
  std::string marked;
  for (const TerminalButton& b : kButtons) {
    if (!(buttons & b.button)) continue;
    if (!choices.empty()) choices += "/";
    choices += b.caption;
    // The default shows in brackets, as in "Yes/No [No]? ". When the default is not one of the
    // buttons, nothing is marked and an empty line does not answer.
    if (b.button == default_button) marked = std::string(" [") + b.caption + "]";
  }
  std::string line;
  while (true) {
    out_ << choices << marked << "? " << std::flush;
    if (!std::getline(*question_input_, line)) {
      // This text stays when the closing answer is not in the table.
      std::string caption = "the box is closed";
      for (const TerminalButton& b : kButtons) {
        if (b.button == closing) caption = std::string("taken as ") + b.caption;
      }
      out_ << "\nNo answer could be read: " << caption << HintAfter(question_hint_) << "\n";
      return closing;
    }
    const std::string word = Answer(line);
    // Enter alone takes the default button, as in the window.
    if (word.empty() && !marked.empty()) return default_button;
    for (const TerminalButton& b : kButtons) {
      if ((buttons & b.button) && !word.empty() &&
          (word == b.word || word == std::string_view(b.word, 1))) {
        return b.button;
      }
    }
  }
}

namespace {

constexpr std::size_t kCellWidth = 30;

// One cell in UTF-8, `width` characters wide (a Windows-1252 byte is one character).
std::string Cell(const std::string& narrow, std::size_t width) {
  std::string shown;
  for (std::size_t i = 0; i < narrow.size(); ++i) {
    // A CR LF is shown as a single mark: the CR is skipped and the LF becomes the mark.
    if (narrow[i] == '\r' && i + 1 < narrow.size() && narrow[i + 1] == '\n') continue;
    // The byte '\x01' holds each line break through the UTF-8 conversion and is then replaced by
    // U+21B5.
    shown += (narrow[i] == '\r' || narrow[i] == '\n') ? '\x01' : narrow[i];
  }
  // The text is cut by counting narrow bytes, one per character: 40 characters in a cell of width
  // 30 give 27 characters and "...". CellWidth never gives a width below 4, so width - 3 stays
  // positive.
  if (shown.size() > width) shown = shown.substr(0, width - 3) + "...";
  // The padding is counted on the narrow text, so multi-byte UTF-8 characters do not shift the
  // columns.
  const std::size_t pad = width - shown.size();
  std::string out;
  for (const char c : Utf8(shown)) {
    if (c == '\x01') {
      out += "\xE2\x86\xB5";  // U+21B5, a line break
    } else {
      out += c;
    }
  }
  return out + std::string(pad, ' ');
}

// Characters shown for `narrow`: a CR LF is one.
std::size_t Shown(const std::string& narrow) {
  std::size_t n = narrow.size();
  for (std::size_t i = 0; i + 1 < narrow.size(); ++i)
    if (narrow[i] == '\r' && narrow[i + 1] == '\n') --n;
  return n;
}

std::size_t CellWidth(std::size_t widest) {
  // Each column is at least 4 and at most 30 characters wide.
  return std::min(kCellWidth, std::max<std::size_t>(widest, 4));
}

}  // namespace

std::string ConflictTableText(const ConflictQuestion& question) {
  // The last-synchronised column appears only when at least one field has a last synchronised
  // value.
  const bool with_base =
      std::any_of(question.fields.begin(), question.fields.end(),
                  [](const ConflictField& f) { return f.last_synced.has_value(); });
  // The starting widths are those of the headers: "Field" 5, "Desktop" 7, "Pocket PC" 9, "Last
  // synchronised" 17.
  std::size_t label = 5, desktop = 7, handheld = 9, base = 17;
  for (const ConflictField& f : question.fields) {
    label = std::max(label, Shown(f.label));
    desktop = std::max(desktop, Shown(f.desktop));
    handheld = std::max(handheld, Shown(f.handheld));
    if (f.last_synced) base = std::max(base, Shown(*f.last_synced));
  }
  label = CellWidth(label);
  desktop = CellWidth(desktop);
  handheld = CellWidth(handheld);
  base = CellWidth(base);
  const auto row = [&](const std::string& mark, const std::string& l, const std::string& d,
                       const std::string& h, const std::string& b) {
    std::string line =
        mark + " " + Cell(l, label) + " | " + Cell(d, desktop) + " | " + Cell(h, handheld);
    if (with_base) line += " | " + Cell(b, base);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  std::string text = row(" ", "Field", "Desktop", "Pocket PC", "Last synchronised");
  for (const ConflictField& f : question.fields) {
    // The not-equal sign U+2260 marks a field whose two versions differ.
    text += row(f.differs ? "\xE2\x89\xA0" : " ", f.label, f.desktop, f.handheld,
                f.last_synced.value_or(""));
  }
  text += with_base ? "(\xE2\x89\xA0: the two versions differ)\n"
                    : "(\xE2\x89\xA0: the two versions differ; no last synchronised version is "
                      "known)\n";
  return text;
}

ConflictAnswer TerminalUserInterface::AskConflict(const ConflictQuestion& question) {
  const std::string& template_section = question.template_section;
  const std::string& page_title = question.page_title;
  // A preset answer is returned at once, with `repeat` false.
  if (conflict_answer_) return {*conflict_answer_, false, {}};
  // Without input, the conflict is left as it is and nothing is printed.
  if (conflict_input_ == nullptr) return {ConflictChoice::kLeave, false, {}};
  // Nobody to answer (the input has ended, as under a timer): nothing is decided for the user.
  const auto unanswered = [&] {
    out_ << "No answer could be read: " << Utf8(page_title) << " (" << Utf8(template_section)
         << ") is left as it is on both sides" << HintAfter(conflict_hint_) << "\n";
    return ConflictAnswer{ConflictChoice::kLeave, false, {}};
  };
  // Once an earlier prompt has met the end of input, later conflicts do not prompt again.
  if (conflict_input_ended_) return unanswered();
  std::istream& in = *conflict_input_;
  const bool by_field = !question.fields.empty();
  out_ << "The following record has been modified on both the Pocket PC & the Desktop:\n"
       << "Page Template: " << Utf8(template_section) << "\n"
       << "Page Name     : " << Utf8(page_title) << "\n";
  if (by_field) out_ << ConflictTableText(question);
  out_ << "How would you like to deal with this conflict?\n"
       << "  p  Keep the Pocket PC Version.\n"
       << "  d  Keep the Desktop Version.\n"
       << "  l  Leave them both as they are.\n";
  if (by_field) out_ << "  f  Take the values field by field, for this page only.\n";
  // The previous choice is kept unless the user picks another.
  ConflictAnswer answer{last_conflict_choice_, false, {}};
  std::string line;
  while (true) {
    out_ << "Choice [" << ChoiceLetter(last_conflict_choice_) << "]: " << std::flush;
    if (!std::getline(in, line)) {
      conflict_input_ended_ = true;
      out_ << "\n";
      return unanswered();
    }
    const std::string word = Answer(line);
    // An empty line keeps the previous choice, and an unknown word asks again.
    if (word.empty()) break;
    // 'f' works only when there is a field table. It returns at once, without the repeat question
    // and without changing last_conflict_choice_.
    if (word == "f" && by_field) {
      std::optional<std::vector<FieldSide>> sides = AskFieldByField(question);
      if (!sides) return unanswered();
      answer.fields = std::move(*sides);
      out_ << "\n";
      return answer;
    }
    if (word == "p") answer.choice = ConflictChoice::kKeepHandheld;
    if (word == "d") answer.choice = ConflictChoice::kKeepDesktop;
    if (word == "l") answer.choice = ConflictChoice::kLeave;
    if (word == "p" || word == "d" || word == "l") break;
  }
  out_ << "Do the same with all future conficts during this session? [y/N]: " << std::flush;
  // Only "y" or "yes" repeats the choice; an input that has ended here counts as no.
  if (std::getline(in, line)) answer.repeat = Answer(line) == "y" || Answer(line) == "yes";
  out_ << "\n";
  // This choice becomes the default offered at the next conflict.
  last_conflict_choice_ = answer.choice;
  return answer;
}

std::optional<std::vector<FieldSide>> TerminalUserInterface::AskFieldByField(
    const ConflictQuestion& question) {
  std::vector<FieldSide> sides;
  std::string line;
  for (const ConflictField& f : question.fields) {
    // A field whose versions do not differ takes its proposed side without a question.
    FieldSide side = f.proposed;
    while (f.differs) {
      out_ << Utf8(f.label) << ": the Desktop's (d) or the Pocket PC's (p) value ["
           << (f.proposed == FieldSide::kDesktop ? 'd' : 'p') << "]: " << std::flush;
      if (!std::getline(*conflict_input_, line)) {
        conflict_input_ended_ = true;
        out_ << "\n";
        return std::nullopt;
      }
      const std::string word = Answer(line);
      if (word == "d") side = FieldSide::kDesktop;
      if (word == "p") side = FieldSide::kHandheld;
      // An empty line keeps the proposed side, and any other word asks again.
      if (word.empty() || word == "d" || word == "p") break;
    }
    // There is one entry for each field, in order, including those that did not differ.
    sides.push_back(side);
  }
  return sides;
}

MassDeleteChoice TerminalUserInterface::AskMassDelete(MassDeleteSide from, int pages) {
  if (mass_delete_answer_) return *mass_delete_answer_;
  const MassDeleteQuestionText words = MassDeleteQuestion(from, pages);
  // Without input, the pages are kept and the line says so.
  if (mass_delete_input_ == nullptr) {
    out_ << Utf8(words.situation) << ": " << Utf8(words.kept) << "\n";
    return MassDeleteChoice::kKeep;
  }
  out_ << Utf8(words.situation) << ".\n"
       << Utf8(words.terminal_question) << " [y/N]: " << std::flush;
  std::string line;
  if (!std::getline(*mass_delete_input_, line)) {
    out_ << "\nNo answer could be read: " << Utf8(words.kept) << HintAfter(mass_delete_hint_)
         << "\n";
    return MassDeleteChoice::kKeep;
  }
  const std::string answer = Answer(line);
  out_ << "\n";
  // Anything other than "y" or "yes", an empty line included, keeps the pages.
  return answer == "y" || answer == "yes" ? MassDeleteChoice::kDelete : MassDeleteChoice::kKeep;
}

void TerminalUserInterface::SetSyncMessage(const std::string& text) {
  out_ << Utf8(text) << "\n";
}

void TerminalUserInterface::AddSyncSummaryLine(const std::string& line) {
  // The summary is flushed after each line, so each line appears at once.
  summary_ << Utf8(line) << "\n" << std::flush;
}

}  // namespace dvel
