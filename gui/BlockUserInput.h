#pragma once

namespace dvel {

// A device command (synchronisation, backup, restore, undo) keeps the event loop from running for
// as long as it works: the link's waits, the poll for the sync file, the copies. Meanwhile the
// windows must keep painting and must take no input, and input given then must not act later,
// when the command is over (a click on "Close" or "Syncronize" that lands on the next run's
// window, say). While a BlockUserInput lives, keyboard and mouse input and the window manager's
// close requests are dropped, except in a modal dialog the command itself opened (the password,
// the conflict question, a message); its end drops what came in after the last wait. The pointer
// shows the busy cursor meanwhile.
//
// GUI thread only. Nests: the input comes back when the outermost one ends.
class BlockUserInput {
 public:
  BlockUserInput();
  ~BlockUserInput();
  BlockUserInput(const BlockUserInput&) = delete;
  BlockUserInput& operator=(const BlockUserInput&) = delete;

  static bool Active();
};

// The program clock's idle hook, called over and over while the core waits: the windows paint
// (and timers run); input waits for the event loop, or is dropped while a BlockUserInput lives.
void LetWindowsPaint();

}  // namespace dvel
