#pragma once

#include <Qt>

class QApplication;
class QWidget;

namespace dvel {

// The program's look: the Fusion style with a menu bar whose items sit side by side without
// gaps (so the six menus fit the 222-pixel page view), the default sans-serif font at 11
// pixels, and the icon.
void ApplyDesktopLook(QApplication& app);

// The light blue of the main window and of the dialogs that share it (15652797).
void UseFormColor(QWidget* form);

// A dialog with a title bar and only a close box.
inline constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace dvel
