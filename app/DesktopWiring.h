#pragma once

#include <optional>

#include "app/AppCore.h"
#include "app/HandheldConnection.h"
#include "device/sync/SyncEngine.h"
#include "pages/PageBook.h"

namespace dvel {

// The desktop program without its windows: the start-up core, the pages, the handheld and the
// synchronisation engine over its link, made in this order and owned until the end. The
// windows (DesktopProgram) are put together on top of it.
class DesktopWiring {
 public:
  struct Options {
    AppCoreOptions core;
    ShortDateFormatter format_date;
  };

  DesktopWiring(UserInterface& ui, Clock& clock, Options options);
  DesktopWiring(const DesktopWiring&) = delete;
  DesktopWiring& operator=(const DesktopWiring&) = delete;

  // The start-up, then the pages, the handheld and the engine. False: the program must end; the
  // user was told why.
  bool Start();

  // The end: closes the page database with its final save, also when a failed save left it
  // inactive with changes (never a tree whose last load failed). A save that fails is shown and
  // false returned; edits of the page on screen that were never saved are not written.
  bool Close();

  AppCore& core() { return core_; }
  PageBook& book() { return *book_; }
  HandheldConnection& handheld() { return *handheld_; }
  SyncEngine& engine() { return *engine_; }

 private:
  ShortDateFormatter format_date_;
  AppCore core_;
  std::optional<PageBook> book_;
  // After the core: the handheld goes first, finishing the work it was given before the end.
  std::optional<HandheldConnection> handheld_;
  std::optional<SyncEngine> engine_;
};

}  // namespace dvel
