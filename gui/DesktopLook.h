#pragma once

#include <QPalette>
#include <QString>
#include <QStyle>
#include <Qt>

class QAbstractButton;
class QApplication;
class QDialogButtonBox;
class QWidget;

namespace dvel {

// The program's look: the Fusion style with a menu bar whose items sit side by side without
// gaps (so the seven menus fit the 222-pixel page view), the default sans-serif font at 11
// pixels, and the icon.
void ApplyDesktopLook(QApplication& app);

// The contrast ratio of two colours as the accessibility guidelines measure it (1 to 21); text
// reads well on a background from 4.5 up.
double ContrastRatio(const QColor& a, const QColor& b);
inline constexpr double kReadableContrast = 4.5;

// Gives `widget` the background `color` (palette role `background`) wherever the palette's text
// (role `text`) reads on it, as a light theme's dark text does; under a theme whose text does not
// (a dark one), the theme's own background. Decided again whenever the application's palette
// changes.
void UseColorWhereReadable(QWidget* widget, QPalette::ColorRole background, const QColor& color,
                           QPalette::ColorRole text);

// The light blue of the main window and of the dialogs that share it (15652797), where the
// theme's text reads on it.
void UseFormColor(QWidget* form);

// Puts a window in the middle of the screen it is on (its first show, before the window system
// places it).
void CentreOnScreen(QWidget* window);

// The standard picture of a button's kind (OK, Close, ...) beside its caption, where the style
// gives buttons pictures, as it does those of the message boxes.
void ShowKindIcon(QAbstractButton* button, QStyle::StandardPixmap kind);

// A dialog's OK and Cancel, which its button box puts in the platform's order: each keeps the
// object name its dialog gave it, the caption "OK" or "Cancel" and the size of 75 by 25.
void SetUpOkCancel(QDialogButtonBox* box, const char* ok_name, const char* cancel_name);

// A tip that shows `text` as written. Qt reads a tip that looks like markup as markup, and a
// page title or a file name is outside text: "<b>" or "&lt;" in it are characters to show.
QString PlainTextTip(const QString& text);

// A dialog with a title bar and only a close box.
inline constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace dvel
